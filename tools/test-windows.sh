#!/usr/bin/env bash
# Builds the libraries, inicrypt.exe and their tests for Windows with
# MinGW-w64 and runs the test programs under Wine, in a code page 936 locale
# (the tests check GetACP() == 936). The Qt window and the benchmarks are not
# built here. One RelWithDebInfo build with -Werror: the sanitizers have no
# MinGW form, and the Linux builds run the same tests under them.
#   tools/test-windows.sh            everything, from setup to the test run
# The build lands in build/windows (INICRYPT_WINDOWS_BUILD to change); Wine's
# prefix in its folder wine.
# Two jobs at a time (INICRYPT_JOBS to change), as on a small CI machine.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
bash tools/setup-windows.sh
arch=$(bash tools/windows-arch.sh)
build=${INICRYPT_WINDOWS_BUILD:-build/windows}
loader=/usr/lib/wine/wine; server=/usr/lib/wine/wineserver32; winearch=win32
if [[ $arch == x86_64 ]]; then
  loader=/usr/lib/wine/wine64; server=/usr/lib/wine/wineserver64; winearch=win64
fi

# A 32-bit prefix for the 32-bit build: with wine64 installed too, a new
# prefix would otherwise be a 64-bit one, which the 32-bit server refuses.
export WINEARCH=$winearch WINEPREFIX=$PWD/$build/wine WINELOADER=$loader WINESERVER=$server
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=zh_CN.UTF-8
unset DISPLAY WAYLAND_DISPLAY
echo "target: $arch"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1  # shared between clones
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINICRYPT_WERROR=ON -DINICRYPT_BUILD_UI=ON \
  -DINICRYPT_BUILD_CLI=ON -DINICRYPT_BUILD_BENCH=OFF -DINICRYPT_GTEST_SOURCE=/usr/src/googletest \
  "${launcher[@]}"
jobs=${INICRYPT_JOBS:-2}
cmake --build "$build" -j "$jobs"
built=$SECONDS

# The first start of a prefix builds it; it is kept for the next run.
# wineboot reports a failure when a 32-bit part is missing (x86_64 only);
# the prefix is usable when its registry is there.
# A prefix of the other width (made before this machine ran 32-bit code) is
# made again.
if [[ -f $WINEPREFIX/system.reg ]] && ! grep -q "^#arch=$winearch" "$WINEPREFIX/system.reg"; then
  rm -rf "$WINEPREFIX"
fi
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  "$loader" wineboot --init || true
  "$server" -w  # the registry is on disk once the server has ended
  [[ -f $WINEPREFIX/system.reg ]] || { echo "Wine could not make its prefix" >&2; exit 1; }
fi
"$server" -p </dev/null >/dev/null 2>&1  # one server for every test program
trap '"$server" -k' EXIT
# Wine's own services start with the first program and outlive it; started
# here, they do not hold a test's output open (CTest waits for its end).
"$loader" wineboot </dev/null >/dev/null 2>&1 || true
booted=$SECONDS
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600

# inicrypt.exe itself: Chinese file names from the command line, and stdout
# carrying the file's bytes unchanged (no LF to CR LF), through a round trip.
smoke=$build/smoke
rm -rf "$smoke" && mkdir -p "$smoke"
(
  cd "$smoke"
  exe=../cli/inicrypt.exe
  "$loader" $exe sample -o 配置.ini && "$loader" $exe sample > stdout.ini &&
    "$loader" $exe encrypt --default-password 配置.ini -o 密文.ini 2>/dev/null &&
    "$loader" $exe decrypt 密文.ini > 明文.ini 2>/dev/null
) </dev/null
[[ $(stat -c %s "$smoke/配置.ini") == 262 ]] && cmp "$smoke/配置.ini" "$smoke/stdout.ini" &&
  cmp "$smoke/配置.ini" "$smoke/明文.ini" && ! cmp -s "$smoke/配置.ini" "$smoke/密文.ini" ||
  { echo "inicrypt.exe: the round trip did not come through byte for byte" >&2; exit 1; }
echo "inicrypt.exe: Chinese names, binary stdout, a round trip: ok"

# The zip for Windows users: the programs with their version information,
# README.txt and LICENSE as CR LF text, and no import newer than the oldest
# Windows the README names (tests/package/check_zip.sh).
rm -f "$build"/inicrypt-*.zip
(cd "$build" && cpack -G ZIP >/dev/null)
bash tests/package/check_zip.sh "$build"/inicrypt-*.zip

# inicrypt-gui.exe under Xvfb: the main window's jobs and the editor.
bash tools/smoke-windows-gui.sh "$build"
echo "times: setup+build $((built - start)) s, wine start $((booted - built)) s, tests $((SECONDS - booted)) s"
