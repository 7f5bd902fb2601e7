#!/usr/bin/env bash
# A text typed and not sent outlives a lost connection, in the real program:
#   road-draft.sh BIN_DIR UI_SAMPLES_DIR
# logs in, opens the chat with the scripted friend from the command line
# and types a text without sending it. The development service is killed:
# zavi says the connection is lost and goes back to its login page, the
# chat window closes. The service starts again (its state file keeps its
# ports, so the zavi that still runs reaches it), the user logs in again
# and opens the chat again: the text is there, and Enter sends it. Ends
# zavi from its main menu.
#
# Where to click (pixels from the chat window's top left):
#   SMOKE_CHAT_INPUT_X, _Y   the chat window's input box
set -euo pipefail
. "$(dirname "$0")/lib.sh"
input_x=${SMOKE_CHAT_INPUT_X:-158}
input_y=${SMOKE_CHAT_INPUT_Y:-345}

smoke_service_args=(--state "$work/devservice.state")
smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
main=$window
text="draft kept $$ $RANDOM"

open_chat
click_at "$input_x" "$input_y"
# Whatever an earlier run left in the box goes first.
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 40 "$text"
sleep 0.5
grab road-draft-typed || true

# The service goes away without a word.
smoke_restart_service
lost() { [ -z "$(chats)" ] && [ -n "$(box_windows)" ] || zavi_gone; }
wait_for 300 lost || true
zavi_gone && fail "zavi ended when the service went away"
[ -z "$(chats)" ] || fail "the chat window stayed after the connection was lost"
grab road-draft-lost || true
for w in $(box_windows); do
  xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w" 2>/dev/null || true
  xdotool key Return
done
sleep 1

# The same zavi logs in to the service started again.
find_window || fail "no login page after the lost connection"
main=$window
smoke_login
open_chat
grab road-draft-back || true
click_at "$input_x" "$input_y"
xdotool key Return
own="Sender like '$user@%' and Receiver like '$peer@%' and Message = '$text' and Type = 1"
kept() { [ "$(record_count "$own")" -gt 0 ] || zavi_gone; }
wait_for 100 kept || true
[ "$(record_count "$own")" -eq 1 ] || fail "the text typed before the connection was lost did not come back to be sent"

window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road draft: the unsent text came back after the service was killed and started again"
