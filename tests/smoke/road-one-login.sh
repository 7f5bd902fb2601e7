#!/usr/bin/env bash
# One login per account, in the real program:
#   road-one-login.sh BIN_DIR UI_SAMPLES_DIR
# logs in as the demo user, then starts zavi a second time without a
# command line (a second program of its own, on the same data folder) and
# logs in there with the same account: the second program refuses it in a
# box captioned "Zavi" and asks nothing of the service; the first stays
# logged in. The second program is ended, then the first from its main
# menu (status 0, nothing left).
set -euo pipefail
. "$(dirname "$0")/lib.sh"

smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
first_pid=$zavi_pid
main=$window
logins() { grep -c -- "login $user\$" "$work/devservice.log" || true; }
[ "$(logins)" -eq 1 ] || fail "expected one login before the second program"

# The second program: its login page is its tallest window.
QT_QPA_PLATFORM=xcb "$bin/zavi" >"$work/second.out" 2>&1 &
second_pid=$!
second_gone() { ! kill -0 "$second_pid" 2>/dev/null; }
second_window() {
  second=""
  local best=0 w h
  for w in $(xdotool search --onlyvisible --pid "$second_pid" 2>/dev/null); do
    h=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^HEIGHT=//p')
    if [ -n "$h" ] && [ "$h" -gt "$best" ]; then
      best=$h
      second=$w
    fi
  done
  [ -n "$second" ] || second_gone
}
wait_for 300 second_window || true
second_gone && fail "the second program ended at its start: $(cat "$work/second.out")"
[ -n "$second" ] || fail "the second program showed no login page"
sleep 1
window=$second
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
click_at "$user_x" "$user_y"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 40 "$user"
xdotool key Tab
xdotool type --delay 40 "$password"
xdotool key Return

# The refusal: a box of the second program captioned "Zavi".
refusal() {
  box=""
  local w
  for w in $(xdotool search --onlyvisible --pid "$second_pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "Zavi" ] && box=$w
  done
  [ -n "$box" ] || second_gone
}
wait_for 100 refusal || true
second_gone && fail "the second program ended at the login"
[ -n "$box" ] || fail "the second program showed no refusal"
sleep 0.5
grab road-one-login-refused || true
[ "$(logins)" -eq 1 ] || fail "the second program logged the account in again"
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
sleep 1
kill -0 "$first_pid" 2>/dev/null || fail "the first program ended"

kill -TERM "$second_pid" 2>/dev/null || true
wait "$second_pid" 2>/dev/null || true
window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road one login: a second program refused the account the first has logged in"
