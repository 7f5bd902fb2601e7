#!/usr/bin/env bash
# The blacklist, out and back, in the real program:
#   road-blacklist.sh BIN_DIR UI_SAMPLES_DIR
# logs in as the demo user under Xvfb, opens the group "好友", right-clicks
# 周周 and chooses "移动至黑名单" (the last item of the contact menu), confirms, and checks that the request reached the
# service (周周 stays in his group); then opens the blacklist pane, right-clicks 周周's line there and
# chooses "从黑名单中删除", and checks that the request reached the service.
# Pictures of both steps go to UI_SAMPLES_DIR. Positions are pixels from the
# main window's top left, as the default layout puts them:
#   SMOKE_GROUP_Y      the first group line ("好友")
#   SMOKE_LINE_HEIGHT  the height of a tree line
#   SMOKE_BLACKLIST_Y  the blacklist pane's title strip (the contacts pane
#                      open)
#   SMOKE_BLACKLIST_LINE_Y  周周's line in the open blacklist pane
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

group_y=${SMOKE_GROUP_Y:-130}
line_height=${SMOKE_LINE_HEIGHT:-22}
blacklist_y=${SMOKE_BLACKLIST_Y:-425}

# The question box (a window of zavi lower than 150 pixels): its "是" lies
# left of its centre, 25 pixels above its bottom.
answer_yes() {
  local w width height
  for w in $(xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null); do
    read -r width height < <(xdotool getwindowgeometry --shell "$w" 2>/dev/null |
      awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w, h}')
    [ -n "$height" ] && [ "$height" -lt 150 ] || continue
    xdotool mousemove --window "$w" $((width / 2 - 44)) $((height - 25)) click 1
    return 0
  done
  return 1
}

requests() { grep -c "iq $user set jabber:iq:black" "$work/devservice.log" || true; }

smoke_start_zavi
smoke_login
main=$window
sleep 2

# 好友 opens: 小雅 and 阿明 are online, 周周 follows them. The main window
# comes above any window a message may have opened.
xdotool windowraise "$window" 2>/dev/null || true
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_at 80 "$group_y"
sleep 0.5
zhou_y=$((group_y + 3 * line_height))
click_at 90 "$zhou_y"
sleep 0.3
xdotool mousemove --window "$window" 90 "$zhou_y" click 3
sleep 0.7
grab smoke-zavi-contact-menu || true
# The contact menu opens at the pointer; its last item "移动至黑名单" lies
# 210 pixels below it.
xdotool mousemove --window "$window" 150 $((zhou_y + 210)) click 1
sleep 0.7
grab smoke-zavi-blacklist-question || true
before=$(requests)
wait_for 30 answer_yes || fail "no question before blacklisting"
blacklisted() { [ "$(requests)" -gt "$before" ] || zavi_gone; }
wait_for 100 blacklisted || true
zavi_gone && fail "zavi ended while blacklisting"
[ "$(requests)" -gt "$before" ] || fail "周周 was not blacklisted"
sleep 1
grab smoke-zavi-blacklisted || true

# Back: the blacklist pane, 周周's line (after 100666), its menu's third item
# "从黑名单中删除".
before=$(requests)
window=$main
xdotool windowraise "$window" 2>/dev/null || true
click_at 80 "$blacklist_y"
sleep 0.7
grab smoke-zavi-blacklist-pane || true
# The pane opens under the three captions: 100666 first, then 周周.
line_y=${SMOKE_BLACKLIST_LINE_Y:-203}
click_at 60 "$line_y"
sleep 0.3
xdotool mousemove --window "$window" 60 "$line_y" click 3
sleep 0.7
grab smoke-zavi-blacklist-menu || true
# The blacklist menu's third item "从黑名单中删除", 50 pixels below the
# pointer.
xdotool mousemove --window "$window" 120 $((line_y + 50)) click 1
removed() { [ "$(requests)" -gt "$before" ] || zavi_gone; }
wait_for 100 removed || true
zavi_gone && fail "zavi ended while taking 周周 off the blacklist"
[ "$(requests)" -gt "$before" ] || fail "the removal from the blacklist did not reach the service"
sleep 1
grab smoke-zavi-unblacklisted || true

# The main window above any chat window, for the main menu.
window=$main
xdotool windowraise "$window" 2>/dev/null || true
smoke_exit
echo "smoke: 周周 went onto the blacklist and off it again"
