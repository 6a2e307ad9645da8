#!/usr/bin/env bash
# The figures of the speed targets, measured on the Release build
# (build/release, or the folder named by INICRYPT_BUILD):
#   - 1,000,000 pairs (about 25 MB) through `inicrypt encrypt` and `decrypt`
#     (pairs): time and peak memory; the same with a section for every pair
#     (about 43 MB);
#   - `inicrypt dump` of both files, and `inicrypt get` on a 100 MB file;
#   - the window's encrypt and decrypt jobs of 1,000,000 pairs (job_bench);
#   - `inicrypt set` on a 10 MB enciphered file;
#   - streams: `encrypt --raw`, `decrypt --raw` and `view` of a 1 GiB file,
#     time and peak memory, beside `openssl enc -rc4` on the same file;
#   - start-up: `inicrypt --version`, and the window shown (Xvfb).
# Times come from hyperfine (mean of the runs); peak memory from
# /usr/bin/time (maximum resident set size).
#
#   bench/targets.sh [--no-gib]      (--no-gib: skip the 1 GiB file)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${INICRYPT_BUILD:-build/release}
pairs_flag="--pairs"  # the option that asks for the pairs form
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target inicrypt job_bench inicrypt-gui >/dev/null
tool=$PWD/$build/cli/inicrypt
gui=$PWD/$build/ui/inicrypt-gui
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export INICRYPT_PASSWORD=73580647
echo "pw" >"$work/pw"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

# mean seconds of a command, from hyperfine
mean() {
  hyperfine -N --warmup 1 --runs "${RUNS:-5}" --export-csv "$work/h.csv" "$@" >/dev/null 2>&1 ||
    hyperfine --warmup 1 --runs "${RUNS:-5}" --export-csv "$work/h.csv" "$@" >/dev/null
  awk -F, 'NR == 2 { printf "%.3f", $2 }' "$work/h.csv"
}
# peak resident memory in MB of one run
peak() {
  /usr/bin/time -f '%M' -o "$work/t" "$@" >/dev/null 2>&1
  awk '{ printf "%.1f", $1 / 1024 }' "$work/t"
}

bench/make_ini.sh 25014000 >"$work/plain.ini"
size=$(stat -c %s "$work/plain.ini")
"$tool" encrypt $pairs_flag "$work/plain.ini" -o "$work/enc.ini"
echo
echo "## 1,000,000 pairs, $size bytes"
t=$(mean "$tool encrypt $pairs_flag $work/plain.ini -o $work/out.ini")
m=$(peak "$tool" encrypt $pairs_flag "$work/plain.ini" -o "$work/out.ini")
echo "encrypt (pairs): $t s, peak $m MB ($(awk -v m="$m" -v s="$size" 'BEGIN { printf "%.2f", m * 1048576 / s }') x the file)"
t=$(mean "$tool decrypt $pairs_flag $work/enc.ini -o $work/out.ini")
m=$(peak "$tool" decrypt $pairs_flag "$work/enc.ini" -o "$work/out.ini")
echo "decrypt (pairs): $t s, peak $m MB ($(awk -v m="$m" -v s="$size" 'BEGIN { printf "%.2f", m * 1048576 / s }') x the file)"
cmp <("$tool" decrypt $pairs_flag "$work/enc.ini") "$work/plain.ini" && echo "round trip: identical"

# time and peak memory of one command, against the size of a file
row() {
  local name=$1 file=$2
  shift 2
  local t m
  t=$(mean "$*")
  m=$(peak "$@")
  echo "$name: $t s, peak $m MB ($(awk -v m="$m" -v s="$(stat -c %s "$file")" 'BEGIN { printf "%.2f", m * 1048576 / s }') x the file)"
}

echo
echo "## 1,000,000 pairs, a section each"
bench/make_ini.sh 43000000 1 >"$work/plain1.ini"
"$tool" encrypt $pairs_flag "$work/plain1.ini" -o "$work/enc1.ini"
row "encrypt (pairs)" "$work/plain1.ini" "$tool" encrypt $pairs_flag "$work/plain1.ini" -o "$work/out.ini"
row "decrypt (pairs)" "$work/enc1.ini" "$tool" decrypt $pairs_flag "$work/enc1.ini" -o "$work/out.ini"
cmp <("$tool" decrypt $pairs_flag "$work/enc1.ini") "$work/plain1.ini" && echo "round trip: identical"

echo
echo "## dump of 1,000,000 pairs"
row "dump, sections of 1,000" "$work/enc.ini" "$tool" dump "$work/enc.ini"
row "dump, a section each" "$work/enc1.ini" "$tool" dump "$work/enc1.ini"

echo
echo "## get on a 100 MB enciphered file"
bench/make_ini.sh 100000000 >"$work/p100.ini"
"$tool" encrypt $pairs_flag "$work/p100.ini" -o "$work/e100.ini"
row "get" "$work/e100.ini" "$tool" get "$work/e100.ini" section399 key3990999

echo
echo "## the window's jobs (job_bench, 3 runs each)"
"$build/bench/app/job_bench" --benchmark_format=console 2>/dev/null | grep -E '^BM_'

echo
echo "## set on a 10 MB enciphered file"
bench/make_ini.sh 10000000 >"$work/p10.ini"
"$tool" encrypt $pairs_flag "$work/p10.ini" -o "$work/e10.ini"
t=$(RUNS=20 mean "$tool set $work/e10.ini section005 key0050005 changed")
echo "set: $(awk -v t="$t" 'BEGIN { printf "%.0f", t * 1000 }') ms ($(stat -c %s "$work/e10.ini") bytes)"

echo
echo "## start-up"
t=$(RUNS=50 mean "$tool --version")
echo "inicrypt --version: $(awk -v t="$t" 'BEGIN { printf "%.1f", t * 1000 }') ms"
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  cp "$work/enc.ini" "$(dirname "$gui")/config.ini" 2>/dev/null || true
  Xvfb :97 -screen 0 1024x768x24 >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  best=""
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    DISPLAY=:97 "$gui" >/dev/null 2>&1 &
    pid=$!
    DISPLAY=:97 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null 2>&1
    end=$(date +%s%N)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    ms=$(((end - start) / 1000000))
    if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
  done
  kill "$xvfb" 2>/dev/null || true
  rm -f "$(dirname "$gui")/config.ini"
  echo "window shown (Xvfb, best of 5): $best ms"
fi

if [[ ${1:-} != --no-gib ]]; then
  echo
  echo "## streams, 1 GiB"
  bench/make_ini.sh $((1 << 30)) >"$work/big.ini"
  "$tool" encrypt --raw "$work/big.ini" -o "$work/big.enc"
  for c in "encrypt --raw $work/big.ini -o $work/big.out" "decrypt --raw $work/big.enc -o $work/big.out" \
           "view $work/big.enc"; do
    t=$(LC_ALL=C.UTF-8 RUNS=3 mean "$tool $c")
    m=$(LC_ALL=C.UTF-8 peak $tool $c)
    echo "inicrypt ${c//$work\//}: $t s, peak $m MB"
  done
  t=$(RUNS=3 mean "openssl enc -rc4 -provider legacy -provider default -pass file:$work/pw -in $work/big.ini -out $work/big.out")
  m=$(peak openssl enc -rc4 -provider legacy -provider default -pass file:"$work/pw" -in "$work/big.ini" -out "$work/big.out")
  echo "openssl enc -rc4: $t s, peak $m MB"
fi
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
