#!/usr/bin/env bash
# A pasted text longer than a message may be, in the real program:
#   road-paste.sh BIN_DIR UI_SAMPLES_DIR
# logs in, opens the chat with the scripted friend from the command line and
# pastes 5,000 characters from the clipboard into its input box. zavi says
# in a box how long a text may be; what fits stays in the box, and Enter
# sends it: record.db keeps the first 1,024 characters of the paste as the
# user's own message. Ends zavi from its main menu.
#
# Where to click (pixels from the chat window's top left):
#   SMOKE_CHAT_INPUT_X, _Y   the chat window's input box
set -euo pipefail
. "$(dirname "$0")/lib.sh"
input_x=${SMOKE_CHAT_INPUT_X:-158}
input_y=${SMOKE_CHAT_INPUT_Y:-345}
command -v xclip >/dev/null || fail "xclip is missing (scripts/install-deps.sh installs it)"

smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
main=$window

open_chat

# 5,000 characters of this run: a mark, then digits.
mark="paste$$x$RANDOM"
text=$mark$(seq 1 2000 | tr -d '\n' | head -c $((5000 - ${#mark})))
[ ${#text} -eq 5000 ] || fail "the road made a text of ${#text} characters"
printf '%s' "$text" | xclip -selection clipboard -loops 3
click_at "$input_x" "$input_y"
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool key --clearmodifiers ctrl+v
told() { [ -n "$(box_windows)" ] || zavi_gone; }
wait_for 100 told || true
zavi_gone && fail "zavi ended on the paste"
[ -n "$(box_windows)" ] || fail "the paste over the limit was cut without a word"
grab road-paste-told || true
close_boxes
gone() { [ -z "$(box_windows)" ] || zavi_gone; }
wait_for 50 gone || fail "the box about the paste did not close"

xdotool windowactivate --sync "$window" 2>/dev/null || true
click_at "$input_x" "$input_y"
xdotool key Return
head=${text:0:1024}
own="Sender like '$user@%' and Receiver like '$peer@%' and Message = '$head' and Type = 1"
kept() { [ "$(record_count "$own")" -gt 0 ] || zavi_gone; }
wait_for 100 kept || true
[ "$(record_count "$own")" -eq 1 ] || fail "the first 1,024 characters of the paste were not sent as one message"

window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road paste: a paste of 5,000 characters was told over the limit; its first 1,024 were sent"
