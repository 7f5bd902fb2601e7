#!/usr/bin/env bash
# A text sent while the server has gone silent is told as not confirmed, in
# the real program:
#   road-silent-server.sh BIN_DIR UI_SAMPLES_DIR
# logs in, opens the chat with the scripted friend and sends a text, which
# she answers. The development service then stops without closing anything
# (SIGSTOP: the connection stays up, nothing answers), and a second text is
# sent. zavi's keep-alive finds the server silent: it says the connection
# is lost, and record.db keeps the second text as sent but not confirmed
# (the reason in its Matter), the first as sent. The service is started
# again, the user logs in and opens the chat: the second text waits in the
# input box, the recent history says it is not confirmed, and Enter sends
# it. Ends zavi from its main menu.
#
# Where to click (pixels from the chat window's top left):
#   SMOKE_CHAT_INPUT_X, _Y   the chat window's input box
set -euo pipefail
. "$(dirname "$0")/lib.sh"
input_x=${SMOKE_CHAT_INPUT_X:-158}
input_y=${SMOKE_CHAT_INPUT_Y:-345}

smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
main=$window
answered="answered $$ $RANDOM"
swallowed="swallowed $$ $RANDOM"

send_text() {
  click_at "$input_x" "$input_y"
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 40 "$1"
  xdotool key Return
}
# An own text: its words, and whether it is confirmed (Matter empty) or not.
own() {
  local matter="Matter = ''"
  [ "$2" = unconfirmed ] && matter="Matter <> ''"
  echo "Sender like '$user@%' and Receiver like '$peer@%' and Message = '$1' and Type = 1 and FromType = 2 and $matter"
}

open_chat
send_text "$answered"
# The friend answers it, quoting it: the server has said something since.
answer="Receiver like '$user@%' and Sender like '$peer@%' and Type = 1 and Message like '%$answered%'"
answered_now() { [ "$(record_count "$answer")" -gt 0 ] || zavi_gone; }
wait_for 300 answered_now || fail "the friend did not answer the first text"

# The server goes silent, its connection open; the second text goes out.
kill -STOP "$service_pid"
sleep 1
send_text "$swallowed"
sleep 1
grab road-silent-sent || true
# The keep-alive gives up within two of its periods (45 s each).
lost() { [ -z "$(chats)" ] && [ -n "$(box_windows)" ] || zavi_gone; }
wait_for 1500 lost || true
# The stopped service goes for good (what it holds of the old connection
# goes with it).
kill -KILL "$service_pid" 2>/dev/null || true
wait "$service_pid" 2>/dev/null || true
zavi_gone && fail "zavi ended when the server went silent"
[ -n "$(box_windows)" ] || fail "zavi did not tell that the connection is lost"
grab road-silent-lost || true
[ "$(record_count "$(own "$answered" confirmed)")" -eq 1 ] || fail "the answered text is not kept as sent"
[ "$(record_count "$(own "$swallowed" unconfirmed)")" -eq 1 ] ||
  fail "the text sent to the silent server is not kept as not confirmed"
close_boxes
sleep 1

# The service again.
smoke_start_service
find_window || fail "no login page after the lost connection"
main=$window
smoke_login
open_chat
grab road-silent-back || true
# The text waits in the input box: Enter sends it.
click_at "$input_x" "$input_y"
xdotool key --clearmodifiers ctrl+End Return
sent_again() { [ "$(record_count "$(own "$swallowed" confirmed)")" -gt 0 ] || zavi_gone; }
wait_for 100 sent_again || true
[ "$(record_count "$(own "$swallowed" confirmed)")" -eq 1 ] ||
  fail "the text not confirmed was not back in the input box"

window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road silent server: the text the silent server never answered was told as not confirmed and sent again"
