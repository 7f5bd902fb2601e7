#!/usr/bin/env bash
# The login form in the real program:
#   road-login-form.sh BIN_DIR UI_SAMPLES_DIR
# a 17th digit typed inside the number is refused with a box, and the caret
# stays where the key left it: the keys that follow cut the number there,
# back to the demo user's; a wrong password is refused with a box (the
# program's own words, as the development service gives no text); the
# right one then logs in with that number at the development service. Then
# zavi ends. The
# steps and their variables are in lib.sh.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"
# The plain number field shows while no account is stored: the road's data
# folder is new, without AutoLogin.db.
smoke_start_zavi
login=$window

# A message box of zavi's is up, then answered with Enter. (The display has
# no window manager: the focus is given by hand.)
has_box() { [ -n "$(box_windows)" ] || zavi_gone; }
answer_box() {
  wait_for 100 has_box
  local box
  box=$(box_windows | head -n 1)
  [ -n "$box" ] || fail "$1"
  sleep 0.5
  grab "$2" || true
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  xdotool key Return 2>/dev/null || true
  no_box() { [ -z "$(box_windows)" ]; }
  wait_for 50 no_box || fail "the box did not close"
  xdotool windowfocus --sync "$login" 2>/dev/null || true
  sleep 0.3
}

# Sixteen digits that begin with the demo user's number (no account is
# stored yet: the plain number field); a 17th typed after that number is
# refused, the caret staying after the key: Shift+End and Delete then keep
# the number and one digit, BackSpace takes the digit.
xdotool windowfocus --sync "$login" 2>/dev/null || true
xdotool mousemove --window "$login" "$user_x" "$user_y" click 1
xdotool key --clearmodifiers ctrl+a
filled=$user$(printf '9%.0s' $(seq $((16 - ${#user}))))
xdotool type --delay 40 "$filled"
xdotool key Home
for _ in $(seq ${#user}); do xdotool key Right; done
xdotool type "5"
answer_box "the 17th digit was not refused with a box" road-login-form-17th-digit
xdotool key shift+End Delete BackSpace
sleep 0.3
grab road-login-form-number || true

# Tab, a wrong password, Enter: refused.
xdotool key Tab
xdotool type --delay 40 "wrong-$password"
xdotool key Return
answer_box "a wrong password was not refused with a box" road-login-form-wrong-password

# The number the attempt stored stays; the password again, right this time.
xdotool mousemove --window "$login" "$user_x" "$user_y" click 1
xdotool key Tab
xdotool type --delay 40 "$password"
xdotool key Return
wait_for 300 logged "login $user"
zavi_gone && fail "zavi ended during the login"
grep -q "login $user" "$work/devservice.log" || fail "the number left after the refusal was not the demo user's"

wait_for 300 logged "presence $user"
sleep 1
smoke_exit
echo "smoke: a wrong password and a 17th digit were refused, and the caret stayed where the digit was typed"
