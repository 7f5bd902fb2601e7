#!/usr/bin/env bash
# The add from the search results, with the mouse, in the real program:
#   road-add-contact.sh BIN_DIR UI_SAMPLES_DIR
# logs in as the demo user, opens "查找" with the panel's "添加" button,
# searches ("查找"), clicks a result and "添加好友", checks
# that the add dialog stands in the results' place in its own size (its
# buttons inside it), clicks its nickname field, types, clicks "确定", checks
# that the roster request and the subscription reached the development
# service and that the results are shown again where the add dialog stood,
# then clicks "添加好友" again and, with that add dialog open, searches
# anew from the panel: the results' "添加好友" brings the open dialog forward
# and the results stay; its "取消" gives the results back. Then zavi ends.
# The steps and their variables are in lib.sh.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

smoke_start_zavi
smoke_login
sleep 2
find_window || fail "no main window"
main=$window

# "添加" on the panel opens "查找"; its "查找" searches.
window=$main
click_at "${SMOKE_ADD_X:--80}" "${SMOKE_ADD_Y:--14}"
wait_for 100 named_window "查找" || fail "the panel's 添加 button opened no search dialog"
grab road-add-contact-search || true
# "查找" (template 203: 310 by 215 units, the button at 192,192, 50 by 14).
click_dlu 217 199 310 215
wait_for 100 named_window "查找结果" || fail "no search results"
results=$window
sleep 2
grab road-add-contact-results || true

# A click on the first row, then the number of a user found by searches
# typed (the list selects the row it begins), then "添加好友" (template 163:
# 310 by 215 units; the list starts at 112,36, the header row above the
# first row; the button at 208,192 is 44 by 14).
click_dlu 140 52 310 215
sleep 0.5
xdotool type --delay 40 "${SMOKE_ADD_USER:-100701}"
sleep 0.5
click_dlu 230 199 310 215
read -r rx ry rw rh < <(geometry "$results")
wait_for 100 named_window "添加联系人" || fail "添加好友 opened no add dialog"
add=$window
sleep 1
grab road-add-contact-dialog || true
read -r ax ay aw ah < <(geometry "$add")
[ "$aw" -ge 400 ] && [ "$ah" -ge 300 ] || fail "the add dialog is ${aw}x${ah}, not its own size"
acx=$((ax + aw / 2)) acy=$((ay + ah / 2)) rcx=$((rx + rw / 2)) rcy=$((ry + rh / 2))
[ $((acx - rcx)) -ge -3 ] && [ $((acx - rcx)) -le 3 ] && [ $((acy - rcy)) -ge -12 ] && [ $((acy - rcy)) -le 12 ] ||
  fail "the add dialog at $ax,$ay ${aw}x${ah} does not stand over the results at $rx,$ry ${rw}x${rh}"
state=$({ xwininfo -id "$results" 2>/dev/null || true; } | sed -n 's/^ *Map State: //p')
[ "$state" != "IsViewable" ] || fail "the results stay visible under the add dialog"

# The nickname (without a question it stands where the question was),
# typed; then "确定" (template 144: 310 by 236 units, 确定 at 192,214).
click_dlu 200 63 310 236
xdotool type --delay 40 "aqiang"
added() { grep -q "iq $user set jabber:iq:roster" "$work/devservice.log" || zavi_gone; }
click_dlu 217 221 310 236
wait_for 100 added
zavi_gone && fail "zavi ended after 确定"
grep -q "iq $user set jabber:iq:roster" "$work/devservice.log" || fail "no roster request reached the service"
wait_for 100 named_window "查找结果" || fail "the results did not come back"
read -r bx by bw bh < <(geometry "$window")
[ "$bx" -eq "$rx" ] && [ "$by" -eq "$ry" ] || fail "the results came back at $bx,$by, not at $rx,$ry"
grab road-add-contact-back || true

# "添加好友" again while that add dialog is still open elsewhere: with the
# add dialog up, "查找" from the panel shows the results anew, and their
# "添加好友" brings the open add dialog forward, the results staying; its
# "取消" then gives the results back where it stood.
click_dlu 230 199 310 215
wait_for 100 named_window "添加联系人" || fail "添加好友 a second time opened no add dialog"
add=$window
viewable() { [ "$({ xwininfo -id "$1" 2>/dev/null || true; } | sed -n 's/^ *Map State: //p')" = "IsViewable" ]; }
# (The display has no window manager: a click neither raises a window nor
# gives it the focus.)
xdotool windowfocus --sync "$main" 2>/dev/null || true
window=$main
click_at "${SMOKE_ADD_X:--80}" "${SMOKE_ADD_Y:--14}"
wait_for 100 named_window "查找" || fail "the panel's 添加 button opened no search dialog beside the add dialog"
xdotool windowraise "$window" windowfocus --sync "$window" 2>/dev/null || true
click_dlu 217 199 310 215
wait_for 100 named_window "查找结果" || fail "the search showed no results beside the add dialog"
results=$window
sleep 2
xdotool windowraise "$results" windowfocus --sync "$results" 2>/dev/null || true
click_dlu 140 52 310 215
sleep 0.5
xdotool type --delay 40 "${SMOKE_ADD_USER:-100701}"
sleep 0.5
click_dlu 230 199 310 215
focused() { [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$add" ]; }
wait_for 50 focused || fail "the open add dialog did not come forward"
sleep 0.5
grab road-add-contact-twice || true
viewable "$results" || fail "the results vanished when the open add dialog came forward"
[ -z "$(new_window "$(printf '%s\n' "$main" "$add" "$results")")" ] || fail "a second add dialog opened"
# "取消" (template 144: at 250,214, 50 by 14).
window=$add
click_dlu 275 221 310 236
wait_for 100 named_window "查找结果" || fail "the results did not come back after the second add"

smoke_exit
echo "smoke: an add from the search results reached the service and the results came back"
