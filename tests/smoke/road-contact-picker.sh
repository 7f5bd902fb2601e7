#!/usr/bin/env bash
# The contact picker of a page action in the real program:
#   road-contact-picker.sh BIN_DIR UI_SAMPLES_DIR
# logs in as the demo user, opens the community tab, follows "附近的朋友"
# and its "推荐给好友", which opens "选择好友" with the roster's groups;
# opens the groups (the contacts drawn with their faces), ticks 小雅, clicks
# "确定", and checks that the recommendation went to 小雅 through the
# development service and that a box said so; then ends zavi. The steps and their variables are in
# lib.sh.
#
# Where to click (pixels from the window's top left):
#   SMOKE_COMMUNITY_TAB_X, _Y   the community tab of the main window
#   SMOKE_PEOPLE_X, _Y          the home page's "附近的朋友" link
#   SMOKE_RECOMMEND_X, _Y       that page's "推荐给好友" link
#   SMOKE_PICKER_GROUP_X        the picker's group lines (at 46, 68, 90, 112
#                               and 134 while they are closed)
#   SMOKE_PICKER_PEER_X, _Y     小雅, the second line of the first group
#                               once the groups are open
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login

served() { grep -q "page $1 200" "$work/devservice.log" || zavi_gone; }
wait_for 100 served community/home
find_window || fail "no main window"
main=$window
# (The display has no window manager: a click neither raises a window nor
# gives it the focus.)
xdotool windowfocus --sync "$main" 2>/dev/null || true
click_at "${SMOKE_COMMUNITY_TAB_X:-20}" "${SMOKE_COMMUNITY_TAB_Y:-194}"
sleep 1
click_at "${SMOKE_PEOPLE_X:-70}" "${SMOKE_PEOPLE_Y:-238}"
wait_for 100 served community/people
zavi_gone && fail "zavi ended on the way to the page"
grep -q "page community/people 200" "$work/devservice.log" || fail "the page with the recommendation was not served"
sleep 1
click_at "${SMOKE_RECOMMEND_X:-73}" "${SMOKE_RECOMMEND_Y:-162}"
wait_for 100 named_window "选择好友" || fail "推荐给好友 opened no contact picker"
picker=$window
xdotool windowraise "$picker" windowfocus --sync "$picker" 2>/dev/null || true
sleep 0.5
# The groups opened from the last up, so that the lines above stay put.
for y in 134 112 90 68 46; do
  click_at "${SMOKE_PICKER_GROUP_X:-42}" "$y"
  sleep 0.3
done
click_at "${SMOKE_PICKER_PEER_X:-62}" "${SMOKE_PICKER_PEER_Y:-90}"
sleep 0.5
grab road-contact-picker || true
# "确定" (template 217: 145 by 242 units, the button at 59,222, 38 by 14).
sent() { grep -q "message $user to=$peer@mur" "$work/devservice.log" || zavi_gone; }
click_dlu 78 229 145 242
wait_for 100 sent
zavi_gone && fail "zavi ended after 确定"
grep -q "message $user to=$peer@mur" "$work/devservice.log" || fail "the recommendation did not go to $peer"
# The page action tells that the message went out; its box is answered.
has_box() { [ -n "$(box_windows)" ] || zavi_gone; }
wait_for 100 has_box
box=$(box_windows | head -n 1)
[ -n "$box" ] || fail "no box told that the recommendation went out"
sleep 0.5
grab road-contact-picker-sent || true
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return 2>/dev/null || true
no_box() { [ -z "$(box_windows)" ]; }
wait_for 50 no_box || fail "the box did not close"
xdotool windowfocus --sync "$main" 2>/dev/null || true

smoke_exit
echo "smoke: the picker of a page action listed the roster with faces and its choice got the recommendation"
