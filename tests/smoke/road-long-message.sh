#!/usr/bin/env bash
# A message longer than this program sends, from another client, in the real
# program:
#   road-long-message.sh BIN_DIR UI_SAMPLES_DIR
# logs in, opens the chat with the scripted friend from the command line and
# pastes "发个长消息" into it from the clipboard; she answers with a letter of
# 5,028 characters. Its chat window shows the letter whole: the transcript,
# selected and copied, holds all of it and no notice that it was cut. Then
# the history from the main menu ("查看聊天记录"): the friend's records (her
# row in the tree), her letter selected, shows it whole too; the history is
# closed by its title bar. Ends zavi from its main menu.
#
# Where to click (pixels from the chat window's top left):
#   SMOKE_CHAT_INPUT_X, _Y        the chat window's input box
#   SMOKE_CHAT_TRANSCRIPT_X, _Y   its transcript
set -euo pipefail
. "$(dirname "$0")/lib.sh"
input_x=${SMOKE_CHAT_INPUT_X:-158}
input_y=${SMOKE_CHAT_INPUT_Y:-345}
transcript_x=${SMOKE_CHAT_TRANSCRIPT_X:-200}
transcript_y=${SMOKE_CHAT_TRANSCRIPT_Y:-150}
command -v xclip >/dev/null || fail "xclip is missing (scripts/install-deps.sh installs it)"
command -v python3 >/dev/null || fail "python3 is missing"

smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
main=$window

open_chat
letters="Sender like '$peer@%' and Message like '第1段%（完）'"
before=$(record_count "$letters")
click_at "$input_x" "$input_y"
paste_text "发个长消息"
sleep 0.5
xdotool key Return
arrived() { [ "$(record_count "$letters")" -gt "$before" ] || zavi_gone; }
wait_for 300 arrived || true
zavi_gone && fail "zavi ended while the letter came in"
arrived || fail "no letter from $peer in record.db"

# The letter as record.db keeps it (UTF-8).
letter_db() {
  record_query "select Message from record where $letters order by ID desc limit 1;" ||
    fail "the letter could not be read from record.db"
}
letter_db >"$work/letter.txt"
# What a control shows, selected whole and copied, holds the letter whole and
# no notice of a cut.
copied_whole() {
  xclip -selection clipboard </dev/null
  xdotool key --clearmodifiers ctrl+a
  xdotool key --clearmodifiers ctrl+c
  sleep 0.5
  xclip -o -selection clipboard >"$work/copied.txt" 2>/dev/null || return 1
  python3 - "$work/letter.txt" "$work/copied.txt" <<'PY'
import sys
letter = open(sys.argv[1], encoding="utf-8").read().rstrip("\n")
copied = open(sys.argv[2], encoding="utf-8").read()
whole = letter in copied or letter.replace("\n", "\r\n") in copied
sys.exit(0 if len(letter) == 5028 and whole and "消息过长" not in copied else 1)
PY
}
sleep 1
grab road-long-message-chat || true
click_at "$transcript_x" "$transcript_y"
copied_whole || fail "the chat window does not show the 5,028 characters of the letter whole"

# The history from the main menu: "查看聊天记录", three items (of 20 pixels)
# above its last one, "退出".
window=$main
before=$(windows)
xdotool windowraise "$main" 2>/dev/null || true
sleep 0.5
open_main_menu
click_at "$exit_x" $((exit_y - 60))
history_open() { [ -n "$(new_window "$before")" ] || zavi_gone; }
wait_for 100 history_open || true
history=$(new_window "$before")
[ -n "$history" ] || fail "the history did not open"
window=$history
sleep 1
# In the tree, "我的联系人" clicked, its first group ("好友", the friend's)
# opened by keyboard and her row clicked: the records list shows hers,
# newest first, with the letter selected.
click_dlu 50 29 460 321
sleep 0.3
xdotool key Down Right
sleep 0.5
click_dlu 65 56 460 321
sleep 1.5
grab road-long-message-history || true
# The record pane fills the dialog's lower right.
read -r hw hh < <(xdotool getwindowgeometry --shell "$history" | awk -F= '/WIDTH/{w=$2} /HEIGHT/{h=$2} END{print w, h}')
click_at $((hw * 3 / 4)) $((hh - 60))
copied_whole || fail "the history pane does not show the 5,028 characters of the letter whole"
click_at -19 9  # the title bar's close button
gone() { ! windows | grep -x "$history" >/dev/null || zavi_gone; }
wait_for 50 gone || fail "the history did not close"

window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road long message: a letter of 5,028 characters was shown whole in the chat window and in the history"
