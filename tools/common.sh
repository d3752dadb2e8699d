# Shared by run.sh and test.sh: install what the build needs on a Debian
# machine, the two builds, and the Wine environment that every run of ours
# uses.
#
# Two builds of the same sources:
#   win32  build/        cmake/mingw-i686.cmake    the shipped QuenwoldSetup.exe (PE32)
#   win64  build/win64/  cmake/mingw-x86_64.cmake  a PE32+ build for machines whose
#                                                  kernel cannot run 32-bit programs
# Each has its own Wine prefix inside its build folder.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/tools/wine_prefix.sh"
BUILD_WIN32=${BUILD_WIN32:-$ROOT/build}
BUILD_WIN64=${BUILD_WIN64:-$BUILD_WIN32/win64}
export BUILD_WIN32 BUILD_WIN64

export WINEDEBUG=-all
# No Mono or Gecko download prompts: the installer needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Western European ANSI code page (1252) inside Wine.
export LANG=en_US.UTF-8

# Selects one build: sets BUILD, TOOLCHAIN, WINEPREFIX, WINEARCH and WINE
# (the Wine loader to run that build's programs with). QUENWOLD_ARCH carries
# the choice into the scripts this one starts.
use_arch() {
  case "$1" in
    win32)
      BUILD=$BUILD_WIN32
      TOOLCHAIN=$ROOT/cmake/mingw-i686.cmake
      export WINEARCH=win32
      WINE=wine
      unset WINELOADER
      ;;
    win64)
      BUILD=$BUILD_WIN64
      TOOLCHAIN=$ROOT/cmake/mingw-x86_64.cmake
      export WINEARCH=win64
      # Not Debian's "wine" script: it picks the 32-bit loader whenever
      # wine32 is installed, even where the kernel cannot run it.
      WINE=/usr/lib/wine/wine64
      export WINELOADER=$WINE
      ;;
    *)
      echo "unknown architecture: $1 (win32 or win64)" >&2
      return 1
      ;;
  esac
  export QUENWOLD_ARCH=$1
  export WINEPREFIX="$BUILD/wineprefix"
}

wine() { command "$WINE" "$@"; }

# Whether this machine runs 32-bit x86 programs: a tiny static i386 ELF
# (exit(42) through int 0x80) is run, then Wine's 32-bit loader. On failure
# NO_WIN32_REASON says why.
can_run_win32() {
  local probe
  probe=$(mktemp)
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$probe"
  chmod +x "$probe"
  local rc=0
  "$probe" 2>/dev/null || rc=$?
  rm -f "$probe"
  if [ "$rc" -ne 42 ]; then
    NO_WIN32_REASON="this machine cannot run 32-bit programs"
    return 1
  fi
  if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    NO_WIN32_REASON="Wine's 32-bit loader (wine32:i386) does not start here"
    return 1
  fi
  return 0
}

need_packages() {
  install_packages
  need_locale
}

# Wine names files on Linux in the encoding of the locale it runs in: the
# tests run in en_US.UTF-8, which a fresh Debian machine has not generated
# (Wine then maps each byte of a UTF-8 name to a character of its own).
need_locale() {
  locale -a 2>/dev/null | grep -qix 'en_US.utf8' && return 0
  echo "Generating the locale en_US.UTF-8"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  command -v locale-gen >/dev/null || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq locales >/dev/null
  if ! grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'en_US.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo locale-gen >/dev/null
}

install_packages() {
  local missing=()
  command -v i686-w64-mingw32-g++-posix >/dev/null || missing+=(mingw-w64)
  command -v cmake >/dev/null || missing+=(cmake)
  command -v c++ >/dev/null || missing+=(g++)
  command -v xvfb-run >/dev/null || missing+=(xvfb)
  command -v xauth >/dev/null || missing+=(xauth)
  command -v xdotool >/dev/null || missing+=(xdotool)
  command -v import >/dev/null || missing+=(imagemagick)
  [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
  command -v i686-w64-mingw32-objdump >/dev/null || missing+=(binutils-mingw-w64)
  command -v wrestool >/dev/null || missing+=(icoutils)
  command -v osslsigncode >/dev/null || missing+=(osslsigncode)
  command -v openssl >/dev/null || missing+=(openssl)
  dpkg -s wine32:i386 >/dev/null 2>&1 || missing+=(wine wine32:i386)
  [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
  command -v wine >/dev/null || missing+=(wine)
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Configures and builds the selected architecture's build (use_arch).
configure_and_build() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$BUILD" -j "$(nproc)"
}

# Starts the build's prefix, creating it the first time.
start_wine() {
  mkdir -p "$BUILD"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    fresh_prefix || return 1
  else
    start_persistent_server || return 1
    wine wineboot >/dev/null 2>&1 </dev/null
  fi
  window_manager_setting
}

stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
}

# Runs "$@" with an X display: the current one, or a fresh Xvfb.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    QUENWOLD_BARE_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" "$@"
  fi
}

# The native build (sanitizers, fuzzing): clang with its runtime libraries
# (libFuzzer among them), CMake and GoogleTest's sources.
NATIVE_BUILD=${NATIVE_BUILD:-$ROOT/build/native}

need_native_packages() {
  local missing=()
  command -v clang++ >/dev/null || missing+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    missing+=(libclang-rt-dev)
  command -v cmake >/dev/null || missing+=(cmake)
  command -v make >/dev/null || missing+=(make)
  command -v g++ >/dev/null || missing+=(g++)  # the C++ library clang builds against
  [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Configures the native build once and builds the given targets.
native_build() {
  if [ ! -f "$NATIVE_BUILD/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$ROOT/native" -B "$NATIVE_BUILD" >/dev/null || return 1
  fi
  cmake --build "$NATIVE_BUILD" -j "$(nproc)" --target "$@"
}

use_arch "${QUENWOLD_ARCH:-win32}"
