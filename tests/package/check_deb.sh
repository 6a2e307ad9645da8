#!/usr/bin/env bash
# The Debian packages, end to end (as root: it installs into /usr and removes
# again; CI runs it from tools/test.sh):
#   bash tests/package/check_deb.sh [BUILD_DIR]      (default build/deb)
# 1. builds inicrypt, inicrypt-gui and libinicrypt-dev with one cpack run,
#    with the flags of CI's own build so that ccache gives back its objects;
# 2. runs lintian on each: no error and no warning;
# 3. checks what each holds: the command line needs no Qt (Depends and ldd),
#    the -dev package holds no test doubles, every program is stripped and
#    its debug symbols are kept apart;
# 4. installs the three, runs the command line, and builds the outside
#    consumer (tests/package/consumer) against the installed -dev package
#    with CMake and with pkg-config;
# 5. removes them and checks that nothing of them is left.
# Whatever happens, the packages are purged again on the way out.
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD
build=${1:-build/deb}
packages=(inicrypt inicrypt-gui libinicrypt-dev)
start=$SECONDS
fail() { echo "check_deb: $*" >&2; exit 1; }

for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q installed; then
    fail "$p is installed already; remove it first"
  fi
done

unpacked=$(mktemp -d)
work=$(mktemp -d)
cleanup() {
  rm -rf "$unpacked" "$work"
  local left=()
  for p in "${packages[@]}"; do
    dpkg-query -W "$p" >/dev/null 2>&1 && left+=("$p")
  done
  if ((${#left[@]})); then dpkg --purge "${left[@]}" >/dev/null || true; fi
}
trap cleanup EXIT

# --- 1. Build and package ----------------------------------------------------
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINICRYPT_WERROR=ON \
  -DINICRYPT_BUILD_TESTS=OFF -DINICRYPT_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${INICRYPT_JOBS:-$(nproc)}" >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^Version: //p' "$build/inicrypt.pc")
arch=$(dpkg --print-architecture)
declare -A deb
for p in "${packages[@]}"; do
  deb[$p]=$build/${p}_${version}_${arch}.deb
  [[ -f ${deb[$p]} ]] || fail "cpack made no ${deb[$p]}"
done
made=$(find "$build" -maxdepth 1 -name '*.deb' | wc -l)
((made == ${#packages[@]})) || fail "cpack made $made packages, not ${#packages[@]}"
built=$SECONDS

# --- 2. lintian ----------------------------------------------------------------
# Informational tags are shown, not counted; a warning or error fails.
lint_status=0
lintian --fail-on error,warning --display-info "${deb[@]}" >"$work/lintian" 2>&1 || lint_status=$?
grep -v '^running with root' "$work/lintian" || true
((lint_status == 0)) || fail "lintian found errors or warnings"
echo "lintian: no error, no warning on ${packages[*]}"
linted=$SECONDS

# --- 3. What each package holds -------------------------------------------------
field() { dpkg-deb -f "${deb[$1]}" "$2"; }
contents() { dpkg-deb -c "${deb[$1]}" | awk '{print substr($6, 2)}'; }
for p in "${packages[@]}"; do
  echo "$p: $(field "$p" Section), $(field "$p" Priority); Depends: $(field "$p" Depends)"
  for doc in copyright changelog.gz; do
    contents "$p" | grep -qx "/usr/share/doc/$p/$doc" || fail "$p has no /usr/share/doc/$p/$doc"
  done
done
! field inicrypt Depends | grep -qi qt || fail "inicrypt depends on Qt"
field inicrypt-gui Depends | grep -q 'qt6-translations-l10n' ||
  fail "inicrypt-gui does not depend on qt6-translations-l10n"
! contents libinicrypt-dev | grep -Ei 'faulty_host|memory_host|host_testing' ||
  fail "libinicrypt-dev holds the test doubles"
for p in inicrypt inicrypt-gui; do
  contents "$p" | grep -qx "/usr/share/man/man1/$p.1.gz" || fail "$p has no compressed manual page"
done
# Each program without symbols, its debug symbols in the file of its build ID.
for p in inicrypt inicrypt-gui; do
  dpkg-deb -x "${deb[$p]}" "$unpacked"
  program=$unpacked/usr/bin/$p
  file "$program" | grep -q ', stripped' || fail "$p is not stripped"
  id=$(readelf -n "$program" | sed -n 's/.*Build ID: //p')
  debug=$build/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  # (readelf complains of the program interpreter a debug file has no room for)
  if [[ ! -s $debug ]] || ! readelf -S "$debug" 2>/dev/null | grep -q debug_info; then
    fail "$p: no debug symbols in $debug"
  fi
done

# --- 4. Installed ---------------------------------------------------------------
dpkg -i "${deb[@]}" >/dev/null
for p in "${packages[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$p") == "install ok installed" ]] || fail "$p not installed"
done
ldd /usr/bin/inicrypt | grep -qi qt && fail "the installed inicrypt links Qt"
ldd /usr/bin/inicrypt-gui | grep -q 'not found' && fail "inicrypt-gui misses a library"
man -w inicrypt >/dev/null && man -w inicrypt-gui >/dev/null
INICRYPT_PASSWORD=pw inicrypt sample -o "$work/s.ini"
INICRYPT_PASSWORD=pw inicrypt encrypt "$work/s.ini" -o "$work/c.ini"
INICRYPT_PASSWORD=pw inicrypt decrypt "$work/c.ini" | cmp - "$work/s.ini"

# The consumer, found through CMake: the package under /usr, nothing else.
consumer=$source/tests/package/consumer
cmake -S "$consumer" -B "$work/cmake" -G Ninja -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
grep -q "^inicrypt_DIR:PATH=/usr/lib/" "$work/cmake/CMakeCache.txt" ||
  fail "the consumer found inicrypt elsewhere: $(grep '^inicrypt_DIR' "$work/cmake/CMakeCache.txt")"
cmake --build "$work/cmake" >/dev/null
[[ $("$work/cmake/consumer" "$work/cmake.ini") == ok ]] || fail "the CMake consumer failed"
# ... and through pkg-config.
[[ $(pkg-config --modversion inicrypt) == "$version" ]] || fail "pkg-config finds no inicrypt $version"
# shellcheck disable=SC2046  # the flags are words
c++ -std=c++20 -o "$work/pc-consumer" "$consumer/main.cpp" $(pkg-config --cflags --libs inicrypt)
[[ $("$work/pc-consumer" "$work/pc.ini") == ok ]] || fail "the pkg-config consumer failed"
echo "installed: the command line works; the consumer builds with CMake and with pkg-config"
installed=$SECONDS

# --- 5. Removed -----------------------------------------------------------------
listed=$(for p in "${packages[@]}"; do contents "$p"; done | sort -u)
dpkg --purge "${packages[@]}" >/dev/null
for p in "${packages[@]}"; do
  ! dpkg-query -W "$p" >/dev/null 2>&1 || fail "dpkg still knows $p"
done
# Every file is gone, and every folder of their own (the shared ones stay).
while read -r path; do
  [[ -z $path || -d $path ]] && continue
  [[ ! -e $path && ! -L $path ]] || fail "left after removal: $path"
done <<<"$listed"
for folder in /usr/include/inicrypt /usr/lib/*/cmake/inicrypt /usr/share/doc/inicrypt \
              /usr/share/doc/inicrypt-gui /usr/share/doc/libinicrypt-dev; do
  [[ ! -e $folder ]] || fail "left after removal: $folder"
done
echo "removed: nothing left"
echo "times: build and cpack $((built - start)) s, lintian $((linted - built)) s," \
  "checks and install $((installed - linted)) s, removal $((SECONDS - installed)) s"
