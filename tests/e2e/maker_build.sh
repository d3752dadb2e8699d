# Sourced by the end-to-end scripts that build a maker's installer: a second
# configure of the project in a sub-folder of the build, with the build's own
# toolchain and QUENWOLD_PAYLOAD_DIR naming a folder of the maker's files.
#
# The scripts share one such folder, MAKER_BUILD: CTest runs them one after
# the other, and configured again for other files a build only packs its
# payload anew and links, where a fresh one compiles every source. Every
# option a script may set is given on every configure, empty unless the
# script sets it, so that nothing of one script's configuration stays for
# the next.

# maker_configure SOURCE_DIR BUILD_DIR DIR PAYLOAD_DIR [cmake args...]; the
# output goes to DIR.configure.log.
maker_configure() {
  local source=$1 build=$2 dir=$3 payload=$4 toolchain
  shift 4
  toolchain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
  cmake -S "$source" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DQUENWOLD_PAYLOAD_DIR="$payload" -DQUENWOLD_PAYLOAD_FILE= -DQUENWOLD_SIGN_CERT= -DQUENWOLD_SIGN_KEY= \
    -DQUENWOLD_SIGN_PASSWORD_FILE= -DQUENWOLD_SIGN_TIMESTAMP_URL= -DQUENWOLD_SITE_URL= -DQUENWOLD_SITE_CAPTION= \
    "$@" >"$dir.configure.log" 2>&1
}

# The shared folder of the maker's builds, given the suite's build folder.
maker_build_dir() { echo "$1/maker-build"; }

# maker_installer DIR: builds DIR/QuenwoldSetup.exe; the output goes to
# DIR.build.log. Fails when there is no installer afterwards.
maker_installer() {
  rm -f "$1/QuenwoldSetup.exe"
  cmake --build "$1" --target QuenwoldSetup -j 2 >"$1.build.log" 2>&1 && [ -f "$1/QuenwoldSetup.exe" ]
}
