#!/usr/bin/env bash
# A number that does not exist, searched in the real program:
#   road-search-unknown.sh BIN_DIR UI_SAMPLES_DIR
# logs in as the demo user, opens "查找" with the panel's "添加" button,
# picks "精确查找", types a number the development service does not know
# and clicks "查找": the box "你查找的用户不存在" comes, and Return closes
# it. Then the chat with the scripted friend opens and a click on its
# header asks for her card: the card shows (it is not taken as the answer
# of the search that failed). The user logs off from the main menu ("注销")
# and logs in again: the new session sends its available presence, with
# the stored nickname. Ends zavi from its main menu.
#
# Where to click:
#   SMOKE_ADD_X, _Y            the panel's "添加" button in the main window
#   SMOKE_CHAT_HEADER_X, _Y    the chat window's header (the friend's name)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
unknown=${SMOKE_UNKNOWN_USER:-987654}
header_x=${SMOKE_CHAT_HEADER_X:-120}
header_y=${SMOKE_CHAT_HEADER_Y:-50}

smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
sleep 2
find_window || fail "no main window"
main=$window

# "添加" opens "查找" (template 203: 310 by 215 units, its caption above
# them): the radio button "精确查找" at 124,38, then the number at 170,86;
# Return searches.
click_at "${SMOKE_ADD_X:--80}" "${SMOKE_ADD_Y:--14}"
wait_for 100 named_window "查找" || fail "the panel's 添加 button opened no search dialog"
click_dlu 128 49 310 215
sleep 0.5
click_dlu 220 95 310 215
xdotool type --delay 40 "$unknown"
grab road-search-unknown-number || true
xdotool key Return
told() { [ -n "$(box_windows)" ] || zavi_gone; }
wait_for 150 told || true
zavi_gone && fail "zavi ended after the search"
box=$(box_windows | head -n 1)
[ -n "$box" ] || fail "no box told that the number does not exist"
grab road-search-unknown-box || true
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
closed() { [ -z "$(box_windows)" ] || zavi_gone; }
wait_for 50 closed || fail "the box did not close"
# The results stay empty; "取消" closes them (template 163: 310 by 215
# units, the button at 256,192).
named_window "查找结果" || fail "no search results"
grab road-search-unknown-results || true
click_dlu 275 199 310 215
gone_results() { ! named_window "查找结果" || zavi_gone; }
wait_for 50 gone_results || fail "取消 did not close the results"

# The friend's card, asked from the chat's header.
open_chat
click_at "$header_x" "$header_y"
card_shown() { [ -n "$(windows_by WIDTH -eq 240)" ] || zavi_gone; }
wait_for 100 card_shown || true
zavi_gone && fail "zavi ended when the card was asked for"
[ -n "$(windows_by WIDTH -eq 240)" ] || fail "the friend's card did not show"
grab road-search-unknown-card || true

# Log off (the main menu's "注销", two items, 40 pixels, above "退出"; the
# chat closes with the session) and on again.
presences() { grep -c " presence $user " "$work/devservice.log" || true; }
before=$(presences)
window=$main
xdotool windowactivate --sync "$main" 2>/dev/null || true
open_main_menu
grab road-search-unknown-menu || true
click_at "$exit_x" $((exit_y - 40))
wait_for 100 logged "logout $user" || true
grep -q "logout $user" "$work/devservice.log" || fail "注销 did not end the session"
sleep 1
find_window || fail "no login page after 注销"
main=$window
smoke_login
available() { [ "$(presences)" -gt "$before" ] || zavi_gone; }
wait_for 100 available || fail "the new session sent no presence"
nickname=$(sed -n "s/.* presence $user .*<NICKNAME>\([^<]*\)<\/NICKNAME>.*/\1/p" "$work/devservice.log" | tail -n 1)
[ -n "$nickname" ] || fail "the new session's presence carries no nickname"
grep " presence $user " "$work/devservice.log" | tail -n 1 | grep -v "type=" >/dev/null ||
  fail "the new session's presence is not an available one"

window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road search unknown: the unknown number was told, the friend's card shows, the next login is available as $nickname"
