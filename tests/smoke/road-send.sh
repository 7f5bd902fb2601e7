#!/bin/bash
# Road: sending in the real program. Logs in as the demo user, opens the chat
# with the scripted friend from the command line, types a message and sends
# it with Enter: the service gets it, record.db keeps it as an own message,
# and the friend's answer shows. Then a link of the transcript: "单击此处"
# opens the history dialog. Then a chat room from the main window's room
# tab: a message sent there reaches the room, is shown once (the room's
# echo, never stored), and closing the window leaves the room. Last, the
# chat with the friend is closed with its caption's ×: zavi lives on.
#   road-send.sh BIN_DIR UI_SAMPLES_DIR
#
# Where to click (pixels from the window's top left; negative from the far
# edge):
#   SMOKE_CHAT_INPUT_X, _Y        the chat window's input box
#   SMOKE_CHAT_SCROLL_X, _Y       a point of the transcript (the wheel scrolls it)
#   SMOKE_CHAT_HISTORY_X, _Y      the transcript's first line, "单击此处"
#   SMOKE_ROOM_TAB_X, _Y          the main window's room tab (the second)
#   SMOKE_ROOM_GROUP_X, _Y        the room list's second group ("兴趣")
#   SMOKE_ROOM_X, _Y              its first room ("闲聊茶馆")
#   SMOKE_ROOM_CLOSE_X, _Y        the room's and the chat's close button
set -euo pipefail
. "$(dirname "$0")/lib.sh"
input_x=${SMOKE_CHAT_INPUT_X:-158}
input_y=${SMOKE_CHAT_INPUT_Y:-345}
scroll_x=${SMOKE_CHAT_SCROLL_X:-170}
scroll_y=${SMOKE_CHAT_SCROLL_Y:-150}
history_x=${SMOKE_CHAT_HISTORY_X:-46}
history_y=${SMOKE_CHAT_HISTORY_Y:-76}
room_tab_x=${SMOKE_ROOM_TAB_X:-20}
room_tab_y=${SMOKE_ROOM_TAB_Y:-153}
group_x=${SMOKE_ROOM_GROUP_X:-53}
group_y=${SMOKE_ROOM_GROUP_Y:-152}
room_x=${SMOKE_ROOM_X:-125}
room_y=${SMOKE_ROOM_Y:-174}
close_x=${SMOKE_ROOM_CLOSE_X:--20}
close_y=${SMOKE_ROOM_CLOSE_Y:-10}

smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
main=$window
# Texts of this run only.
text="hello road $$ $RANDOM"
room_text="hi tea $$ $RANDOM"

# Waits for a window that was not there before; sets window.
await_window() {
  local before=$1 what=$2
  appeared() { [ -n "$(new_window "$before")" ] || zavi_gone; }
  wait_for 300 appeared || true
  zavi_gone && fail "zavi ended while $what opened"
  window=$(new_window "$before")
  [ -n "$window" ] || fail "$what did not open within 30 s"
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  sleep 1
}
logged_count() { grep -c -- "$1" "$work/devservice.log" || true; }

# ----- the chat with the friend -----
# It opens once the friend's greeting is stored: with a recent history, the
# transcript begins with the link to the whole history.
greeting="Sender like '$peer@%' and Message like '%我是小雅%'"
greeted() { [ "$(record_count "$greeting")" -gt 0 ] || zavi_gone; }
wait_for 300 greeted || true
zavi_gone && fail "zavi ended before the greeting was stored"
greeted || fail "the scripted user's greeting is not in record.db"
before=$(windows)
QT_QPA_PLATFORM=xcb "$bin/zavi" "murmora:chat?jid=$peer" >"$work/second.out" 2>&1 || true
await_window "$before" "the chat with $peer"
chat=$window
click_at "$input_x" "$input_y"
xdotool type --delay 40 "$text"
xdotool key Return
sent() { [ "$(logged_count "message $user to=$peer@mur type=chat")" -gt 0 ] || zavi_gone; }
wait_for 100 sent || fail "the message did not reach the service"
own="Sender like '$user@%' and Receiver like '$peer@%' and Message = '$text' and Flag = 1 and Type = 1"
answer="Sender like '$peer@%' and Message like '%$text%'"
kept() { [ "$(record_count "$own")" -gt 0 ] && [ "$(record_count "$answer")" -gt 0 ] || zavi_gone; }
wait_for 100 kept || true
[ "$(record_count "$own")" -eq 1 ] || fail "record.db does not keep the sent message once as the user's own"
[ "$(record_count "$answer")" -gt 0 ] || fail "the friend's answer did not arrive"
sleep 0.5
grab road-send-chat || true

# ----- a link of the transcript: the history of the friend -----
# Wheeled up to its first line (the greeting and the answer lie below it),
# then the link; again when a message that came meanwhile scrolled the
# transcript back to its end.
before=$(windows)
for _ in 1 2 3; do
  xdotool mousemove --window "$window" "$scroll_x" "$scroll_y"
  for _ in $(seq 40); do
    xdotool click 4
    sleep 0.05
  done
  sleep 0.5
  click_at "$history_x" "$history_y"
  opened() { [ -n "$(new_window "$before")" ] || zavi_gone; }
  wait_for 50 opened && break
done
await_window "$before" "the history dialog"
grab road-send-history-link || true
xdotool windowclose "$window" 2>/dev/null || xdotool key --window "$window" Escape

# ----- a chat room -----
window=$main
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowraise "$window"
sleep 0.5
click_at "$room_tab_x" "$room_tab_y"
sleep 1
click_at "$group_x" "$group_y"
sleep 1
before=$(windows)
xdotool mousemove --window "$window" "$room_x" "$room_y" click --repeat 2 --delay 80 1
await_window "$before" "the chat room"
room=$window
joined() { [ "$(logged_count "presence $user <presence to='teahouse@conference.mur/")" -gt 0 ] || zavi_gone; }
wait_for 100 joined || fail "the room was not entered"
click_at "$input_x" "$input_y"
xdotool type --delay 40 "$room_text"
xdotool key Return
said() { [ "$(logged_count "message $user to=teahouse@conference.mur type=groupchat")" -gt 0 ] || zavi_gone; }
wait_for 100 said || fail "the room message did not reach the service"
sleep 2
grab road-send-room || true
[ "$(record_count "Message like '%$room_text%'")" -eq 0 ] || fail "a room message was stored"
click_at "$close_x" "$close_y"
left() { [ "$(logged_count "teahouse@conference.mur/.*type='unavailable'")" -gt 0 ] || zavi_gone; }
wait_for 100 left || fail "closing the room window did not leave the room"

# ----- the chat with the friend closed with its caption's ×: it goes, zavi stays -----
window=$chat
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowraise "$window"
sleep 0.5
click_at "$close_x" "$close_y"
closed() { ! windows | grep -x "$chat" >/dev/null || zavi_gone; }
wait_for 100 closed || fail "the chat window did not close with its ×"
sleep 0.5
zavi_gone && fail "zavi ended when the chat window was closed with its ×"

window=$main
smoke_exit
echo "road send: a message to $peer was sent, kept and answered; the history link opened the history; a room message went out and the room was left; the chat closed with its ×"
