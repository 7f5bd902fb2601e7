#!/usr/bin/env bash
# Times the history window opened from the main menu ("查看聊天记录") in the
# real program under Xvfb, on the development service's demo account grown
# to ROSTER + 10 contacts, and 2 * PUSH more pushed after the login:
#   scripts/time-history-open.sh BIN_DIR SAMPLES_DIR [ROSTER [PUSH]]
# (defaults 100000 and 50000: 200,010 contacts). Three openings, each from
# the click to the first paint of the window, as the program traces them
# with ZAVI_TRACE_STARTUP (history-open, history-painted). PERF=1 records a
# fourth opening with perf into the samples folder.
set -euo pipefail
. "$(dirname "$0")/../tests/smoke/lib.sh"
smoke_service_args=(--roster "${3:-100000}"); [ "${4:-50000}" -gt 0 ] && smoke_service_args+=(--push "${4:-50000}")
smoke_begin "$1" "$2"
trace=$work/trace
ZAVI_TRACE_STARTUP=1 QT_QPA_PLATFORM=xcb "$bin/zavi" 2> >(perl -MTime::HiRes=time -ne '$|=1; printf "%.3f %s", time, $_' >"$trace") >"$work/zavi.out" &
zavi_pid=$!
smoke_await_window
smoke_login
main=$window
cpu() { awk '{print $14+$15}' /proc/$zavi_pid/stat; }
settle() { local a b; a=$(cpu); while :; do sleep 2; b=$(cpu); [ "$a" = "$b" ] && break; a=$b; done; }
settle
if [ "${4:-50000}" -gt 0 ]; then
  kill -HUP "$service_pid"
  wait_for 600 grep -q "roster pushes to" "$work/devservice.log"
  settle
fi
for round in 1 2 3; do
  before=$(windows)
  window=$main
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowraise "$window"
  sleep 0.5
  open_main_menu
  lines=$(wc -l <"$trace")
  read -r width height < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w, h}')
  xdotool mousemove --window "$window" "$exit_x" $((height + exit_y - 60))
  t0=$(perl -MTime::HiRes=time -e 'printf "%.3f", time')
  xdotool click 1
  appeared() { [ -n "$(new_window "$before")" ] || zavi_gone; }
  wait_for 100 appeared || true
  settle
  tail -n +$((lines + 1)) "$trace" | awk -v t0="$t0" -v r=$round '/history-open/ && !o {o=$1} /history-painted/ && !p {p=$1} END {printf "round %d: click->open %.0f ms, click->painted %.0f ms\n", r, (o-t0)*1000, (p-t0)*1000}'
  grab time-history-open-round$round || true
  history=$(new_window "$before")
  [ -n "$history" ] && { xdotool windowactivate --sync "$history" || true; xdotool key Escape || true; }
  sleep 1
done
grep contacts-shown "$trace" | tail -2
if [ -n "${PERF:-}" ]; then
  before=$(windows); window=$main
  xdotool windowactivate --sync "$window" 2>/dev/null || true; sleep 0.5; open_main_menu
  read -r width height < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w, h}')
  xdotool mousemove --window "$window" "$exit_x" $((height + exit_y - 60))
  perf record -g -F 2000 -p $zavi_pid -o "$2/history-open.perf" -- sleep 3 &
  perfpid=$!; sleep 0.5; xdotool click 1; wait $perfpid || true
fi
grab time-history-open-end || true
smoke_quit || true
