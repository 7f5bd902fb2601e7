#!/usr/bin/env bash
# An accepted friend request to its end, in the real program:
#   road-friend-request.sh BIN_DIR UI_SAMPLES_DIR
# The development service has 100960 ask the demo user to be a friend at
# each login. The road logs in, opens the pending conversations with the
# hot key Alt+Z, oldest first, until the request's window is open, clicks
# its "同意", and in "添加联系人" types a new group into the group box, a
# greeting into "附加信息", leaves that box with Tab and presses the focused
# "确定" with the space bar (Tab moves the focus; a tab typed into the box
# would leave the dialog open and go out inside the request). Then it checks
# the end as the user sees it: the service got the answer "subscribed", the
# roster request and the request back with the greeting as typed; the one
# who asked takes it back; the program says so (the notice "100960
# 允许你查看他的状态" stored for the user and slid in) and keeps the new
# contact in its group in roster.db; pictures of the display show the group
# opened with the contact in it. Then ends zavi from its main menu.
#
# Where to click (pixels from the request window's top left):
#   SMOKE_ACCEPT_X, _Y     the link "同意" of the request, the first item
# and in the main window:
#   SMOKE_GROUP_X, _Y      the new group's row (the demo's groups 好友 家人
#                          朋友 同事 come before it, 其他 after it)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
requester=${SMOKE_REQUESTER:-100960}
accept_x=${SMOKE_ACCEPT_X:-34}
accept_y=${SMOKE_ACCEPT_Y:-132}
group_x=${SMOKE_GROUP_X:-78}
group_y=${SMOKE_GROUP_Y:-218}
group="同学"
greeting="wo shi ni de tong xue"
smoke_begin "$1" "$2"

# The road's data folder is new: what waits from the requester is this
# login's request alone, the one item of its window.
requester_rows="Sender like '$requester@%'"
request="$requester_rows and Type = 5 and SubType = 6 and Flag = 2"
allowed="$requester_rows and Type = 5 and SubType = 7 and Message = '$requester 允许你查看他的状态'"
allowed_before=$(record_count "$allowed")

# roster.db, deciphered (its layout is in xmpp/RosterCache.h: a 12-byte
# header, then AES-128-ECB with the zero-filled key text rosterDbKey of the
# service configuration, which the development service leaves at its
# default).
roster_key=$(sed -n 's/^[[:space:]]*rosterDbKey[[:space:]]*=[[:space:]]*"\(.*\)"[[:space:]]*$/\1/p' "$MURMORA_CONF" | tail -n 1)
roster_key=${roster_key:-plumes  ink}
roster_key_hex=$(printf '%s' "$roster_key" | od -An -tx1 | tr -d ' \n')
while [ ${#roster_key_hex} -lt 32 ]; do roster_key_hex+=0; done
roster_key_hex=${roster_key_hex:0:32}
roster_text() {
  local file snap
  file=$(record_dbs)
  file=${file%%$'\n'*}
  file=$(dirname "${file:-$bin/$user/record.db}")/roster.db
  [ -f "$file" ] || return 0
  snap=$(mktemp "$work/roster.XXXXXX")
  cp "$file" "$snap" 2>/dev/null || true
  tail -c +13 "$snap" | openssl enc -d -aes-128-ecb -K "$roster_key_hex" -nopad 2>/dev/null | tr -d '\0' || true
  rm -f "$snap"
}
roster_item() { roster_text | grep -o "<item jid='$requester@mur'[^>]*>" || true; }
command -v openssl >/dev/null || fail "openssl is missing (scripts/install-deps.sh installs it)"

smoke_start_zavi
smoke_login
find_window || fail "no main window after the login"
main=$window

# The service's roster has no such contact: once the login's roster is in,
# the program has none either.
not_yet_contact() { [ -z "$(roster_item)" ] || zavi_gone; }
wait_for 300 not_yet_contact || true
zavi_gone && fail "zavi ended after the login"
[ -z "$(roster_item)" ] || fail "$requester is a contact before the request was answered: $(roster_item)"

requested() { [ "$(record_count "$request")" -gt 0 ] || zavi_gone; }
wait_for 300 requested || true
zavi_gone && fail "zavi ended before the friend request arrived"
requested || fail "the friend request of $requester is not in record.db"

# Alt+Z opens the oldest pending conversation; other conversations of the
# login come before the request. A press that opens nothing new (a
# conversation whose window is open already) waits its bound and the next
# press follows, for at most twenty presses (the login leaves fewer
# conversations waiting), however slowly the windows open.
request_window() { named_window "$requester" || zavi_gone; }
# zavi's visible windows wider than a slide-in notice, one a line.
wide_windows() { windows_by WIDTH -ge 260 | sort; }
opened() { [ "$(wide_windows)" != "$before" ] || request_window; }
presses=0
while ! request_window; do
  [ "$presses" -lt 20 ] || fail "$presses presses of Alt+Z did not open the request of $requester"
  before=$(wide_windows)
  xdotool key --clearmodifiers alt+z
  presses=$((presses + 1))
  wait_for 100 opened || true
done
zavi_gone && fail "zavi ended while the pending conversations opened"
request_win=$window
# Apart from the windows opened before it, where nothing covers it.
xdotool windowmove "$request_win" 40 40
xdotool windowraise "$request_win"
moved() { [[ "$(geometry "$request_win")" == "40 40 "* ]]; }
wait_for 50 moved || true
sleep 1
grab road-friend-request-window || true

# "同意": the answer goes out, and the add dialog opens (modal: a second
# click at the link, when the first came before the text was laid out,
# does nothing once it is open).
add_dialog() { named_window "添加联系人" || zavi_gone; }
for _ in 1 2 3 4 5; do
  window=$request_win
  click_at "$accept_x" "$accept_y"
  if wait_for 50 add_dialog; then break; fi
done
zavi_gone && fail "zavi ended after 同意"
add_dialog || fail "同意 opened no 添加联系人 dialog"
answered() { grep -q "presence $user <presence type='subscribed' to='$requester@mur" "$work/devservice.log" || zavi_gone; }
wait_for 100 answered || true
answered || fail "同意 did not answer $requester with subscribed"
sleep 1

# The group box (template 144: 310 by 236 units; without a question the
# rows below it move up: the group box at 101, 附加信息 at 138), the new
# group pasted (it is Chinese); then the greeting typed, Tab, and the space
# bar.
click_dlu 190 101 310 236
xdotool key --clearmodifiers ctrl+a
paste_text "$group"
click_dlu 200 138 310 236
xdotool type --delay 40 "$greeting"
xdotool key --clearmodifiers Tab
sleep 0.5
grab road-friend-request-add || true
xdotool key --clearmodifiers space
add_gone() { ! named_window "添加联系人" || zavi_gone; }
wait_for 100 add_gone || true
zavi_gone && fail "zavi ended after 确定"
add_gone || fail "Tab in 附加信息 did not move the focus to 确定: the space bar left the add dialog open"

# The service: the roster request, the request back with the greeting as
# typed (no tab character), taken back by the one who asked.
asked_back() { grep -q "accepted by $requester" "$work/devservice.log" || zavi_gone; }
wait_for 100 asked_back || true
asked_back || fail "no request went back to $requester"
grep -q "iq $user set jabber:iq:roster" "$work/devservice.log" || fail "no roster request reached the service"
sent=$(grep -m 1 -o "<presence type='subscribe' to='$requester@mur'>.*" "$work/devservice.log" || true)
[ -n "$sent" ] || fail "no subscribe presence to $requester in the service's log"
case "$sent" in
  *"<status>$greeting</status>"*) ;;
  *) fail "the request went out as $sent, not with the greeting typed" ;;
esac

# The program says so: the notice is stored for the user (and slides in).
said() { [ "$(record_count "$allowed")" -gt "$allowed_before" ] || zavi_gone; }
wait_for 300 said || true
zavi_gone && fail "zavi ended after the request was taken back"
said || fail "nothing was said when $requester took the request back"

# The contact in its group: roster.db holds it there.
in_group() { [[ "$(roster_item)" == *"group='$group'"* ]] || zavi_gone; }
wait_for 300 in_group || true
zavi_gone && fail "zavi ended before the contact was kept"
in_group || fail "$requester is not kept in the group $group: $(roster_item)"

# The main window forward, the new group opened by a click on its row.
window=$main
xdotool windowraise "$main"
sleep 0.5
grab road-friend-request-group || true
click_at "$group_x" "$group_y"
sleep 1
grab road-friend-request-contact || true

smoke_exit
# At log-off the roster reaches roster.db as it ends: the contact in its
# group, each seeing the other.
item=$(roster_item)
case "$item" in
  *"group='$group'"*"subscribe='both'"*) ;;
  *) fail "after the log-off roster.db holds $requester as ${item:-nothing}, not in $group with both subscriptions" ;;
esac
echo "smoke: the friend request of $requester ended with the contact in $group and a notice"
