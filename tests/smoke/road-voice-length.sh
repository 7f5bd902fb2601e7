#!/usr/bin/env bash
# A voice message is as long as F2 was held, as a user records one:
#   road-voice-length.sh BIN_DIR UI_SAMPLES_DIR
# gives the desktop a sound server of the road's own whose microphone plays
# a tone and hands its sound over two seconds at a time (as a sound server
# may), logs in, opens the chat with 小雅 and holds F2 for three seconds,
# then for five. Each message's length (as its item shows it, from the
# length record.db keeps) is the hold and the release's grace (0.2 s),
# within 0.3 s: nothing said before the release is lost with the block
# that had not come yet.
#
# Where to click (pixels from the chat window's top left):
#   SMOKE_CHAT_INPUT_X, _Y   the chat window's input box
set -euo pipefail
. "$(dirname "$0")/lib.sh"
input_x=${SMOKE_CHAT_INPUT_X:-158}
input_y=${SMOKE_CHAT_INPUT_Y:-345}
grace_ms=200

smoke_begin "$1" "$2"
smoke_start_sound "module-sine-source source_name=microphone frequency=440"
smoke_start_zavi
smoke_login
main=$window
open_chat
click_at "$input_x" "$input_y"

own="Sender like '$user@%' and Receiver like '$peer@%' and Type=2 and SubType=3"
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
for hold in 3 5; do
  last_id=$(record_query "select coalesce(max(ID), 0) from record;") || last_id=0
  [ -n "$last_id" ] || last_id=0
  # The hold as the user makes it: from the key going down to its release
  # (the middle of each call that sends them).
  t0=$(now_ms); xdotool keydown F2; t1=$(now_ms)
  sleep "$hold"
  t2=$(now_ms); xdotool keyup F2; t3=$(now_ms)
  held=$(( (t2 + t3) / 2 - (t0 + t1) / 2 ))
  sent() { [ "$(record_count "$own and ID > $last_id and DataSize > 0")" -gt 0 ] || zavi_gone; }
  wait_for 300 sent || true
  zavi_gone && fail "zavi ended while the voice message of $hold seconds was sent"
  size=$(record_query "select DataSize from record where $own and ID > $last_id order by ID desc limit 1;")
  [ -n "$size" ] || fail "no voice message of the $hold-second hold in record.db"
  # 14 bytes a 20 ms frame, as the item shows it.
  recorded=$(( size / 14 * 20 ))
  expected=$(( held + grace_ms ))
  echo "road-voice-length: held ${held} ms, recorded ${recorded} ms (expected ${expected} ms)"
  diff=$(( recorded - expected ))
  [ "${diff#-}" -le 300 ] ||
    { grab road-voice-length || true; fail "a hold of ${held} ms was recorded as ${recorded} ms, not ${expected} ms within 300 ms"; }
done
grab road-voice-length || true

window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road-voice-length: holds of three and five seconds were recorded as long as they were held"
