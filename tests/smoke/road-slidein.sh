#!/usr/bin/env bash
# The slide-in's link in the real program:
#   road-slidein.sh BIN_DIR UI_SAMPLES_DIR
# logs in as the demo user under Xvfb (a desktop without a tray, so the
# greeting of the scripted user slides in), waits for the notice of her
# greeting and for the slide-in notices to come to rest, clicks her
# notice's link with the mouse, and checks that it opened the chat with her
# and that her greeting was read; then ends zavi from its main menu.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

smoke_start_zavi
smoke_login
main=$window

# Her greeting's notice is known by its stage's name, the box's first line
# ("小雅说:"; the notice that she came online reads "小雅 上线了。"): the
# road clicks hers and no other, however many notices came in before it and
# however slowly the road looks at them. It is clicked once it stands still
# with no other box over it (a box sliding in from the screen's bottom
# passes over the resting ones), whatever the others still do: her notice
# stays only 10 s once at rest, and on a busy machine the others may take
# longer to come in. The link lies at the
# resting box's bottom right, about 17 pixels above its bottom and 22 from
# its right edge (the box is the stage's shape, WIDTHxHEIGHT+X+Y inside
# it); the box closes once its link was followed.
peer_name=${SMOKE_PEER_NAME:-小雅}
# Windows as wide as a chat window (her chat is titled with her name) and
# narrow ones (the notices' stages) among zavi's visible windows titled $1.
titled() {
  local w width
  for w in $(xdotool search --all --onlyvisible --pid "$zavi_pid" --name "$1" 2>/dev/null); do
    width=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^WIDTH=//p')
    [ -n "$width" ] && [ "$width" "$2" 260 ] && echo "$w"
  done
  return 0
}
peer_chat() { [ -n "$(titled "$peer_name" -ge)" ]; }
# Her greeting's notice (into her_notice).
her_notice=""
greeting_notice() {
  her_notice=$(titled "^${peer_name}说" -lt | head -n 1)
  [ -n "$her_notice" ]
}
noticed() { greeting_notice || peer_chat || zavi_gone; }
wait_for 300 noticed || true
zavi_gone && fail "zavi ended before her greeting slid in"
peer_chat && fail "a chat with $peer_name opened before the link was clicked"
greeting_notice || fail "no slide-in notice told of her greeting (notices: $(notices | tr '\n' ' '))"
# A click that another box took (one passing over hers) leaves her notice
# where it was: it is clicked again once it is still and clear again.
resting() { notice_rests_alone "$her_notice" || ! greeting_notice || peer_chat || zavi_gone; }
followed() { ! grep -qx "$her_notice" <<<"$(titled "^${peer_name}说" -lt)" || peer_chat || zavi_gone; }
clicks=0
while ! peer_chat && greeting_notice; do
  [ "$clicks" -lt 5 ] || fail "five clicks on her notice's link did not open the chat with $peer"
  wait_for 300 resting || true
  zavi_gone && fail "zavi ended while the notices came in"
  peer_chat && break
  greeting_notice || break
  # Another box may have come over hers since: look again.
  notice_rests_alone "$her_notice" || continue
  [ "$clicks" -gt 0 ] || grab smoke-zavi-slide-in || true
  shape=$(notice_place "$her_notice")
  shape=${shape##* }
  [[ "$shape" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "the notice $her_notice has no shape: $shape"
  xdotool mousemove --window "$her_notice" $((BASH_REMATCH[3] + BASH_REMATCH[1] - 22)) \
    $((BASH_REMATCH[4] + BASH_REMATCH[2] - 17)) click 1
  clicks=$((clicks + 1))
  wait_for 50 followed || true
done
[ "$clicks" -gt 0 ] || fail "her greeting's notice left before it came to rest"
opened() { peer_chat || zavi_gone; }
wait_for 100 opened || true
zavi_gone && fail "zavi ended after the link was clicked"
peer_chat || fail "her notice's link did not open the chat with $peer"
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
