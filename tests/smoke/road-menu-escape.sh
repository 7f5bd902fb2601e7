#!/usr/bin/env bash
# A right-click menu closed with Escape, in the real program:
#   road-menu-escape.sh BIN_DIR UI_SAMPLES_DIR
# logs in, opens the rooms tab, enters 闲聊茶馆 with a double-click, opens
# the context menu of a member of its member list and of its input box, and
# closes each with Escape. The menu goes; the room window and zavi stay.
# Ends zavi from its main menu (status 0, nothing left behind).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

# Pixels from the main window's top left: the rooms tab, the group 兴趣
# and, once it is open, its room 闲聊茶馆.
rooms_tab_x=${SMOKE_ROOMS_TAB_X:-20}
rooms_tab_y=${SMOKE_ROOMS_TAB_Y:-153}
group_x=${SMOKE_ROOM_GROUP_X:-80}
group_y=${SMOKE_ROOM_GROUP_Y:-152}
room_x=${SMOKE_ROOM_X:-110}
room_y=${SMOKE_ROOM_Y:-174}
# Pixels from the room window's top left: a member of the member list (the
# third, 小李) and the input box.
member_x=${SMOKE_MEMBER_X:-363}
member_y=${SMOKE_MEMBER_Y:-116}
input_x=${SMOKE_ROOM_INPUT_X:-135}
input_y=${SMOKE_ROOM_INPUT_Y:-345}

smoke_start_zavi
smoke_login
sleep 2
find_window || fail "no main window after the login"
main=$window
xdotool windowactivate --sync "$main" 2>/dev/null || true
click_at "$rooms_tab_x" "$rooms_tab_y"
sleep 1
click_at "$group_x" "$group_y"
sleep 1
xdotool mousemove --window "$main" "$room_x" "$room_y" click --repeat 2 --delay 80 1

room_window() {
  room=""
  local w
  for w in $(xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "闲聊茶馆" ] && room=$w
  done
  [ -n "$room" ] || zavi_gone
}
wait_for 150 room_window
zavi_gone && fail "zavi ended while entering the room"
[ -n "$room" ] || fail "the room window 闲聊茶馆 did not open"
sleep 1

menu_then_escape() {  # X Y NAME
  xdotool windowactivate --sync "$room" 2>/dev/null || true
  xdotool mousemove --window "$room" "$1" "$2" click 3
  sleep 1
  grab "smoke-menu-escape-$3-open" || true
  xdotool key Escape
  sleep 1.5
  zavi_gone && fail "zavi ended when Escape closed the $3 menu"
  room_window
  [ -n "$room" ] || fail "the room window closed with the $3 menu"
  grab "smoke-menu-escape-$3-closed" || true
}
menu_then_escape "$member_x" "$member_y" member
menu_then_escape "$input_x" "$input_y" input

smoke_exit
echo "smoke: Escape closed the member's and the input box's menus; zavi and the room window lived on"
