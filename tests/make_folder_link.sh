#!/usr/bin/env bash
# Makes C:\qwlinks\link, a symbolic link to the folder C:\qwlinks\real, in
# the prefix the tests run in. Programs under Wine cannot make one
# (CreateSymbolicLinkA reports success and makes nothing); Wine shows a
# link made on the Linux side as a reparse point and resolves it, as
# Windows does a junction.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX is not set: run the tests through tools/test.sh or tools/ctest-wine.sh}"
dir=$WINEPREFIX/drive_c/qwlinks
rm -rf "$dir"
mkdir -p "$dir/real"
ln -s real "$dir/link"
# A reparse point that resolves to the folder it names, as a mount point
# does: C:\qwlinks\Mp leads to C:\qwlinks\MP, the same name to Windows.
mkdir -p "$dir/MP"
ln -s MP "$dir/Mp"
# Links to folders whose names the code page (1252) cannot spell: an ANSI
# path through them names another entry, or none. (Wine shows a name
# ending in a dot or a space without it, so those cannot be made here.)
mkdir -p "$dir/Ｑuenwold" "$dir/Плагины"
ln -s "Ｑuenwold" "$dir/fullwidth"
ln -s "Плагины" "$dir/cyrillic"
# The plain-letter folder that the ANSI spelling of the full-width one names.
mkdir -p "$dir/Quenwold"
# A 64-bit editor's plug-in folder, under the program folder PF, that is a
# link to a 32-bit editor's, under PF (x86).
mkdir -p "$dir/PF/Editor64" "$dir/PF (x86)/Editor32/Plug-ins"
ln -s "../../PF (x86)/Editor32/Plug-ins" "$dir/PF/Editor64/Plug-ins"
