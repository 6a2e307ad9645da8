#!/usr/bin/env bash
# Smoke test of inicrypt-gui.exe under Wine, on a virtual X display (Xvfb),
# in a code page 936 locale. The program runs from a temporary folder, its
# run directory:
#   1. without config.ini: the start-up question comes before the window,
#      Yes writes the 262-byte sample (tests/ui/data/sample.ini); the window
#      then stands as the control table says (inicrypt-gui-probe checks it
#      from outside); a path typed into the path box and a click on 加密配置
#      write config.ini, byte for byte what the Linux build writes
#      (tests/ui/data/sample-config.ini); Esc closes it with exit code 0.
#   2. with config.ini: no question, no sample; the window; Esc, exit code 0.
#   3. the editor, inicrypt-gui.exe FILE (a name with a space and Chinese):
#      the password question, a wrong password asked again, the default
#      one opens; a line typed at the end and Ctrl+S; another line and
#      Ctrl+W, whose question (保存 / 不保存 / 取消) is answered 保存. After
#      each save inicrypt.exe deciphers the file to the edited text.
#   4. ui_tests, whose window cases (Win32WindowTest) need a display.
#   tools/smoke-windows-gui.sh [BUILD]          BUILD: the Windows build folder
#   INICRYPT_SCREENSHOT=FILE.png tools/smoke-windows-gui.sh
#                                               also saves the window's picture
#   INICRYPT_EDITOR_SCREENSHOT=FILE.png ...     and the editor's
# The build gets the window's targets (INICRYPT_BUILD_UI=ON); Wine's prefix
# for it is BUILD/wine-gui, made at the first run and kept (a virtual
# desktop of 1024 x 768, so that Wine draws the frames itself).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-${INICRYPT_WINDOWS_BUILD:-build/windows}}
arch=$(bash tools/windows-arch.sh)
loader=/usr/lib/wine/wine; server=/usr/lib/wine/wineserver32; export WINEARCH=win32
if [[ $arch == x86_64 ]]; then
  loader=/usr/lib/wine/wine64; server=/usr/lib/wine/wineserver64; WINEARCH=win64
fi
start=$SECONDS

if ! grep -q '^INICRYPT_BUILD_UI:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -DINICRYPT_BUILD_UI=ON "$build" >/dev/null
fi
cmake --build "$build" -j "${INICRYPT_JOBS:-2}" --target inicrypt-gui inicrypt-gui-probe ui_tests inicrypt
gui=$root/$build/ui/win32/inicrypt-gui.exe
probe_exe=$root/$build/tests/ui/inicrypt-gui-probe.exe
cli=$root/$build/cli/inicrypt.exe

export WINEPREFIX=$root/$build/wine-gui WINELOADER=$loader WINESERVER=$server
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=zh_CN.UTF-8
work=$(mktemp -d)
xvfb=
cleanup() {
  "$server" -k 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM

number=90
while [[ -e /tmp/.X$number-lock || -e /tmp/.X11-unix/X$number ]]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:$number
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  "$loader" wineboot --init >/dev/null 2>&1 || true
  "$server" -w
  printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="Default"' \
    '' '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' '"Default"="1024x768"' >"$work/desktop.reg"
  "$loader" regedit "$(echo "Z:$work/desktop.reg" | tr / '\\')" >/dev/null 2>&1
  "$server" -w
  # The caption buttons' symbols; this Wine does not find its own copy.
  if [[ -f /usr/share/wine/fonts/marlett.ttf ]]; then
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
fi
"$server" -p
# Wine's services and its desktop start with the first program and outlive
# it; started here, they hold no output of a later program open.
"$loader" wineboot </dev/null >/dev/null 2>&1 || true
"$loader" "$probe_exe" gone 0 </dev/null >/dev/null 2>&1 || true

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
probe() {
  local status=0
  "$loader" "$probe_exe" "$@" </dev/null >"$work/probe.txt" 2>/dev/null || status=$?
  tr -d '\r' <"$work/probe.txt"
  return $status
}
# Waits for the program started last to end. One whose window stays is
# ended with every program of this prefix, so that a failed step fails the
# run instead of hanging it.
end_program() {
  if ! probe gone 10; then
    fail "$1"
    "$server" -k || true
  fi
  wait "$program" || true
}
# Clicks the middle of a control of the main window.
click() {
  local where
  where=$(probe where "$1") || { fail "no control $1"; return; }
  xdotool mousemove $where click 1
}

run=$work/run
mkdir -p "$run"
cp "$gui" "$run/"
windows_run="Z:${run//\//\\}"

echo "== 1. without config.ini"
(cd "$run" && "$loader" inicrypt-gui.exe >/dev/null 2>&1; echo $? >"$work/exit1") &
program=$!
box=$(probe box 30) || true
[[ $box == $'信息：\t发现在同目录下没<config.ini>是否创建' ]] || fail "start-up question: $box"
probe window 0 >/dev/null && fail "the window showed before the question was answered"
xdotool mousemove 512 384 key Return  # Yes, the default button
probe window 30 || fail "the window does not stand as the table says"
if [[ -n ${INICRYPT_SCREENSHOT:-} ]]; then
  sleep 1
  geometry=$(probe window 0 | sed -n 's/^window \([0-9]*\)x\([0-9]*\) at \([0-9]*\),\([0-9]*\):.*/\1x\2+\3+\4/p')
  import -window root -crop "$geometry" +repage "$INICRYPT_SCREENSHOT"
  echo "picture: $INICRYPT_SCREENSHOT ($geometry)"
fi
cmp "$run/样板config.ini" tests/ui/data/sample.ini || fail "the sample written on Yes"
[[ -e $run/config.ini ]] && fail "config.ini written at start"
# The Chinese path is put into the box whole: X loses, now and then, a
# character typed that has no key of its own.
printf '%s' "$windows_run\\样板config.ini" >"$work/path.txt"
probe fill "$(echo "Z:$work/path.txt" | tr / '\\')" >/dev/null || fail "the path box took no text"
click encrypt
box=$(probe box 30) || true
[[ $box == $'信息：\t加密完成!' ]] || fail "after encrypting: $box"
xdotool key Return
sleep 0.5
cmp "$run/config.ini" tests/ui/data/sample-config.ini || fail "config.ini differs from the Linux build's"
xdotool key Escape
end_program "Esc did not close the window"
[[ $(cat "$work/exit1") == 0 ]] || fail "exit code $(cat "$work/exit1") after Esc"

echo "== 2. with config.ini"
rm -f "$run/样板config.ini"
(cd "$run" && "$loader" inicrypt-gui.exe >/dev/null 2>&1; echo $? >"$work/exit2") &
program=$!
probe window 30 || fail "the window does not stand as the table says"
probe box 0 >/dev/null && fail "a question came although config.ini is there"
xdotool mousemove 512 384 key Escape
end_program "Esc did not close the window"
[[ $(cat "$work/exit2") == 0 ]] || fail "exit code $(cat "$work/exit2") after Esc"
[[ -e $run/样板config.ini ]] && fail "the sample was written without a question"

echo "== 3. the editor of a file"
edit=$work/edit
name="编辑 测试.ini"
mkdir -p "$edit"
# The file deciphered by inicrypt.exe, with the default password.
deciphered() { (cd "$edit" && "$loader" "$cli" decrypt "$name" 2>/dev/null) </dev/null; }
cp tests/ui/data/sample.ini "$work/plain.ini"
(cd "$edit" && "$loader" "$cli" encrypt --default-password ../plain.ini -o "$name") </dev/null \
  >/dev/null 2>&1 || fail "inicrypt.exe encrypt"
(cd "$edit" && "$loader" "$gui" "$name" >/dev/null 2>&1; echo $? >"$work/exit3") &
program=$!
box=$(probe box 30) || true
[[ $box == $'加密配置编辑器\t请输入打开文件的密码:' ]] || fail "password question: $box"
xdotool mousemove 512 384 type --delay 20 "wrong"
xdotool key Return
sleep 1
box=$(probe box 30) || true
[[ $box == $'加密配置编辑器\t请输入打开文件的密码:\t此密码下文件中没有任何配置节，密码可能不正确，请重新输入' ]] ||
  fail "a wrong password: $box"
xdotool key Return  # the default password, as the box starts
title=$(probe editor 30) || true
[[ $title == $'编辑 测试.ini - 加密配置编辑器\t3' ]] || fail "the editor: $title"
if [[ -n ${INICRYPT_EDITOR_SCREENSHOT:-} ]]; then
  sleep 1
  geometry=$(probe frame 0)
  import -window root -crop "$geometry" +repage "$INICRYPT_EDITOR_SCREENSHOT"
  echo "picture: $INICRYPT_EDITOR_SCREENSHOT ($geometry)"
fi
xdotool key ctrl+End
xdotool type --delay 20 "added=1"
[[ $(probe editor 0) == $'编辑 测试.ini* - 加密配置编辑器\t3' ]] || fail "no mark while unsaved"
xdotool key ctrl+s
for _ in $(seq 50); do [[ $(probe editor 0) == *'* - '* ]] || break; sleep 0.2; done
[[ $(probe editor 0) == $'编辑 测试.ini - 加密配置编辑器\t3' ]] || fail "the mark stays after Ctrl+S"
cp tests/ui/data/sample.ini "$work/expected.ini"
printf 'added=1' >>"$work/expected.ini"
deciphered | cmp - "$work/expected.ini" || fail "the file after Ctrl+S"
xdotool key Return
xdotool type --delay 20 "[more]"
xdotool key ctrl+w
buttons=$(probe buttons 30) || true
[[ $buttons == $'保存\t不保存\t取消' ]] || fail "the question on closing: $buttons"
xdotool key Return  # 保存, the first button
end_program "the editor did not close"
[[ $(cat "$work/exit3") == 0 ]] || fail "exit code $(cat "$work/exit3") after closing the editor"
printf '\r\n[more]' >>"$work/expected.ini"
deciphered | cmp - "$work/expected.ini" || fail "the file after closing with 保存"
ls "$edit" | grep -qvx "$name" && fail "the editor left a file: $(ls "$edit")"

echo "== 4. ui_tests, with the window cases, which need a display"
"$loader" "$root/$build/tests/ui/ui_tests.exe" >"$work/ui_tests.txt" 2>&1 || fail "ui_tests"
tr -d '\r' <"$work/ui_tests.txt" | grep -E '^\[  (PASSED|FAILED) |Failure|^  Actual|Which is' || true

echo "window smoke test: $((SECONDS - start)) s, $failures failure(s)"
((failures == 0))
