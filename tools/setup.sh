#!/usr/bin/env bash
# Installs what the build and the tests need (Debian 12, as root), when missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev libgl-dev xvfb xauth fonts-wqy-microhei
          qt6-translations-l10n  # Qt's own Chinese texts, for the file dialog
          git        # the diff text conversion is checked with git itself
          zsh fish   # the shell completions are checked in their shells
          clang libclang-rt-14-dev   # clang's libFuzzer and sanitizer runtimes (tools/fuzz.sh)
          # the Debian packages' test (tests/package/check_deb.sh), and what
          # inicrypt-gui depends on beside Qt
          lintian dpkg-dev file man-db qt6-translations-l10n)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
