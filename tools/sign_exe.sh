#!/usr/bin/env bash
# Signs an executable in place with Authenticode (osslsigncode), after the
# link step. A signing that fails removes the executable, so that the build
# fails now and again next time instead of leaving an unsigned file that
# looks finished.
#
#   sign_exe.sh EXE CERT KEY [PASSWORD_FILE] [TIMESTAMP_URL]
set -u
exe=$1 cert=$2 key=$3 pass_file=${4:-} timestamp=${5:-}
args=(sign -certs "$cert" -key "$key" -h sha256 -n "Tesserella 3D installer")
[ -n "$pass_file" ] && args+=(-readpass "$pass_file")
[ -n "$timestamp" ] && args+=(-t "$timestamp")
if ! command -v osslsigncode >/dev/null; then
  echo "sign_exe.sh: osslsigncode is not installed (Debian package osslsigncode)" >&2
  rm -f "$exe"
  exit 1
fi
if osslsigncode "${args[@]}" -in "$exe" -out "$exe.signed" >/dev/null; then
  mv -f "$exe.signed" "$exe"
else
  echo "sign_exe.sh: signing $exe failed; the unsigned file is removed" >&2
  rm -f "$exe" "$exe.signed"
  exit 1
fi
