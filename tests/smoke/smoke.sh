#!/usr/bin/env bash
# The smoke test of the real program:
#   smoke.sh BIN_DIR UI_SAMPLES_DIR
# starts zavi-devservice and zavi under Xvfb on a free display, logs in as
# the demo user through the login page's fields and Enter key (xdotool),
# checks in the service's log that the login, the roster request and the
# presence arrived and that the scripted user's greeting is in the user's
# record.db, saves a picture of the display into UI_SAMPLES_DIR, then ends
# zavi from its main menu and checks that it exits with status 0 and leaves
# no process behind.
#
# The key sequence lives in the variables below, so that it follows the
# login page and the main window as they change:
#   SMOKE_USER_X, SMOKE_USER_Y  where to click in the login page's number
#                               field (pixels from the window's top left);
#                               then Tab leads to the password field, and
#                               Enter sends the login.
#   SMOKE_MENU_X, SMOKE_MENU_Y  where to click the main window's menu button
#                               (pixels from the main window's top left; a
#                               negative X counts from the right edge, a
#                               negative Y from the bottom edge);
#   SMOKE_EXIT_X, SMOKE_EXIT_Y  where the menu's last item "退出" then lies
#                               (same coordinates; the menu opens above
#                               the button);
#   SMOKE_CONFIRM_X, SMOKE_CONFIRM_Y
#                               where "是" lies in the confirmation box
#                               "你真的要离开吗？" (pixels from the box's top
#                               left), clicked when zavi still runs 5 s later.
set -euo pipefail
bin=$(cd "$1" && pwd)
samples=$2
user=${SMOKE_DEMO_USER:-100100}
password=${SMOKE_DEMO_PASSWORD:-demo1234}
peer=${SMOKE_PEER_USER:-100200}
user_x=${SMOKE_USER_X:-180}
user_y=${SMOKE_USER_Y:-230}
menu_x=${SMOKE_MENU_X:-20}
menu_y=${SMOKE_MENU_Y:--20}
exit_x=${SMOKE_EXIT_X:-40}
exit_y=${SMOKE_EXIT_Y:--43}
confirm_x=${SMOKE_CONFIRM_X:-50}
confirm_y=${SMOKE_CONFIRM_Y:-60}

work=$(mktemp -d)
xvfb_pid="" service_pid="" zavi_pid=""
fail() {
  echo "smoke: FAILED: $*" >&2
  if [ -f "$work/devservice.log" ]; then
    echo "--- development service log" >&2
    tail -n 40 "$work/devservice.log" >&2
  fi
  if [ -f "$work/zavi.out" ]; then
    echo "--- zavi output" >&2
    tail -n 40 "$work/zavi.out" >&2
  fi
  exit 1
}
cleanup() {
  for pid in $zavi_pid $service_pid $xvfb_pid; do
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 tenths of a second for the command that follows.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  "$@"
}

for tool in Xvfb xdotool sqlite3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

# A free display.
display=""
for n in $(seq 91 160); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display=":$n"
    break
  fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
xvfb_pid=$!
wait_for 100 test -e "/tmp/.X11-unix/X${display#:}" || fail "Xvfb did not start on $display"
export DISPLAY=$display

# The service, with its configuration for zavi in the work folder.
export MURMORA_CONF="$work/murmora.conf"
"$bin/zavi-devservice" --write-conf "$MURMORA_CONF" --log "$work/devservice.log" >"$work/devservice.out" 2>&1 &
service_pid=$!
wait_for 100 test -f "$MURMORA_CONF" || fail "the development service did not get ready"

# The greetings stored so far (record.db lives in the data folder: the
# program's folder when it is writable, else the documents folder).
greetings() {
  local n=0 db
  for db in "$bin/$user/record.db" "$HOME/Documents/My Zavi Files/$user/record.db" "$HOME/My Zavi Files/$user/record.db"; do
    [ -f "$db" ] || continue
    local c
    c=$(sqlite3 "file:$db?mode=ro" "select count(*) from record where Sender like '$peer@%' and Message like '%我是小雅%';" 2>/dev/null || echo 0)
    n=$((n + c))
  done
  echo "$n"
}
before=$(greetings)

QT_QPA_PLATFORM=xcb "$bin/zavi" >"$work/zavi.out" 2>&1 &
zavi_pid=$!

# The login page: click into the number field, type, Tab, type, Enter.
window=""
# zavi's tallest visible window: the login page, later the main window (the
# slide-in notices are smaller).
find_window() {
  window=""
  local best=0 w h
  for w in $(xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null); do
    h=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^HEIGHT=//p')
    if [ -n "$h" ] && [ "$h" -gt "$best" ]; then
      best=$h
      window=$w
    fi
  done
  [ -n "$window" ]
}
zavi_gone() { ! kill -0 "$zavi_pid" 2>/dev/null; }
window_or_gone() { find_window || zavi_gone; }
wait_for 300 window_or_gone
zavi_gone && fail "zavi ended before it showed a window"
find_window || fail "zavi showed no window"
sleep 1
mkdir -p "$samples"
QT_QPA_PLATFORM=xcb "$bin/smoke-grab" "$samples/smoke-zavi-login-page.png" || true
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" "$user_x" "$user_y" click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 40 "$user"
xdotool key Tab
xdotool type --delay 40 "$password"
xdotool key Return

logged() { grep -q "$1" "$work/devservice.log" || zavi_gone; }
wait_for 300 logged "login $user"
zavi_gone && fail "zavi ended during the login"
grep -q "login $user" "$work/devservice.log" || fail "the login did not reach the development service"
for what in roster presence; do
  wait_for 300 logged "$what $user"
  zavi_gone && fail "zavi ended after the login"
  grep -q "$what $user" "$work/devservice.log" || fail "no $what of $user reached the development service"
done
greeted() { [ "$(greetings)" -gt "$before" ] || zavi_gone; }
wait_for 300 greeted
zavi_gone && fail "zavi ended before the greeting was stored"
greeted || fail "the scripted user's greeting is not in record.db"

sleep 2
mkdir -p "$samples"
QT_QPA_PLATFORM=xcb "$bin/smoke-grab" "$samples/smoke-zavi-logged-in.png" || fail "no picture of the display"

# Exit from the main menu.
find_window || fail "zavi's main window is gone"
read -r width height < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w, h}')
# A point of the main window; negative coordinates count from the far edge.
click_at() {
  local x=$1 y=$2
  [ "$x" -lt 0 ] && x=$((width + x))
  [ "$y" -lt 0 ] && y=$((height + y))
  xdotool mousemove --window "$window" "$x" "$y" click 1
}
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_at "$menu_x" "$menu_y"
sleep 0.5
QT_QPA_PLATFORM=xcb "$bin/smoke-grab" "$samples/smoke-zavi-main-menu.png" || true
click_at "$exit_x" "$exit_y"

ended() { ! kill -0 "$zavi_pid" 2>/dev/null; }
if ! wait_for 50 ended; then
  # The confirmation box: zavi's visible window lower than a slide-in notice.
  QT_QPA_PLATFORM=xcb "$bin/smoke-grab" "$samples/smoke-zavi-exit-confirmation.png" || true
  for w in $(xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null); do
    [ "$w" = "$window" ] && continue
    ended && break
    h=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^HEIGHT=//p')
    [ -n "$h" ] && [ "$h" -lt 110 ] || continue
    xdotool mousemove --window "$w" "$confirm_x" "$confirm_y" click 1
    wait_for 20 ended || true
  done
fi
wait_for 200 ended || fail "zavi did not end after the exit command"
status=0
wait "$zavi_pid" || status=$?
zavi_pid=""
[ "$status" -eq 0 ] || fail "zavi ended with status $status"

# No process of this run's zavi is left (the configuration path is unique
# to the run).
for env in /proc/[0-9]*/environ; do
  if { tr '\0' '\n' <"$env"; } 2>/dev/null | grep -qx "MURMORA_CONF=$MURMORA_CONF"; then
    pid=${env#/proc/}
    pid=${pid%/environ}
    [ "$pid" = "$service_pid" ] && continue
    [ "$pid" = "$$" ] && continue
    cmd=$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null || true)
    case "$cmd" in *"$bin/zavi "*|*"$bin/zavi") fail "a zavi process is left: $pid $cmd" ;; esac
  fi
done
echo "smoke: zavi logged in as $user, was greeted, and ended cleanly"
