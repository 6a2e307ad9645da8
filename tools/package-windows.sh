#!/usr/bin/env bash
# Builds inicrypt.exe and the window, inicrypt-gui.exe, for Windows with MinGW-w64, and the zip for Windows users,
# checked by tests/package/check_zip.sh:
#   build/package-windows/inicrypt-VERSION-win32.zip
# 32-bit, which runs on every Windows (INICRYPT_WINDOWS_ARCH=x86_64 for a
# 64-bit one). Run tools/setup-windows.sh first on a fresh machine (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${INICRYPT_WINDOWS_ARCH:-i686}
build=${INICRYPT_PACKAGE_BUILD:-build/package-windows}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# On Windows the window is the plain Win32 one (ui/win32/).
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DINICRYPT_BUILD_TESTS=OFF -DINICRYPT_BUILD_BENCH=OFF \
  -DINICRYPT_BUILD_UI=ON "${launcher[@]}"
cmake --build "$build" -j "${INICRYPT_JOBS:-$(nproc)}"
rm -f "$build"/inicrypt-*.zip
(cd "$build" && cpack -G ZIP)
zip=$(ls "$build"/inicrypt-*.zip)
bash tests/package/check_zip.sh "$zip"
ls -l "$zip"
