#!/usr/bin/env bash
# The slide-in's link in the real program:
#   road-slidein.sh BIN_DIR UI_SAMPLES_DIR
# logs in as the demo user under Xvfb (a desktop without a tray, so the
# greeting of the scripted user slides in), waits for the slide-in notices
# to come to rest and clicks their links with the mouse until one opens the
# chat with the scripted user, and checks that her greeting was read; then
# ends zavi from its main menu.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

smoke_start_zavi
smoke_login
main=$window

have_notice() { [ -n "$(notices)" ] || zavi_gone; }
wait_for 300 have_notice || true
zavi_gone && fail "zavi ended before a notice slid in"
[ -n "$(notices)" ] || fail "no slide-in notice appeared"

[ -z "$(chats)" ] || fail "a chat window was open before the link was clicked"

# Nothing is clicked while it moves: the notices come to rest first, and
# again before each next click (a box sliding in from the screen's bottom
# passes over the resting ones). The link lies at the resting box's bottom
# right, about 17 pixels above its bottom and 22 from its right edge (the
# box is the stage's shape, WIDTHxHEIGHT+X+Y inside it); the box closes
# once its link was followed. A notice that tells of something else (a
# contact who came online, the tea house's invitation) opens its own
# window: the next one is clicked, until the chat with the scripted user
# (a window titled with her name) opens. A notice stays ten seconds: the
# road clicks on without waiting for each window to show.
peer_chat() { xdotool search --all --onlyvisible --pid "$zavi_pid" --name "小雅" >/dev/null 2>&1; }
resting() { notices_at_rest || [ -z "$notice_places" ] || peer_chat || zavi_gone; }
clicked=""
while ! peer_chat; do
  wait_for 300 resting || true
  zavi_gone && fail "zavi ended while the notices came in"
  peer_chat && break
  # Every notice followed its link: her chat is on its way.
  [ -n "$notice_places" ] || break
  notices_at_rest || fail "the slide-in notices did not come to rest: ${notice_places:-none is left}"
  [ -n "$clicked" ] || grab smoke-zavi-slide-in || true
  w=""
  for candidate in $(notices); do
    grep -qx "$candidate" <<<"$clicked" || { w=$candidate; break; }
  done
  [ -n "$w" ] || break
  clicked+="$w"$'\n'
  shape=$(notice_place "$w")
  shape=${shape##* }
  [[ "$shape" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "the notice $w has no shape: $shape"
  xdotool mousemove --window "$w" $((BASH_REMATCH[3] + BASH_REMATCH[1] - 22)) \
    $((BASH_REMATCH[4] + BASH_REMATCH[2] - 17)) click 1
  followed() { ! notices | grep -qx "$w" || zavi_gone; }
  wait_for 50 followed || fail "the resting notice $w did not follow its link when it was clicked"
done
opened() { peer_chat || zavi_gone; }
wait_for 100 opened || true
zavi_gone && fail "zavi ended after the links were clicked"
peer_chat || fail "no slide-in's link opened the chat with $peer ($(grep -c . <<<"$clicked") clicked)"
# Her greeting was read: shown in the chat, no longer new (Flag 4, not 2).
greeting="Sender like '$peer@%' and Message like '%我是小雅%'"
greeting_read() {
  { [ "$(record_count "$greeting and Flag = 4")" -gt 0 ] && [ "$(record_count "$greeting and Flag = 2")" -eq 0 ]; } || zavi_gone
}
wait_for 100 greeting_read || true
zavi_gone && fail "zavi ended after the chat opened"
greeting_read || fail "the greeting of $peer was not read when her chat opened"
sleep 1
grab smoke-zavi-slide-in-chat || true

# The main window above any chat window, for the main menu.
window=$main
xdotool windowraise "$window" 2>/dev/null || true
smoke_exit
echo "smoke: a slide-in's link opened the chat"
