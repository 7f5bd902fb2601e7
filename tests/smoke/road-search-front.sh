#!/usr/bin/env bash
# 添加's 查找 window in front of the main window in every session, as a user
# sees it:
#   road-search-front.sh BIN_DIR UI_SAMPLES_DIR
# logs in and clicks 添加: the criteria window 查找 lies above the main
# window on the display (the X server's stacking order); cancels it; then
# twice 注销 from the main menu, the password again, and 添加 again: the
# window made in the first session (hidden since) comes up in front each
# time, though each session's end brought the main window forward.
#
# Where to click (pixels from the main window's top left, negative from
# the far edge; the criteria's 取消 in the units of its template):
#   SMOKE_ADD_X, _Y   the panel's 添加 button
set -euo pipefail
. "$(dirname "$0")/lib.sh"
command -v xwininfo >/dev/null || fail "xwininfo is missing (x11-utils)"
smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
find_window || fail "no main window"
main=$window

# The place of a window among the display's top-level windows, the
# top-most first.
rank() {
  local id
  id=$(printf '0x%x' "$1")
  xwininfo -root -children | awk -v id="$id" '$1 ~ /^0x/ { n++; if ($1 == id) print n }'
}
logins() { grep -c -- "login $user\$" "$work/devservice.log" || true; }
search_in_front() {
  local where=$1 before
  window=$main
  click_at "${SMOKE_ADD_X:--80}" "${SMOKE_ADD_Y:--14}"
  wait_for 100 named_window "查找" || fail "$where: the panel's 添加 button opened no search dialog"
  search=$window
  in_front() { local s m; s=$(rank "$search"); m=$(rank "$main"); [ -n "$s" ] && [ -n "$m" ] && [ "$s" -lt "$m" ]; }
  wait_for 50 in_front || { grab "road-search-front-behind" || true; fail "$where: 查找 opened behind the main window"; }
  click_dlu 274 199 310 215
  gone() { ! xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null | grep -x "$search" >/dev/null || zavi_gone; }
  wait_for 50 gone || fail "$where: 取消 left 查找 open"
}
search_in_front "the first session"
for round in 2 3; do
  menu_item 40
  sleep 1
  n=$(logins)
  window=$main
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  xdotool type --delay 40 "$password"
  xdotool key Return
  again() { [ "$(logins)" -gt "$n" ] || zavi_gone; }
  wait_for 300 again || fail "session $round: the login did not reach the development service"
  online() { [ "$(grep -c -- "presence $user " "$work/devservice.log" || true)" -ge "$round" ] || zavi_gone; }
  wait_for 300 online || fail "session $round did not go online"
  sleep 1
  search_in_front "session $round"
done
grab road-search-front || true
smoke_exit
echo "road search front: 查找 opened in front of the main window in three sessions"
