#!/usr/bin/env bash
# Sets everything up and runs every test: a release build with warnings as
# errors, then the same tests under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the Windows build's tests under Wine (INICRYPT_WINDOWS=0 to skip them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)
# ccache, when the machine has it, keeps rebuilds of the same sources cheap;
# paths are taken relative to the checkout so that any clone shares them.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINICRYPT_WERROR=ON "${launcher[@]}"
cmake --build build/ci -j "$jobs"
ctest --test-dir build/ci --output-on-failure -j "$jobs"
# The three Debian packages: lintian, install, the consumer against the
# installed -dev package, removal (tests/package/check_deb.sh, as root). Built
# with the flags of build/ci, so ccache gives its objects back: it links,
# packs and checks.
bash tests/package/check_deb.sh build/deb

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DINICRYPT_WERROR=ON \
  -DINICRYPT_SANITIZE=ON -DINICRYPT_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# The library from several threads under ThreadSanitizer: one small program
# over the core libraries.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINICRYPT_WERROR=ON \
  -DINICRYPT_TSAN=ON -DINICRYPT_BUILD_UI=OFF -DINICRYPT_BUILD_CLI=OFF \
  -DINICRYPT_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build build/tsan -j "$jobs" --target ini_thread_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/ini/ini_thread_tests

# --- Fuzzing and crash test: brief runs here, the long ones by hand --------
# Every fuzz target for a few seconds under libFuzzer, ASan and UBSan (clang),
# from a copy of its committed corpus; a finding fails the run.
bash tools/fuzz.sh "${INICRYPT_FUZZ_SECONDS:-15}"
# SIGKILL at random moments during set, encrypt (both kinds) and rekey, then two
# writers at once, then readers during rekey: the target is always old or
# new, no acknowledged update is lost, nothing is left behind, and a reader
# sees one password's file.
bash tests/crash/crash_test.sh --pairs 2000 build/ci/cli/inicrypt 40
bash tests/crash/crash_test.sh --concurrent build/ci/cli/inicrypt 20
bash tests/crash/crash_test.sh --readers build/ci/cli/inicrypt 40
# --- end of fuzzing and crash test ------------------------------------------

# The Windows build's tests under Wine (tools/test-windows.sh);
# INICRYPT_WINDOWS=0 leaves them out.
if [[ ${INICRYPT_WINDOWS:-1} != 0 ]]; then
  bash tools/test-windows.sh
fi
