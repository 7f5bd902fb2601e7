#!/usr/bin/env bash
# A file sent, as a user sends it:
#   road-send-file.sh BIN_DIR UI_SAMPLES_DIR
# logs in, opens the chat with 小雅 by a second start with her address,
# clicks 附件, picks a file in the desktop's chooser, writes a note beside
# its tile and presses Enter. The development service's transfer server
# holds the file whole (its log line), and 小雅 answers with its name and
# size. Then zavi ends and starts again, as the user quits and comes back
# (its message ids start anew, the service gives the new login a session of
# its own), and a second file with its note goes the same way: no crash, no
# box, the note and the file reach her.
#
# Where to click (pixels from the chat window's top left; negative values
# count from the far edge):
#   SMOKE_CHAT_ATTACH_X, _Y   the toolbar's "附件" button
#   SMOKE_CHAT_INPUT_X, _Y    the input box
set -euo pipefail
. "$(dirname "$0")/lib.sh"
attach_x=${SMOKE_CHAT_ATTACH_X:-168}
attach_y=${SMOKE_CHAT_ATTACH_Y:--90}
input_x=${SMOKE_CHAT_INPUT_X:-158}
input_y=${SMOKE_CHAT_INPUT_Y:-345}

smoke_begin "$1" "$2"

mkdir -p "$work/files"
# 小雅's answers naming $1 of $2 bytes, and the own records of $1 with the
# note $3 and no failure (the road's record.db keeps the rows of its first
# run of zavi in the second: the road counts what it adds).
answers() { record_count "Sender like '$peer@%' and Message like '%$1」，共 $2 字节%'"; }
sent() {
  record_count "Sender like '$user@%' and Receiver like '$peer@%' and Type=2 and SubType=4 and Message = '$3' and FileName like '%$1' and coalesce(Matter, '') = ''"
}
# The user's own records naming the file $1, as record.db keeps them.
own_rows() {
  record_query "select ID, Type, SubType, Flag, Message, FileName, Matter, DataSize from record
    where Sender like '$user@%' and FileName like '%$1';" -header || true
}
no_box() {
  [ -z "$(box_windows)" ] && return 0
  grab road-send-file-box || true
  fail "zavi showed a box (road-send-file-box.png)"
}

# Sends the file $1 of $2 bytes with the note $3 to 小雅 through the open
# chat window ($chat), and waits for the transfer server and her answer.
send_file() {
  local name=$1 size=$2 note=$3 path before chooser answered_before sent_before
  path="$work/files/$name"
  answered_before=$(answers "$name" "$size")
  sent_before=$(sent "$name" "$size" "$note")
  head -c "$size" /dev/urandom >"$path"
  window=$chat
  before=$(windows)
  click_at "$attach_x" "$attach_y"
  chooser=""
  find_chooser() { chooser=$(new_window "$before"); [ -n "$chooser" ] || zavi_gone; }
  wait_for 100 find_chooser || true
  zavi_gone && fail "zavi ended when 附件 was clicked"
  [ -n "$chooser" ] || fail "附件 opened no file chooser"
  xdotool windowactivate --sync "$chooser" 2>/dev/null || xdotool windowfocus --sync "$chooser" 2>/dev/null || true
  focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$chooser" ] || zavi_gone; }
  wait_for 50 focused || true
  # The file's path and the note come from the clipboard (its name and the
  # note are Chinese).
  paste_text "$path"
  xdotool key Return
  closed() { ! grep -qx "$chooser" <<<"$(windows)" || zavi_gone; }
  if ! wait_for 100 closed; then
    grab road-send-file-chooser || true
    fail "the file chooser did not close on the file (road-send-file-chooser.png)"
  fi
  no_box
  xdotool windowactivate --sync "$chat" 2>/dev/null || true
  window=$chat
  click_at "$input_x" "$input_y"
  xdotool key --clearmodifiers ctrl+End
  paste_text "$note"
  sleep 0.5
  grab "road-send-file-tile-$name" || true
  xdotool key Return

  arrived() { grep -q "file $user arrived $name $size bytes" "$work/devservice.log" || zavi_gone; }
  wait_for 300 arrived || true
  zavi_gone && fail "zavi ended while $name was sent"
  no_box
  arrived || fail "$name did not reach the transfer server"
  answered() { [ "$(answers "$name" "$size")" -gt "$answered_before" ] || zavi_gone; }
  wait_for 100 answered || true
  [ "$(answers "$name" "$size")" -gt "$answered_before" ] || fail "小雅 did not answer with $name and its size"
  if [ "$(sent "$name" "$size" "$note")" -ne $((sent_before + 1)) ]; then
    own_rows "$name" >&2
    fail "record.db does not keep $name sent with its note (the rows naming it above)"
  fi
}

smoke_start_zavi
smoke_login
main=$window
open_chat
send_file "出行计划.txt" 3000 "这是出行计划"
sleep 1
grab road-send-file-answered || true
window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit

# Again, in a new run of the program.
smoke_start_zavi
smoke_login
main=$window
open_chat
send_file "第二份清单.txt" 1234 "再来一份"
window=$main
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road-send-file: two files sent in two runs of zavi reached the transfer server, and 小雅 named them"
