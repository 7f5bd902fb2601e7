#!/usr/bin/env bash
# The history window and the log-off, in the real program:
#   road-history-logoff.sh BIN_DIR UI_SAMPLES_DIR
# logs in, opens the history from the main menu ("查看聊天记录") and leaves
# it open, then logs off from the main menu ("注销"): the history window
# goes with the session. Logged in again, it stays away until it is asked
# for, and opens again from the menu. Ends zavi from its main menu.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
main=$window

open_history() {
  local before
  before=$(windows)
  appeared() { [ -n "$(new_window "$before")" ] || zavi_gone; }
  menu_item 60
  wait_for 100 appeared || true
  history=$(new_window "$before")
  [ -n "$history" ] || fail "the history dialog did not open"
}
open_history
sleep 1
grab road-history-logoff-open || true

# "注销": the login page comes back, and the history window goes.
menu_item 40
closed() { ! windows | grep -x "$history" >/dev/null || zavi_gone; }
wait_for 100 closed || fail "the history window stayed open after the log-off"
zavi_gone && fail "zavi ended at the log-off"
grab road-history-logoff-login-page || true

# Logged in again: no history window until it is asked for. The number
# stays on the login page and the keys go to the password: the password
# and Enter are all the user types.
logins() { grep -c -- "login $user\$" "$work/devservice.log" || true; }
window=$main
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool type --delay 40 "$password"
xdotool key Return
again() { [ "$(logins)" -ge 2 ] || zavi_gone; }
wait_for 300 again || fail "the second login did not reach the development service"
presences() { [ "$(grep -c -- "presence $user " "$work/devservice.log" || true)" -ge 2 ] || zavi_gone; }
wait_for 300 presences || fail "the second session did not go online"
sleep 1
windows | grep -x "$history" >/dev/null && fail "the history window came back with the next session"
open_history
grab road-history-logoff-again || true
xdotool windowclose "$history" 2>/dev/null || xdotool key --window "$history" Escape
wait_for 50 closed || fail "the history dialog did not close"
window=$main
smoke_exit
echo "road history logoff: the history window went with the session and opened anew in the next"
