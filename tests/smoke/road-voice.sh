#!/usr/bin/env bash
# A voice message sent, as a user sends one:
#   road-voice.sh BIN_DIR UI_SAMPLES_DIR
# gives the desktop a sound server of the road's own with a silent
# microphone, logs in, opens the chat with 小雅 by a second start with her
# address and holds F2 (press to talk): the recording bar counts down, the
# own voice item is stored once its upload started; F2 let go ends it. The
# development service's transfer server holds the voice message (its log
# line), and 小雅 answers with its size.
#
# Where to click (pixels from the chat window's top left):
#   SMOKE_CHAT_INPUT_X, _Y   the chat window's input box
set -euo pipefail
. "$(dirname "$0")/lib.sh"
input_x=${SMOKE_CHAT_INPUT_X:-158}
input_y=${SMOKE_CHAT_INPUT_Y:-345}

smoke_begin "$1" "$2"
smoke_start_sound "module-null-source source_name=microphone"

smoke_start_zavi
smoke_login
main=$window
open_chat

# Only this run's rows count: those after the last row record.db held
# before F2 went down (it may keep earlier runs' rows).
last_id=$(record_query "select coalesce(max(ID), 0) from record;") || last_id=0
[ -n "$last_id" ] || last_id=0
own="Sender like '$user@%' and Receiver like '$peer@%' and Type=2 and SubType=3 and ID > $last_id"
before=0
voice_answers() { record_count "Sender like '$peer@%' and Message like '%你的语音，共 $1 字节%' and ID > $last_id"; }
answers_before=0
click_at "$input_x" "$input_y"
xdotool keydown F2
started() { [ "$(record_count "$own")" -gt "$before" ] || [ -n "$(box_windows)" ] || zavi_gone; }
wait_for 200 started || true
zavi_gone && fail "zavi ended when F2 was pressed"
if [ -n "$(box_windows)" ]; then
  xdotool keyup F2
  grab road-voice-box || true
  fail "zavi showed a box on F2 (road-voice-box.png)"
fi
[ "$(record_count "$own")" -gt "$before" ] || { grab road-voice-nothing; xdotool keyup F2; fail "no voice item was stored while F2 was held"; }
grab road-voice-recording || true
# Held for a few seconds, long past the key's auto-repeat delay: the X
# server repeats it all that time.
sleep 3
xdotool keyup F2

arrived() { grep -q "voice $user arrived [1-9][0-9]* bytes" "$work/devservice.log" || zavi_gone; }
wait_for 300 arrived || true
zavi_gone && fail "zavi ended while the voice message was sent"
arrived || fail "the voice message did not reach the transfer server"
size=$(sed -n "s/.*voice $user arrived \([0-9]*\) bytes.*/\1/p" "$work/devservice.log" | tail -n 1)
answered() { [ "$(voice_answers "%")" -gt "$answers_before" ] || zavi_gone; }
wait_for 100 answered || true
[ "$(voice_answers "%")" -gt "$answers_before" ] && [ "$(voice_answers "$size")" -gt 0 ] ||
  fail "小雅 did not answer the voice message with its size"
[ "$(record_count "$own and DataSize > 0 and coalesce(Matter, '') = ''")" -gt "$before" ] ||
  fail "record.db does not keep the voice message's length"
# One hold, one message: one voice row of this run, one arrival at the
# transfer server, none of them empty.
rows=$(record_count "$own")
[ "$rows" -eq 1 ] || fail "one hold of F2 stored $rows voice messages: $(record_query "select ID, DataSize, SessionID, MessageID from record where $own;")"
arrivals=$(grep -c "voice $user arrived" "$work/devservice.log" || true)
[ "$arrivals" -eq 1 ] || fail "one hold of F2 sent $arrivals voice messages to the transfer server"
! grep -q "voice $user arrived 0 bytes" "$work/devservice.log" || fail "an empty voice message reached the transfer server"
# The recording lies in a file of its own that its record names, the
# user's alone.
own_file() {
  local name
  name=$(record_query "select coalesce(FileName, '') from record where $own order by ID desc limit 1;") || return 1
  [ -n "$name" ] && echo "$(dirname "$(record_dbs | head -n 1)")/Media/$name"
}
file=$(own_file) || fail "the voice record names no file of its own"
[ -s "$file" ] || fail "the voice record's file $file is missing or empty"
[ "$(stat -c %a "$file")" = 600 ] && [ "$(stat -c %a "$(dirname "$file")")" = 700 ] ||
  fail "the voice file or its folder is open to other users: $(stat -c '%a %n' "$file" "$(dirname "$file")")"
sleep 1
grab road-voice-answered || true

window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road-voice: a voice message of $size bytes reached the transfer server, and 小雅 told its size"
