# Shared steps of the real-display roads: sourced by smoke.sh and the
# road-*.sh scripts, each of which runs as its own ctest test:
#   road-NAME.sh BIN_DIR UI_SAMPLES_DIR
#
#   smoke_begin BIN_DIR UI_SAMPLES_DIR   checks the tools, starts Xvfb on a
#                                        free display and the development
#                                        service; sets bin (zavi's folder of
#                                        the road's own), samples, work
#   smoke_begin_display BIN_DIR UI_SAMPLES_DIR
#                                        the same without the service
#   smoke_restart_service                ends the development service and
#                                        starts it again on the road's state
#                                        file (smoke_service_args, set before
#                                        smoke_begin, are passed to each start)
#   smoke_start_sound MODULE             starts a sound server of the road's
#                                        own, its microphone loaded by MODULE
#   smoke_start_zavi [ARGS...]           starts zavi (zavi_pid) and waits for
#                                        its login page (window)
#   smoke_await_window                   waits for the login page of a zavi
#                                        started otherwise (zavi_pid)
#   smoke_login                          logs in as the demo user through the
#                                        login page and waits for the login,
#                                        roster and presence at the service
#   find_window                          zavi's tallest visible window but
#                                        the slide-in notices
#   find_chat                            the widest chat window (into chat)
#   chats, box_windows, windows          zavi's chat windows, message boxes,
#                                        windows taller than a slide-in
#   have_chat                            a chat window is open (or zavi went)
#   open_chat                            opens the chat with $peer by a second
#                                        start's command line and activates
#                                        it (into chat and window)
#   hand_over OUT ARGS...                a second start of zavi with ARGS,
#                                        its output into OUT, waited for
#                                        until it ends (its status into
#                                        handed_status; empty when it did not)
#   paste_text TEXT                      pastes TEXT from the clipboard where
#                                        the keys go
#   type_in_chat TEXT                    clicks into the chat's input box
#                                        ($input_x, $input_y of the road),
#                                        clears it and types TEXT
#   new_window LIST                      the window not in LIST
#   named_window TITLE                   zavi's tallest visible window titled
#                                        exactly TITLE (into window)
#   geometry WINDOW                      its X Y WIDTH HEIGHT
#   menu_item PIXELS                     clicks the main menu's item PIXELS
#                                        above 退出 (20 an item), $main in front
#   click_at X Y                         a point of $window (negative values
#                                        count from the far edge)
#   click_dlu X Y CX CY                  a point of $window in the dialog
#                                        units of its template (CX by CY)
#   grab NAME                            a picture of the display as
#                                        UI_SAMPLES_DIR/NAME.png
#   record_count SQL_WHERE               rows of the demo user's record.db
#   record_query SQL [SQLITE3_OPTIONS]   what a statement reads from it
#   close_boxes                          Enter in each box zavi shows
#   smoke_lose_service LISTER WHAT PICTURE
#                                        the service restarted under zavi:
#                                        LISTER's windows go, the box of the
#                                        lost connection is answered
#   db_snapshot FILE COPY                a whole copy of an SQLite file the
#                                        running program writes into
#   smoke_quit                           ends zavi from its main menu and
#                                        waits until it is gone
#   smoke_exit                           smoke_quit, then checks zavi's
#                                        status 0 and that nothing is left
#   wait_for TENTHS CMD...               waits up to TENTHS tenths of a
#                                        second of wall time for CMD to
#                                        succeed, and says what it waits for
#   smoke_clock                          the milliseconds since the road
#                                        began (into smoke_ms)
#   fail MESSAGE                         ends the road with the logs
#
# The key sequence lives in variables, so that it follows the login page and
# the main window as they change:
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
user=${SMOKE_DEMO_USER:-100100}
password=${SMOKE_DEMO_PASSWORD:-demo1234}
peer=${SMOKE_PEER_USER:-100200}
user_x=${SMOKE_USER_X:-180}
user_y=${SMOKE_USER_Y:-163}
menu_x=${SMOKE_MENU_X:-20}
menu_y=${SMOKE_MENU_Y:--20}
exit_x=${SMOKE_EXIT_X:-40}
exit_y=${SMOKE_EXIT_Y:--43}
confirm_x=${SMOKE_CONFIRM_X:-60}
confirm_y=${SMOKE_CONFIRM_Y:-89}

work=$(mktemp -d)
xvfb_pid="" service_pid="" sound_pid="" zavi_pid="" window=""

# The road's clock: the milliseconds of wall time since the road began,
# into smoke_ms (from bash's EPOCHREALTIME, which starts no process).
smoke_t0=${EPOCHREALTIME/[!0-9]/}
smoke_clock() {
  local t=${EPOCHREALTIME/[!0-9]/}
  smoke_ms=$(((t - smoke_t0) / 1000))
}
# A line on the standard error with the road's time.
smoke_say() {
  smoke_clock
  printf 'smoke: [%d.%d s] %s\n' $((smoke_ms / 1000)) $((smoke_ms % 1000 / 100)) "$*" >&2
}
# The road's own end: CTest gives its time-out in SMOKE_ROAD_TIMEOUT
# (seconds). A wait still going on then fails the road, saying what it
# waited for, in time for the report and the cleanup before CTest kills it.
smoke_end_ms=0
if [[ "${SMOKE_ROAD_TIMEOUT:-}" =~ ^[0-9]+$ ]] && [ "$SMOKE_ROAD_TIMEOUT" -gt 40 ]; then
  smoke_end_ms=$(((SMOKE_ROAD_TIMEOUT - 20) * 1000))
fi

fail() {
  smoke_say "FAILED: $*"
  if [ -s "$work/xvfb.out" ]; then
    echo "--- X server output" >&2
    tail -n 20 "$work/xvfb.out" >&2
  fi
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
smoke_cleanup() {
  for pid in $zavi_pid $service_pid $sound_pid $xvfb_pid; do
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap smoke_cleanup EXIT

# Waits up to $1 tenths of a second of wall time for the command that
# follows to succeed: it is tried at once, then every tenth of a second (or
# smoke_poll seconds) until the time is up; a slow try takes from the same
# time. The standard error says what is waited for as the wait starts, so
# that even a road that CTest kills has said it, and again when the wait
# gives up.
wait_for() {
  local tenths=$1 end
  shift
  smoke_say "waiting up to $((tenths / 10)).$((tenths % 10)) s for: $*"
  end=$((smoke_ms + tenths * 100))
  while :; do
    if "$@"; then return 0; fi
    smoke_clock
    if [ "$smoke_end_ms" -gt 0 ] && [ "$smoke_ms" -ge "$smoke_end_ms" ]; then
      fail "the road's time ($SMOKE_ROAD_TIMEOUT s) ran out while waiting for: $*"
    fi
    [ "$smoke_ms" -lt "$end" ] || break
    sleep "${smoke_poll:-0.1}"
  done
  smoke_say "gave up after $((tenths / 10)).$((tenths % 10)) s waiting for: $*"
  return 1
}

smoke_begin() {
  smoke_begin_display "$1" "$2"
  # The service, with its configuration for zavi in the work folder.
  export MURMORA_CONF="$work/murmora.conf"
  smoke_start_service
}

# What smoke_begin does but the service: the tools, the display and the
# runtime folder (for a road that starts the service its own way).
smoke_begin_display() {
  build_bin=$(cd "$1" && pwd)
  samples=$2
  mkdir -p "$samples"
  local tool
  for tool in Xvfb xdotool sqlite3 xclip; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
  done
  # A display of the road's own: Xvfb takes a free number itself and writes
  # it to the descriptor once it accepts clients (its socket may exist
  # before that). It keeps running when its last client leaves, as a
  # desktop's server does: one that resets then drops a client that
  # connects meanwhile, and xdotool's short visits leave the server without
  # clients again and again while zavi starts.
  local number=""
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset \
    3>"$work/displayfd" >>"$work/xvfb.out" 2>&1 &
  xvfb_pid=$!
  exec {displayfd}<"$work/displayfd"
  smoke_say "waiting up to 30 s for the X server"
  read -r -t 30 -u "$displayfd" number || true
  exec {displayfd}<&-
  [[ "$number" =~ ^[0-9]+$ ]] || fail "the X server did not start"
  export DISPLAY=":$number"
  display=$DISPLAY

  # A runtime folder of the road's own: the zavi it starts listens there for
  # later starts, apart from any other zavi the user runs meanwhile.
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
  smoke_program_folder
}

# zavi keeps its data beside itself (the users' folders with record.db and
# drafts.db, AutoLogin.db, interface.ini, Alloter.cof): the road runs a zavi
# of its own folder ($bin), made anew for the road and removed with it, so
# that nothing an earlier run left counts in this one. The folder holds a
# link to the built zavi (the program finds its folder through its own
# path, which a symbolic link would lead back to the build), and symbolic
# links to the rest of what the build puts beside it (the libraries, the
# skin, the tools) but a user's data that a run of scripts/run.sh left
# there. The documents folder, where the data would go if that folder could
# not be written and where files are received, is the road's own too.
smoke_program_folder() {
  bin="$work/program"
  mkdir -p "$bin"
  local entry name
  for entry in "$build_bin"/*; do
    name=${entry##*/}
    case "$name" in
      zavi) ln "$entry" "$bin/zavi" 2>/dev/null || cp "$entry" "$bin/zavi" ||
        fail "zavi could not be put into the road's folder $bin" ;;
      [0-9]* | *.db | *.db-* | interface.ini | Alloter.cof | murmora.conf) ;;
      *) ln -s "$entry" "$bin/$name" ;;
    esac
  done
  export XDG_DOCUMENTS_DIR="$work/documents"
  mkdir -p "$XDG_DOCUMENTS_DIR"
}

# The development service, with smoke_service_args (a road sets them before
# smoke_begin) after the common ones. It keeps its state (what it delivered,
# the demo account as the road left it, its ports) in the road's work
# folder: each road starts from the demo world, and a service started again
# within the road goes on from where it stood and listens where it did.
smoke_service_args=()
smoke_start_service() {
  rm -f "$MURMORA_CONF"
  "$build_bin/zavi-devservice" --write-conf "$MURMORA_CONF" --log "$work/devservice.log" \
    --state "$work/devservice.state" ${smoke_service_args[@]+"${smoke_service_args[@]}"} \
    >>"$work/devservice.out" 2>&1 &
  service_pid=$!
  wait_for 100 test -f "$MURMORA_CONF" || fail "the development service did not get ready"
}
# Ends the development service (as a crash or a restart would, without a
# word to the clients) and starts it again with the same arguments.
smoke_restart_service() {
  kill -TERM "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  smoke_start_service
}

# The demo user's files named $1 (the data folder is the program's folder
# when it is writable, else the documents folder), and its record.db files.
user_files() {
  local file
  for file in "$bin/$user/$1" "$XDG_DOCUMENTS_DIR/My Zavi Files/$user/$1"; do
    [ -f "$file" ] && echo "$file"
  done
  return 0
}
record_dbs() { user_files record.db; }
# Copies the SQLite file $1 with its log to $2 (and $2-wal) as they stood at
# one moment. The running program holds its files to itself and writes into
# them meanwhile (a checkpoint rewrites pages of the file itself), so a single
# copy can catch a write halfway: the files are copied twice in a row until
# both copies agree and the copy reads whole. Fails when no quiet moment came
# within ten seconds.
db_snapshot() {
  local src=$1 dest=$2 end
  smoke_clock
  end=$((smoke_ms + 10000))
  while :; do
    rm -f "$dest" "$dest-wal" "$dest-shm" "$dest.again" "$dest.again-wal"
    if [ -f "$src-wal" ]; then cp "$src-wal" "$dest-wal" 2>/dev/null || true; fi
    cp "$src" "$dest" 2>/dev/null || return 1
    if [ -f "$src-wal" ]; then cp "$src-wal" "$dest.again-wal" 2>/dev/null || true; fi
    cp "$src" "$dest.again" 2>/dev/null || return 1
    if cmp -s "$dest" "$dest.again" && { [ ! -f "$dest-wal" ] && [ ! -f "$dest.again-wal" ] ||
      cmp -s "$dest-wal" "$dest.again-wal"; } &&
      [ "$(sqlite3 "$dest" 'pragma quick_check;' 2>/dev/null)" = ok ]; then
      rm -f "$dest.again" "$dest.again-wal"
      return 0
    fi
    smoke_clock
    [ "$smoke_ms" -lt "$end" ] || break
    sleep 0.1
  done
  rm -f "$dest.again" "$dest.again-wal"
  return 1
}

# What the SQL statement $1 reads from the demo user's record.db, from a
# snapshot (db_snapshot); further arguments are sqlite3's options (-header).
# Fails when there is no record.db or no whole copy of it.
record_query() {
  local sql=$1 db snap rc=0
  shift
  db=$(record_dbs | head -n 1)
  [ -n "$db" ] || return 1
  snap=$(mktemp -d "$work/snap.XXXXXX")
  if db_snapshot "$db" "$snap/record.db"; then
    sqlite3 "$@" "$snap/record.db" "$sql" || rc=$?
  else
    echo "smoke: no whole copy of $db could be read" >&2
    rc=1
  fi
  rm -rf "$snap"
  return "$rc"
}

# Rows of the demo user's history that match an SQL condition, read from a
# snapshot (db_snapshot). When no whole copy can be read the count is -1 and
# the standard error says why: a wait goes on, and a check fails with it.
record_count() {
  local n=0 db c snap
  snap=$(mktemp -d "$work/snap.XXXXXX")
  while read -r db; do
    [ -f "$db" ] || continue
    if ! db_snapshot "$db" "$snap/record.db" ||
      ! c=$(sqlite3 "$snap/record.db" "select count(*) from record where $1;"); then
      echo "smoke: no whole copy of $db could be read" >&2
      n=-1
      break
    fi
    n=$((n + c))
  done < <(record_dbs)
  rm -rf "$snap"
  echo "$n"
}

# The tallest of the windows given (into $window).
tallest() {
  local best=0 w h
  window=""
  for w in "$@"; do
    h=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^HEIGHT=//p')
    if [ -n "$h" ] && [ "$h" -gt "$best" ]; then
      best=$h
      window=$w
    fi
  done
  [ -n "$window" ]
}
# zavi's tallest visible window but the slide-in notices' stages (narrow,
# shaped to the box, as tall as the box's path): the login page, later the
# main window.
find_window() {
  local w candidates=""
  for w in $(xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null); do
    notice_stage "$w" || candidates+="$w "
  done
  tallest $candidates
}
# A slide-in notice's stage: a narrow window whose shape (the box) is
# shorter than itself (a skinned dialog's rounded shape is its whole size).
notice_stage() {
  local width height shape
  read -r width height < <(xdotool getwindowgeometry --shell "$1" 2>/dev/null |
    awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w, h}')
  [ -n "$width" ] && [ "$width" -lt 260 ] || return 1
  shape=$(xwininfo -id "$1" -shape 2>/dev/null | sed -n 's/^ *Window shape extents: *[0-9]*x\([0-9]*\).*/\1/p')
  [ -n "$shape" ] && [ "$shape" -lt "$height" ]
}
zavi_gone() { ! kill -0 "$zavi_pid" 2>/dev/null; }

# zavi's visible windows whose WIDTH or HEIGHT ($1) compares ($2: -gt,
# -ge, -lt...) with $3, one a line.
windows_by() {
  local w v
  for w in $(xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null); do
    v=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n "s/^$1=//p")
    [ -n "$v" ] && [ "$v" "$2" "$3" ] && echo "$w"
  done
  return 0
}
# zavi's visible windows as wide as a chat window, but the main one ($main),
# one a line.
chats() { windows_by WIDTH -ge 300 | grep -vx "${main:-}" || true; }
# The chat window (into chat): zavi's widest visible window wider than 400
# pixels but the main one ($main).
find_chat() {
  chat=""
  local best=0 w width
  for w in $(chats); do
    width=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^WIDTH=//p')
    if [ -n "$width" ] && [ "$width" -gt 400 ] && [ "$width" -gt "$best" ]; then
      best=$width
      chat=$w
    fi
  done
  [ -n "$chat" ]
}
have_chat() { [ -n "$(chats)" ] || zavi_gone; }
open_chat() {
  QT_QPA_PLATFORM=xcb "$bin/zavi" "murmora:chat?jid=$peer" >>"$work/second.out" 2>&1 || true
  wait_for 300 have_chat || true
  zavi_gone && fail "zavi ended while the chat opened"
  chat=$(chats | head -n 1)
  [ -n "$chat" ] || fail "the chat with $peer did not open"
  window=$chat
  xdotool windowactivate --sync "$chat" 2>/dev/null || xdotool windowfocus --sync "$chat" 2>/dev/null || true
  sleep 1
}
# A second start hands its command line to the running zavi and ends: it
# is waited for as long as a start on a busy machine may take (a minute,
# within the road's time), then ended if it still runs.
hand_over() {
  local out=$1 pid
  shift
  QT_QPA_PLATFORM=xcb "$bin/zavi" "$@" >"$out" 2>&1 &
  pid=$!
  handed() { ! kill -0 "$pid" 2>/dev/null; }
  handed_status=""
  if wait_for 600 handed; then
    handed_status=0
    wait "$pid" || handed_status=$?
  else
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
}
# TEXT comes from the clipboard (Ctrl+V), as a text written in an input
# method: a Chinese character that xdotool types goes through a key borrowed
# for it and can reach the program before the keyboard's new map does, and
# come out as another character or none.
paste_text() {
  printf '%s' "$1" | xclip -selection clipboard -loops 1
  xdotool key --clearmodifiers ctrl+v
}
type_in_chat() {
  click_at "$input_x" "$input_y"
  # Whatever an earlier run left in the box goes first.
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 40 "$1"
}
# zavi's visible windows captioned "Zavi": its message boxes (the main
# window's caption has a blank after the name).
box_windows() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "Zavi" ] && echo "$w"
  done
  return 0
}
# Answers each box of zavi (box_windows) with Enter, its default button.
close_boxes() {
  local w
  for w in $(box_windows); do
    xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w" 2>/dev/null || true
    xdotool key Return
  done
}
# The service goes away under zavi (smoke_restart_service): the windows
# that LISTER prints go with the session and a box tells the lost
# connection. The box is pictured (PICTURE) and answered, and the login
# page found again (into window and main). WHAT names the windows in the
# failures.
smoke_lose_service() {
  local list=$1 what=$2 picture=$3
  smoke_restart_service
  lost() { [ -z "$($list)" ] && [ -n "$(box_windows)" ] || zavi_gone; }
  wait_for 300 lost || true
  zavi_gone && fail "zavi ended when the service went away"
  [ -z "$($list)" ] || fail "$what outlived the session"
  [ -n "$(box_windows)" ] || fail "the lost connection was not told"
  grab "$picture" || true
  close_boxes
  sleep 1
  find_window || fail "no login page after the lost connection"
  main=$window
}
# zavi's visible windows taller than a slide-in box but the slide-ins'
# stages (which come and go), one a line.
windows() {
  local w
  for w in $(windows_by HEIGHT -gt 300); do
    notice_stage "$w" || echo "$w"
  done | sort
}
# The visible window that is not in the list $1 (the newest one).
new_window() {
  local w
  for w in $(windows); do
    grep -qx "$w" <<<"$1" || echo "$w"
  done | tail -n 1
}
# The tallest visible window of zavi's whose title is exactly $1 (into
# $window; a control may carry the same text).
named_window() { tallest $(xdotool search --all --onlyvisible --pid "$zavi_pid" --name "^$1\$" 2>/dev/null); }
# X Y WIDTH HEIGHT of the window $1, on one line.
geometry() { xdotool getwindowgeometry --shell "$1" | awk -F= '/^(X|Y|WIDTH|HEIGHT)=/{printf "%s ", $2} END{print ""}'; }
window_or_gone() { find_window || zavi_gone; }

# zavi's slide-in notices, one a line: its narrow visible windows but the
# main one ($main). A notice lives in a still stage window 201 pixels wide
# that spans the box's path (246 to 742 pixels high, by slot): the box
# moves inside it, and the stage's shape is the box's outline.
notices() {
  local w width height
  for w in $(xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null); do
    [ "$w" = "${main:-}" ] && continue
    read -r width height < <(xdotool getwindowgeometry --shell "$w" 2>/dev/null |
      awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w, h}')
    # A notice's stage spans the box's path: it can be taller than the box.
    [ -n "$width" ] && [ "$width" -lt 260 ] || continue
    [ "$height" -lt 420 ] || notice_stage "$w" || continue
    echo "$w"
  done
  return 0
}
# Where the notice $1 shows: its stage's X Y WIDTH HEIGHT, then the box's
# place in the stage (the stage's shape) as WIDTHxHEIGHT+X+Y.
notice_place() {
  local shape
  shape=$(xwininfo -id "$1" -shape 2>/dev/null | sed -n 's/^ *Window shape extents: *//p')
  echo "$(geometry "$1" 2>/dev/null)${shape:-none}"
}
# Notices are shown and every one stands still: it rests at the top of its
# stage, where it was at the last look too (the same place twice in a row;
# the places into notice_places).
notice_places=""
notices_at_rest() {
  local w places="" last=$notice_places
  for w in $(notices); do places+="$w $(notice_place "$w");"; done
  notice_places=$places
  # A sliding box is reshaped every 20 ms: at rest, the same places three
  # looks in a row.
  if [ -n "$places" ] && [ "$places" = "$last" ]; then
    notice_still=$((${notice_still:-0} + 1))
  else
    notice_still=0
  fi
  [ "$notice_still" -ge 2 ] && [[ "$places" != *none* ]]
}
no_notices() { [ -z "$(notices)" ] || zavi_gone; }
# The box of the notice $1 on the screen: X Y WIDTH HEIGHT (its stage's
# place and the box's place in it, the stage's shape); empty without one.
notice_box() {
  local place
  place=$(notice_place "$1")
  [[ "$place" =~ ^([0-9-]+)\ ([0-9-]+)\ [0-9]+\ [0-9]+\ ([0-9]+)x([0-9]+)\+([0-9-]+)\+([0-9-]+)$ ]] || return 0
  echo "$((BASH_REMATCH[1] + BASH_REMATCH[5])) $((BASH_REMATCH[2] + BASH_REMATCH[6])) ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
}
# The notice $1 stands still (its box at the same place three looks in a
# row) and no other notice's box lies over it: a click on it reaches it,
# whatever the other notices do meanwhile (they may still be sliding in).
notice_box_last=""
notice_rests_alone() {
  local box other x y w h ox oy ow oh
  box=$(notice_box "$1")
  if [ -n "$box" ] && [ "$box" = "$notice_box_last" ]; then
    notice_box_still=$((${notice_box_still:-0} + 1))
  else
    notice_box_still=0
  fi
  notice_box_last=$box
  [ -n "$box" ] && [ "$notice_box_still" -ge 2 ] || return 1
  read -r x y w h <<<"$box"
  for other in $(notices); do
    [ "$other" = "$1" ] && continue
    read -r ox oy ow oh <<<"$(notice_box "$other")"
    [ -n "${oh:-}" ] || continue
    if [ "$ox" -lt $((x + w)) ] && [ "$x" -lt $((ox + ow)) ] && [ "$oy" -lt $((y + h)) ] && [ "$y" -lt $((oy + oh)) ]; then
      return 1
    fi
  done
  return 0
}

grab() {
  QT_QPA_PLATFORM=xcb "$bin/smoke-grab" "$samples/$1.png"
}

# A point of $window; negative coordinates count from the far edge.
click_at() {
  local x=$1 y=$2 width height
  read -r width height < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w, h}')
  [ "$x" -lt 0 ] && x=$((width + x))
  [ "$y" -lt 0 ] && y=$((height + y))
  xdotool mousemove --window "$window" "$x" "$y" click 1
}

# A point of $window given in the dialog units of its template (cx by cy).
click_dlu() {
  local x=$1 y=$2 cx=$3 cy=$4 width height
  read -r width height < <(xdotool getwindowgeometry --shell "$window" | awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w, h}')
  xdotool mousemove --window "$window" $((x * width / cx)) $((y * height / cy)) click 1
}

# A sound server of the road's own in its runtime folder, where zavi looks
# for it, with a speaker and the microphone the module given loads (its
# source named "microphone"): smoke_start_sound "module-null-source
# source_name=microphone". It ends with the road.
smoke_start_sound() {
  command -v pulseaudio >/dev/null || fail "pulseaudio is missing (scripts/install-deps.sh installs it)"
  HOME="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no \
    --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-null-sink sink_name=speaker" --load="$1" \
    >"$work/pulseaudio.out" 2>&1 &
  sound_pid=$!
  sound_up() { pactl info >/dev/null 2>&1 || ! kill -0 "$sound_pid" 2>/dev/null; }
  wait_for 100 sound_up || true
  pactl info >/dev/null 2>&1 || fail "the road's sound server did not start: $(tail -n 3 "$work/pulseaudio.out")"
  pactl set-default-source microphone
  pactl set-default-sink speaker
}

smoke_start_zavi() {
  QT_QPA_PLATFORM=xcb "$bin/zavi" "$@" >"$work/zavi.out" 2>&1 &
  zavi_pid=$!
  smoke_await_window
}
# Waits for the window of the zavi started as $zavi_pid (into window).
smoke_await_window() {
  wait_for 300 window_or_gone
  zavi_gone && fail "zavi ended before it showed a window"
  find_window || fail "zavi showed no window"
  sleep 1
}

logged() { grep -q "$1" "$work/devservice.log" || zavi_gone; }
smoke_login() {
  # What the service logs from now on is this login's.
  login_from=$(($({ wc -l <"$work/devservice.log"; } 2>/dev/null || echo 0) + 1))
  # The login page: click into the number field, type, Tab, type, Enter.
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  xdotool mousemove --window "$window" "$user_x" "$user_y" click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 40 "$user"
  xdotool key Tab
  xdotool type --delay 40 "$password"
  xdotool key Return

  wait_for 600 logged_in || true
  zavi_gone && fail "zavi ended during the login"
  logged_since " login $user\$" || fail "the login did not reach the development service"
  logged_since " roster $user " || fail "no roster request of $user reached the development service"
  logged_since " presence $user " || fail "no presence of $user reached the development service"
}
# The service logged a line with $1 (a pattern of grep) since the last
# login's keys.
logged_since() { grep -q -- "$1" < <(tail -n "+$login_from" "$work/devservice.log"); }
# The last login, its roster request and its presence reached the service.
logged_in() {
  { logged_since " login $user\$" && logged_since " roster $user " && logged_since " presence $user "; } || zavi_gone
}

# Opens the main menu of the main window ($window) with its button, and
# waits until the menu shows: a new window of zavi's lower than a slide-in
# notice's stage.
open_main_menu() {
  local shown
  shown=$(windows_by HEIGHT -lt 240 | sort)
  menu_shown() { [ -n "$(comm -13 <(echo "$shown") <(windows_by HEIGHT -lt 240 | sort))" ] || zavi_gone; }
  click_at "$menu_x" "$menu_y"
  wait_for 50 menu_shown || true
}
# Clicks the main menu's item $1 pixels above its last one ("退出"; the
# items are 20 pixels each), the main window ($main) in front.
menu_item() {
  window=$main
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowraise "$window"
  sleep 0.5
  open_main_menu
  click_at "$exit_x" $((exit_y - $1))
}
# Ends zavi from its main menu (and its confirmation box) and waits until
# it is gone; its status is for the caller (smoke_exit).
smoke_quit() {
  find_window || fail "zavi's main window is gone"
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  open_main_menu
  grab smoke-zavi-main-menu || true
  click_at "$exit_x" "$exit_y"

  # zavi ends, or asks first in a box: its visible window lower than a
  # slide-in notice, but the main one.
  local main=$window
  exit_questions() { windows_by HEIGHT -lt 110 | grep -vx "$main" || true; }
  asked_or_gone() { [ -n "$(exit_questions)" ] || zavi_gone; }
  wait_for 100 asked_or_gone || true
  if ! zavi_gone; then
    grab smoke-zavi-exit-confirmation || true
    local w
    for w in $(exit_questions); do
      zavi_gone && break
      xdotool mousemove --window "$w" "$confirm_x" "$confirm_y" click 1
      wait_for 20 zavi_gone || true
    done
  fi
  wait_for 200 zavi_gone || fail "zavi did not end after the exit command"
}

smoke_exit() {
  smoke_quit
  local status=0
  wait "$zavi_pid" || status=$?
  zavi_pid=""
  [ "$status" -eq 0 ] || fail "zavi ended with status $status"

  # No process of this run's zavi is left (the configuration path is unique
  # to the run).
  local env pid cmd
  for env in /proc/[0-9]*/environ; do
    # grep reads to the end: one that left at the first match would break
    # tr's pipe, and the pipeline would fail under pipefail.
    if { tr '\0' '\n' <"$env"; } 2>/dev/null | grep -x "MURMORA_CONF=$MURMORA_CONF" >/dev/null; then
      pid=${env#/proc/}
      pid=${pid%/environ}
      [ "$pid" = "$service_pid" ] && continue
      [ "$pid" = "$$" ] && continue
      cmd=$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null || true)
      case "$cmd" in *"$bin/zavi "*|*"$bin/zavi") fail "a zavi process is left: $pid $cmd" ;; esac
    fi
  done
}
