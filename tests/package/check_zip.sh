#!/usr/bin/env bash
# Checks the zip for Windows users (tools/package-windows.sh and
# tools/test-windows.sh run it):
#   bash tests/package/check_zip.sh ZIP
# - it holds inicrypt.exe, inicrypt-gui.exe, README.txt, LICENSE and
#   SECURITY.md;
# - README.txt and LICENSE are plain text with CR LF line ends only;
# - both programs carry their version information: file version, product
#   name, description and copyright;
# - every function the programs import from Windows is one of
#   tests/package/windows_imports.txt, whose newest function decides the
#   oldest Windows they run on; README.txt names that Windows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zip=$1
fail() { echo "check_zip: $*" >&2; exit 1; }
version=$(sed -n 's/^project(inicrypt VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
cmake -E chdir "$unpacked" cmake -E tar xf "$(realpath "$zip")"
top=$unpacked
# The files sit in the zip's one top folder, when it has one.
folders=("$unpacked"/*/)
if [[ ! -e $unpacked/inicrypt.exe && ${#folders[@]} == 1 && -d ${folders[0]} ]]; then
  top=${folders[0]%/}
fi
for name in inicrypt.exe inicrypt-gui.exe README.txt LICENSE SECURITY.md; do
  [[ -f $top/$name ]] || fail "$zip lacks $name"
done

# Plain text: every line ends with CR LF, and there is no lone CR.
for name in README.txt LICENSE; do
  python3 - "$top/$name" <<'PY' || fail "$name does not end its lines with CR LF"
import sys
data = open(sys.argv[1], 'rb').read()
sys.exit(0 if data.endswith(b'\r\n') and data.count(b'\n') == data.count(b'\r\n')
         and data.count(b'\r') == data.count(b'\r\n') else 1)
PY
done
grep -q 'MIT License' "$top/LICENSE" || fail "LICENSE is not the MIT licence"

# Version information: the UTF-16 strings of the version resource, each key
# followed by its value.
value_of() { strings -el "$1" | grep -A1 -x "$2" | sed -n 2p; }
for exe in inicrypt.exe inicrypt-gui.exe; do
  [[ $(value_of "$top/$exe" FileVersion) == "$version" ]] || fail "$exe: no FileVersion $version"
  [[ $(value_of "$top/$exe" ProductName) == inicrypt ]] || fail "$exe: no ProductName"
  [[ -n $(value_of "$top/$exe" FileDescription) ]] || fail "$exe: no FileDescription"
  value_of "$top/$exe" LegalCopyright | grep -q 'the inicrypt authors' ||
    fail "$exe: no LegalCopyright"
done

# The imports, as "dll function" lines, against the list.
case $(file -b "$top/inicrypt.exe") in
  PE32+*) objdump=x86_64-w64-mingw32-objdump ;;
  *) objdump=i686-w64-mingw32-objdump ;;
esac
imports() {
  "$objdump" -p "$1" | awk '
    /^\tDLL Name: / { dll = tolower($3); next }
    /^\tvma: / { next }
    dll != "" && /^\t[0-9a-f]+[ \t]+[0-9]+[ \t]+[A-Za-z_]/ { print dll, $3; next }
    /^$/ && dll != "" { dll = "" }'
}
list=$here/windows_imports.txt
used=$( (imports "$top/inicrypt.exe"; imports "$top/inicrypt-gui.exe") | sort -u)
[[ -n $used ]] || fail "no imports read from the programs"
allowed=$(grep -v '^#' "$list" | awk 'NF {print tolower($1), $2}' | sort -u)
new=$(comm -23 <(echo "$used") <(echo "$allowed"))
if [[ -n $new ]]; then
  echo "$new" >&2
  fail "the programs import functions $list does not list: look up the Windows" \
    "each one needs, add them, and update the oldest Windows there and in README.md"
fi
oldest=$(sed -n 's/^# oldest: //p' "$list")
[[ -n $oldest ]] || fail "$list names no oldest Windows"
grep -q "run on $oldest and later" "$top/README.txt" ||
  fail "README.txt does not say the programs run on $oldest and later"
echo "zip: $(cd "$top" && ls | tr '\n' ' '); version $version; $(wc -l <<<"$used") imports," \
  "all listed: runs on $oldest and later"
