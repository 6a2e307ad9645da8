#!/usr/bin/env bash
# Writes a plain INI text of about BYTES bytes to stdout: sections of KEYS
# keys (1,000 unless given), "[section042]" then "key0420099=value0420099"
# lines (25 bytes with their CR LF), so that 1,000,000 pairs in sections of
# 1,000 make about 25 MB. With KEYS 1 every pair has a section of its own
# ("[section0000042]" and "key0000042=value0000042").
#
#   bench/make_ini.sh BYTES [KEYS] > file.ini
set -euo pipefail
awk -v bytes="$1" -v keys="${2:-1000}" 'BEGIN {
  n = 0
  for (s = 0; n < bytes; ++s) {
    if (keys == 1) {
      line = sprintf("[section%07d]\r\nkey%07d=value%07d\r\n", s, s, s)
      printf "%s", line; n += length(line); continue
    }
    line = sprintf("[section%03d]\r\n", s); printf "%s", line; n += length(line)
    for (k = 0; k < keys && n < bytes; ++k) {
      line = sprintf("key%03d%04d=value%03d%04d\r\n", s, k, s, k); printf "%s", line; n += length(line)
    }
  }
}'
