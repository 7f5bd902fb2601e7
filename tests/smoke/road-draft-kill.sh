#!/usr/bin/env bash
# A text typed and not sent outlives a killed program, in the real program:
#   road-draft-kill.sh BIN_DIR UI_SAMPLES_DIR
# logs in, opens the chat with the scripted friend from the command line
# and types a text without sending it. A few seconds after the last key the
# text is in drafts.db with the window still open; zavi is then killed
# (SIGKILL: no window closes, nothing is saved on the way out). Started
# again and logged in, the chat opens with the text in its input box, and
# Enter sends it. Ends zavi from its main menu.
#
# Where to click (pixels from the chat window's top left):
#   SMOKE_CHAT_INPUT_X, _Y   the chat window's input box
set -euo pipefail
. "$(dirname "$0")/lib.sh"
input_x=${SMOKE_CHAT_INPUT_X:-158}
input_y=${SMOKE_CHAT_INPUT_Y:-345}

# The demo user's kept draft for the chat with the friend, read from a copy
# (the file may be open in the program).
draft() {
  local db snap
  for db in "$bin/$user/drafts.db" "$HOME/Documents/My Zavi Files/$user/drafts.db" \
    "$HOME/My Zavi Files/$user/drafts.db"; do
    [ -f "$db" ] || continue
    snap=$(mktemp -d "$work/snap.XXXXXX")
    cp "$db" "$snap/drafts.db" 2>/dev/null || true
    if [ -f "$db-wal" ]; then cp "$db-wal" "$snap/drafts.db-wal" 2>/dev/null || true; fi
    sqlite3 "$snap/drafts.db" "select text from draft where conversation = '1:$peer@mur';" 2>/dev/null || true
    rm -rf "$snap"
  done
}

smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
main=$window
text="draft after a crash $$ $RANDOM"

open_chat
click_at "$input_x" "$input_y"
# Whatever an earlier run left in the box goes first.
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 40 "$text"
kept() { [ "$(draft)" = "$text" ] || zavi_gone; }
wait_for 100 kept || true
zavi_gone && fail "zavi ended while the text was typed"
[ "$(draft)" = "$text" ] || fail "the typed text was not kept with the chat window open (drafts.db: '$(draft)')"
grab road-draft-kill-typed || true

# Killed: nothing runs on the way out.
kill -KILL "$zavi_pid"
wait "$zavi_pid" 2>/dev/null || true
zavi_pid=""

smoke_start_zavi
smoke_login
main=$window
open_chat
grab road-draft-kill-back || true
click_at "$input_x" "$input_y"
xdotool key Return
own="Sender like '$user@%' and Receiver like '$peer@%' and Message = '$text' and Type = 1"
sent() { [ "$(record_count "$own")" -gt 0 ] || zavi_gone; }
wait_for 100 sent || true
[ "$(record_count "$own")" -eq 1 ] || fail "the text typed before zavi was killed did not come back to be sent"
gone() { [ -z "$(draft)" ] || zavi_gone; }
wait_for 50 gone || fail "the sent text stayed in drafts.db"

window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road draft-kill: the unsent text came back after zavi was killed"
