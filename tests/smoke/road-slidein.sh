#!/usr/bin/env bash
# The slide-in's link in the real program:
#   road-slidein.sh BIN_DIR UI_SAMPLES_DIR
# logs in as the demo user under Xvfb (a desktop without a tray, so the
# greeting of the scripted user slides in), waits for a slide-in notice,
# clicks its link with the mouse and checks that a chat window opened and
# that the greeting was read; then ends zavi from its main menu.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

smoke_start_zavi
smoke_login
main=$window

# zavi's small visible windows: the slide-in notices (a notice lives in a
# narrow stage window two notices high).
notices() {
  local w width height
  for w in $(xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null); do
    [ "$w" = "$main" ] && continue
    read -r width height < <(xdotool getwindowgeometry --shell "$w" 2>/dev/null |
      awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w, h}')
    [ -n "$width" ] && [ "$width" -lt 260 ] && [ "$height" -lt 420 ] && echo "$w"
  done
  return 0
}
have_notice() { [ -n "$(notices)" ] || zavi_gone; }
wait_for 300 have_notice
zavi_gone && fail "zavi ended before a notice slid in"
[ -n "$(notices)" ] || fail "no slide-in notice appeared"
# Let it arrive at its place.
sleep 1
grab smoke-zavi-slide-in || true

[ -z "$(chats)" ] || fail "a chat window was open before the link was clicked"

# A resting notice sits at the top of its stage, which is two boxes and 12
# pixels high; the link lies at the box's bottom right, about 17 pixels
# above its bottom and 22 from its right edge.
for w in $(notices); do
  read -r width height < <(xdotool getwindowgeometry --shell "$w" | awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w, h}')
  h=$(((height - 12) / 2))
  xdotool mousemove --window "$w" $((width - 22)) $((h - 17)) click 1
  if wait_for 50 have_chat; then break; fi
done
zavi_gone && fail "zavi ended after the link was clicked"
[ -n "$(chats)" ] || fail "the slide-in's link opened no chat window"
sleep 1
grab smoke-zavi-slide-in-chat || true

window=$main
# The main window above any chat window, for the main menu.
window=$main
xdotool windowraise "$window" 2>/dev/null || true
smoke_exit
echo "smoke: a slide-in's link opened the chat"
