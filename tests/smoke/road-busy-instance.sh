#!/usr/bin/env bash
# A busy program keeps its single-instance socket, in the real program:
#   road-busy-instance.sh BIN_DIR UI_SAMPLES_DIR
# zavi runs logged in; it is stopped (SIGSTOP stands in for a UI thread that
# is busy) and the queue of its socket is filled with connections nobody
# takes (single_instance_probe --fill, built beside zavi). A second start with "murmora:chat?jid=<peer>" then neither removes
# the socket nor runs as a second program: after its wait it says so in a
# box "Zavi" and ends with status 0 once the box is closed. The first,
# running again, takes a third start's command line and opens the chat.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"
probe="$bin/single_instance_probe"
[ -x "$probe" ] || fail "$probe is missing (built with zavi)"

smoke_start_zavi
smoke_login
find_window || fail "no main window after the login"
main=$window
socket="$XDG_RUNTIME_DIR/zavi-instance"
[ -S "$socket" ] || fail "no single-instance socket at $socket"
inode=$(stat -c %i "$socket")

command_line="murmora:chat?jid=$peer"
filler_pid="" second_pid=""
road_cleanup() {
  kill -CONT "$zavi_pid" 2>/dev/null || true
  for pid in $filler_pid $second_pid; do kill -TERM "$pid" 2>/dev/null || true; done
  smoke_cleanup
}
trap road_cleanup EXIT

kill -STOP "$zavi_pid"
"$probe" "$socket" --fill >"$work/fill.out" 2>&1 &
filler_pid=$!
filled() { grep -q '^filled' "$work/fill.out" || ! kill -0 "$filler_pid" 2>/dev/null; }
wait_for 100 filled || true
grep -q '^filled' "$work/fill.out" || fail "the queue of the stopped zavi could not be filled: $(cat "$work/fill.out")"

# The second start: a box of its own, and no login page.
QT_QPA_PLATFORM=xcb "$bin/zavi" "$command_line" >"$work/second.out" 2>&1 &
second_pid=$!
second_gone() { ! kill -0 "$second_pid" 2>/dev/null; }
second_box() { xdotool search --all --onlyvisible --pid "$second_pid" --name '^Zavi$' 2>/dev/null | head -n 1 | grep . || second_gone; }
wait_for 300 second_box || true
if second_gone; then
  status=0
  wait "$second_pid" || status=$?
  fail "the second start ended with status $status without a word: $(cat "$work/second.out"); $(cat "$work/fill.out")"
fi
box=$(xdotool search --all --onlyvisible --pid "$second_pid" --name '^Zavi$' | head -n 1)
[ -n "$box" ] || fail "the second start showed no box"
[ "$(xdotool search --onlyvisible --pid "$second_pid" 2>/dev/null | wc -l)" = 1 ] ||
  fail "the second start showed more than its box"
[ -S "$socket" ] && [ "$(stat -c %i "$socket")" = "$inode" ] || fail "the busy zavi's socket was replaced"
grab road-busy-instance-box || true
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
wait_for 100 second_gone || fail "the second start did not end when its box was closed"
status=0
wait "$second_pid" || status=$?
second_pid=""
[ "$status" = 0 ] || fail "the second start ended with status $status"
[ "$(stat -c %i "$socket")" = "$inode" ] || fail "the busy zavi's socket was replaced"

# The first runs again; the connections nobody took go.
kill -TERM "$filler_pid"
wait "$filler_pid" 2>/dev/null || true
filler_pid=""
kill -CONT "$zavi_pid"
# The third start waits the program's own hand-over time for an answer: it
# starts once the zavi that ran again has taken the connections nobody took
# (its socket's queue empty), however long a busy machine leaves it
# unscheduled after it runs again.
backlog_taken() {
  local queued
  queued=$(ss -xlH src "$socket" 2>/dev/null | awk 'NR == 1 { print $3 }')
  [ "$queued" = 0 ]
}
wait_for 600 backlog_taken || fail "the zavi that ran again did not take the connections queued at its socket"
hand_over "$work/third.out" "$command_line"
[ -n "$handed_status" ] || fail "the third start did not end: $(cat "$work/third.out")"
[ "$handed_status" = 0 ] || fail "the third start ended with status $handed_status"
wait_for 300 have_chat || true
zavi_gone && fail "zavi ended after it ran again"
[ -n "$(chats)" ] || fail "the command line handed over after the wait opened no chat"
sleep 1
grab road-busy-instance-chat || true

window=$main
xdotool windowraise "$window" 2>/dev/null || true
smoke_exit
echo "road-busy-instance: a second start left the busy zavi its socket and said so; the zavi took the next"
