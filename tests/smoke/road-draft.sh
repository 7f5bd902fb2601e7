#!/usr/bin/env bash
# A text typed and not sent outlives a lost connection and a killed
# program, in the real program:
#   road-draft.sh BIN_DIR UI_SAMPLES_DIR
# logs in, opens the chat with the scripted friend from the command line
# and types a text without sending it. The development service is killed:
# zavi says the connection is lost and goes back to its login page, the
# chat window closes. The service starts again (its state file keeps its
# ports, so the zavi that still runs reaches it), the user logs in again
# and opens the chat again: the text is there, and Enter sends it.
# Then a second text is typed; a few seconds after the last key it is in
# drafts.db with the window still open, and zavi is killed (SIGKILL:
# nothing is saved on the way out). Started again and logged in, the chat
# opens with that text in its input box, Enter sends it, and drafts.db no
# longer holds it. Ends zavi from its main menu.
#
# Where to click (pixels from the chat window's top left):
#   SMOKE_CHAT_INPUT_X, _Y   the chat window's input box
set -euo pipefail
. "$(dirname "$0")/lib.sh"
input_x=${SMOKE_CHAT_INPUT_X:-158}
input_y=${SMOKE_CHAT_INPUT_Y:-345}

# The demo user's kept draft for the chat with the friend, read from a copy
# (the program may hold the file open).
draft() {
  local db snap
  while read -r db; do
    snap=$(mktemp -d "$work/snap.XXXXXX")
    db_snapshot "$db" "$snap/drafts.db" &&
      sqlite3 "$snap/drafts.db" "select text from draft where conversation = '1:$peer@mur';" 2>/dev/null || true
    rm -rf "$snap"
  done < <(user_files drafts.db)
}
# Enter in the reopened chat sends what its box holds: $1 must reach the
# history once ($2 says what it outlived).
send_kept() {
  click_at "$input_x" "$input_y"
  xdotool key Return
  local own="Sender like '$user@%' and Receiver like '$peer@%' and Message = '$1' and Type = 1"
  sent() { [ "$(record_count "$own")" -gt 0 ] || zavi_gone; }
  wait_for 100 sent || true
  [ "$(record_count "$own")" -eq 1 ] || fail "the text typed before $2 did not come back to be sent"
}

smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
main=$window
text="draft kept $$ $RANDOM"

open_chat
type_in_chat "$text"
sleep 0.5
grab road-draft-typed || true

# The service goes away without a word.
smoke_lose_service chats "the chat window" road-draft-lost

# The same zavi logs in to the service started again.
smoke_login
open_chat
grab road-draft-back || true
send_kept "$text" "the connection was lost"

# A second text, kept while the window is open; then zavi is killed.
text="draft after a crash $$ $RANDOM"
type_in_chat "$text"
kept() { [ "$(draft)" = "$text" ] || zavi_gone; }
wait_for 100 kept || true
zavi_gone && fail "zavi ended while the text was typed"
[ "$(draft)" = "$text" ] || fail "the typed text was not kept with the chat window open (drafts.db: '$(draft)')"
kill -KILL "$zavi_pid"
wait "$zavi_pid" 2>/dev/null || true
zavi_pid=""

smoke_start_zavi
smoke_login
main=$window
open_chat
grab road-draft-kill-back || true
send_kept "$text" "zavi was killed"
gone() { [ -z "$(draft)" ] || zavi_gone; }
wait_for 50 gone || fail "the sent text stayed in drafts.db"

window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road draft: the unsent text came back after the service was killed and after zavi was killed"
