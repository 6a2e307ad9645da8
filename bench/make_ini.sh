#!/usr/bin/env bash
# Writes a plain INI text of about BYTES bytes to stdout: sections of 1,000
# keys, "[section042]" then "key0420099=value0420099" lines (25 bytes with
# their CR LF), so that 1,000,000 pairs make about 25 MB.
#
#   bench/make_ini.sh BYTES > file.ini
set -euo pipefail
awk -v bytes="$1" 'BEGIN {
  n = 0
  for (s = 0; n < bytes; ++s) {
    line = sprintf("[section%03d]\r\n", s); printf "%s", line; n += length(line)
    for (k = 0; k < 1000 && n < bytes; ++k) {
      line = sprintf("key%03d%04d=value%03d%04d\r\n", s, k, s, k); printf "%s", line; n += length(line)
    }
  }
}'
