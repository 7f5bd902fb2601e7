#!/usr/bin/env bash
# A voice message is as long as F2 was held, as a user records one:
#   road-voice-length.sh BIN_DIR UI_SAMPLES_DIR
# gives the desktop a sound server of the road's own whose microphone plays
# a tone and hands its sound over two seconds at a time (as a sound server
# may), logs in, opens the chat with 小雅 and holds F2 for three seconds,
# then for five. Each message's length (as its item shows it, from the
# length record.db keeps) is the hold and the release's grace (0.2 s),
# within 0.3 s: nothing said before the release is lost with the block
# that had not come yet. Then a hold of one second and, at once, one of
# two (the first's last block still to come as the second begins): two
# messages, each as long as its own hold.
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
ZAVI_TRACE_STARTUP=1 smoke_start_zavi
smoke_login
main=$window
open_chat
click_at "$input_x" "$input_y"

own="Sender like '$user@%' and Receiver like '$peer@%' and Type=2 and SubType=3"
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
last_id() {
  local id
  id=$(record_query "select coalesce(max(ID), 0) from record;") || id=0
  echo "${id:-0}"
}
# hold SECONDS: F2 held that long, as the user makes it; prints the hold
# from the key going down to its release (the middle of each call that
# sends them), in milliseconds.
hold() {
  local t0 t1 t2 t3
  t0=$(now_ms); xdotool keydown F2; t1=$(now_ms)
  sleep "$1"
  t2=$(now_ms); xdotool keyup F2; t3=$(now_ms)
  echo $(( (t2 + t3) / 2 - (t0 + t1) / 2 ))
}
# check_lengths AFTER_ID HELD_MS...: the own voice messages above AFTER_ID,
# in order, are as long as those holds and the release's grace.
check_lengths() {
  local after=$1; shift
  local count=$#
  sent() { [ "$(record_count "$own and ID > $after and DataSize > 0")" -ge "$count" ] || zavi_gone; }
  wait_for 300 sent || true
  zavi_gone && fail "zavi ended while the voice messages of holds of $* ms were sent"
  local sizes
  mapfile -t sizes < <(record_query "select DataSize from record where $own and ID > $after order by ID;")
  [ "${#sizes[@]}" -eq "$count" ] ||
    { grab road-voice-length || true; fail "holds of $* ms gave ${#sizes[@]} voice messages in record.db (sizes: ${sizes[*]:-none})"; }
  local i=0 held recorded expected diff
  for held in "$@"; do
    # 14 bytes a 20 ms frame, as the item shows it.
    recorded=$(( ${sizes[$i]:-0} / 14 * 20 ))
    expected=$(( held + grace_ms ))
    echo "road-voice-length: held ${held} ms, recorded ${recorded} ms (expected ${expected} ms)"
    diff=$(( recorded - expected ))
    [ "${diff#-}" -le 300 ] ||
      { grab road-voice-length || true; fail "a hold of ${held} ms was recorded as ${recorded} ms, not ${expected} ms within 300 ms"; }
    i=$(( i + 1 ))
  done
}

for seconds in 3 5; do
  after=$(last_id)
  check_lengths "$after" "$(hold "$seconds")"
done
# Two holds, the second pressed while the first's sound is still coming:
# as soon as the chat has taken the first release as the end of the hold
# (after its grace; a press within it would go on with the same hold). The
# messages before have all reached the service first: with one still being
# sent and the first of the two still recording, a press is refused (busy).
uploaded() { [ "$(grep -c "voice $user arrived [1-9][0-9]* bytes" "$work/devservice.log" || true)" -ge 2 ] || zavi_gone; }
wait_for 300 uploaded || true
zavi_gone && fail "zavi ended while the voice messages were sent"
uploaded || fail "the voice messages of three and five seconds did not reach the service"
after=$(last_id)
ends() { grep -c "zavi-trace talk-key-up" "$work/zavi.out" || true; }
ended=$(ends)
first=$(hold 1)
hold_ended() { [ "$(ends)" -gt "$ended" ] || zavi_gone; }
wait_for 100 hold_ended || true
zavi_gone && fail "zavi ended after a hold of one second"
[ "$(ends)" -gt "$ended" ] || fail "the chat did not end the hold of one second"
second=$(hold 2)
check_lengths "$after" "$first" "$second"
grab road-voice-length || true

window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road-voice-length: holds of three and five seconds, and two in a row, were recorded as long as they were held"
