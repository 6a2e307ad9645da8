#!/usr/bin/env bash
# Builds the Debian package, installs it with dpkg -i, checks what it put in
# place and that the installed programs run, then removes it and checks that
# nothing of it is left. As root, by hand: it changes /usr.
#   bash tests/package/check_deb.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/deb}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DINICRYPT_BUILD_TESTS=OFF \
  -DINICRYPT_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/inicrypt_*.deb)
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,/Description:/p'

if dpkg -s inicrypt >/dev/null 2>&1; then
  echo "inicrypt is installed already; remove it first" >&2
  exit 1
fi
dpkg -i "$deb" >/dev/null
files=(/usr/bin/inicrypt /usr/bin/inicrypt-gui /usr/share/man/man1/inicrypt.1
       /usr/share/applications/inicrypt-gui.desktop
       /usr/share/icons/hicolor/48x48/apps/inicrypt-gui.png
       /usr/share/bash-completion/completions/inicrypt
       /usr/share/zsh/vendor-completions/_inicrypt
       /usr/share/fish/vendor_completions.d/inicrypt.fish
       /usr/lib/cmake/inicrypt/inicryptConfig.cmake
       /usr/include/inicrypt/ini/ini.h)
for f in "${files[@]}"; do
  [[ -e $f ]] || { echo "missing after install: $f" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
inicrypt --version
INICRYPT_PASSWORD=pw inicrypt sample -o "$work/s.ini"
INICRYPT_PASSWORD=pw inicrypt encrypt "$work/s.ini" -o "$work/c.ini"
INICRYPT_PASSWORD=pw inicrypt decrypt "$work/c.ini" | cmp - "$work/s.ini"
man -w inicrypt >/dev/null
# The installed CMake package builds a consumer.
cmake -S tests/package/consumer -B "$work/consumer" -G Ninja >/dev/null
cmake --build "$work/consumer" >/dev/null
echo "installed and working"

dpkg -r inicrypt >/dev/null
for f in "${files[@]}"; do
  [[ ! -e $f ]] || { echo "left after removal: $f" >&2; exit 1; }
done
if dpkg -L inicrypt >/dev/null 2>&1; then
  echo "dpkg still lists inicrypt" >&2
  exit 1
fi
echo "removed cleanly"
