#!/usr/bin/env bash
# The history dialog opened and closed, the chat left open, then nothing
# happens, in the real program:
#   road-history-idle.sh BIN_DIR UI_SAMPLES_DIR
# logs in, opens the chat with the scripted friend from the command line,
# opens the history from the main menu ("查看聊天记录") and closes it. Once the slide-in notices have gone, zavi's threads are
# counted waking over a few seconds: a hidden history or a transcript with
# no animated picture on screen runs no animation timer, so the program
# sleeps (a timer of 10 ms in a view would wake it a hundred times a second;
# the figure itself is the login benchmark's). Ends zavi from its main menu.
#
set -euo pipefail
. "$(dirname "$0")/lib.sh"

smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
main=$window

before=$(windows)
QT_QPA_PLATFORM=xcb "$bin/zavi" "murmora:chat?jid=$peer" >"$work/second.out" 2>&1 || true
appeared() { [ -n "$(new_window "$before")" ] || zavi_gone; }
wait_for 300 appeared || true
zavi_gone && fail "zavi ended while the chat opened"
chat=$(new_window "$before")
[ -n "$chat" ] || fail "the chat with $peer did not open"
window=$chat
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 1

# The history from the main menu: "查看聊天记录", three items (of 20
# pixels) above its last one, "退出".
before=$(windows)
window=$main
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowraise "$window"
sleep 0.5
open_main_menu
grab road-history-idle-menu || true
click_at "$exit_x" $((exit_y - 60))
wait_for 100 appeared || true
history=$(new_window "$before")
[ -n "$history" ] || fail "the history dialog did not open"
sleep 1
grab road-history-idle-history || true
xdotool windowclose "$history" 2>/dev/null || xdotool key --window "$history" Escape
closed() { ! windows | grep -x "$history" >/dev/null || zavi_gone; }
wait_for 50 closed || fail "the history dialog did not close"
zavi_gone && fail "zavi ended when the history closed"

# Wake-ups of every thread of zavi.
switches() {
  local n=0 f v
  for f in /proc/"$zavi_pid"/task/*/status; do
    while read -r key v; do
      case "$key" in voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) n=$((n + v)) ;; esac
    done <"$f" 2>/dev/null || true
  done
  echo "$n"
}
# The rest is measured once the login's slide-in notices have gone by
# themselves, over four seconds in which none came again (one that came
# meanwhile moved on the screen: the measure is taken again).
rate=""
for _ in 1 2 3; do
  wait_for 600 no_notices || true
  zavi_gone && fail "zavi ended while the slide-in notices went"
  [ -z "$(notices)" ] || fail "the slide-in notices did not go: $(notices | tr '\n' ' ')"
  first=$(switches)
  sleep 4
  last=$(switches)
  if [ -z "$(notices)" ]; then
    rate=$(((last - first) / 4))
    break
  fi
done
[ -n "$rate" ] || fail "slide-in notices kept coming: no four seconds of rest to measure"
grab road-history-idle || true
echo "road history idle: $rate wake-ups a second with the chat open and the history closed"
[ "$rate" -le 20 ] || fail "zavi woke $rate times a second at idle with the chat open and the history closed"

window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road history idle: the history opened and closed; zavi slept ($rate wake-ups a second)"
