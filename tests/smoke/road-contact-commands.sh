#!/usr/bin/env bash
# The contact tree's menu commands in the real program:
#   road-contact-commands.sh BIN_DIR UI_SAMPLES_DIR
# logs in as the demo user under Xvfb, opens the group "好友" and, from the
# menus of 周周's line and of the group's line:
#   - "查看聊天记录": the history window "聊天记录" opens;
#   - "删除组" on "好友", which is not empty: the box "你只能删除空的组..."
#     comes, and 确定 closes it with the group still there;
#   - "移动好友至" → "家人": the roster change reaches the service.
# (The blacklist's commands are the road road-blacklist.sh.) Pictures of each
# step go to UI_SAMPLES_DIR. Positions are pixels from the main window's top
# left, as the default layout puts them:
#   SMOKE_GROUP_Y      the first group line ("好友")
#   SMOKE_LINE_HEIGHT  the height of a tree line
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

group_y=${SMOKE_GROUP_Y:-130}
line_height=${SMOKE_LINE_HEIGHT:-22}

# zavi's visible window of that title, if any.
titled() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && echo "$w" && return 0
  done
  return 1
}
# The box: zavi's visible window lower than 120 pixels.
box() {
  local w h
  for w in $(xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null); do
    h=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^HEIGHT=//p')
    [ -n "$h" ] && [ "$h" -lt 120 ] && echo "$w" && return 0
  done
  return 1
}
# The main window in front, and the menu of the line at $1 (right click).
line_menu() {
  window=$main
  xdotool windowraise "$window" 2>/dev/null || true
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  click_at 90 "$1"
  sleep 0.3
  xdotool mousemove --window "$window" 90 "$1" click 3
  sleep 0.7
}

smoke_start_zavi
smoke_login
main=$window
sleep 2

# 好友 opens: 阿明, 小雅, then 周周.
xdotool windowraise "$window" 2>/dev/null || true
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_at 80 "$group_y"
sleep 0.5
zhou_y=$((group_y + 3 * line_height))

# "查看聊天记录", the contact menu's third item, 50 pixels below the pointer.
line_menu "$zhou_y"
grab smoke-zavi-commands-contact-menu || true
xdotool mousemove --window "$window" 150 $((zhou_y + 50)) click 1
history_shown() { titled "聊天记录" >/dev/null || zavi_gone; }
wait_for 100 history_shown || true
zavi_gone && fail "zavi ended opening the history"
titled "聊天记录" >/dev/null || fail "the history window did not open"
sleep 0.5
grab smoke-zavi-commands-history || true

# "删除组" on 好友, the group menu's fourth item, 70 pixels below the pointer
# (a left click would close the group: the right click alone chooses it).
window=$main
xdotool windowraise "$window" 2>/dev/null || true
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool mousemove --window "$window" 80 "$group_y" click 3
sleep 0.7
xdotool mousemove --window "$window" 140 $((group_y + 70)) click 1
box_shown() { box >/dev/null || zavi_gone; }
wait_for 50 box_shown || true
zavi_gone && fail "zavi ended deleting a group"
refusal=$(box) || fail "no box refused deleting a group that is not empty"
grab smoke-zavi-commands-delete-group || true
xdotool windowactivate --sync "$refusal" 2>/dev/null || true
xdotool key Return
box_gone() { ! box >/dev/null || zavi_gone; }
wait_for 50 box_gone || true
box >/dev/null && fail "the refusal box did not close"

# "移动好友至" (140 pixels below the pointer) → its first name "家人".
roster_sets() { grep -c "iq $user set jabber:iq:roster" "$work/devservice.log" || true; }
before=$(roster_sets)
line_menu "$zhou_y"
xdotool mousemove --window "$window" 150 $((zhou_y + 140))
sleep 0.8
grab smoke-zavi-commands-move-menu || true
xdotool mousemove --window "$window" 200 $((zhou_y + 140))
sleep 0.2
xdotool mousemove --window "$window" 280 $((zhou_y + 141)) click 1
moved() { [ "$(roster_sets)" -gt "$before" ] || zavi_gone; }
wait_for 100 moved || true
zavi_gone && fail "zavi ended moving a contact"
[ "$(roster_sets)" -gt "$before" ] || fail "the move to 家人 did not reach the service"
sleep 1
grab smoke-zavi-commands-moved || true

window=$main
xdotool windowraise "$window" 2>/dev/null || true
smoke_exit
echo "smoke: the history opened, the full group stayed, 周周 moved to 家人"
