#!/usr/bin/env bash
# A received file, as a user receives it:
#   road-received-file.sh BIN_DIR UI_SAMPLES_DIR
# logs in, opens the chat with 小雅 by a second start with her address (the
# running zavi takes it over), asks her "发个文件", waits for her file's
# offer in record.db, clicks its "接受" link in the transcript (the lowest
# link on the chat window's picture), and finds her file under its own name
# "旅行清单.txt" (numbered when an earlier one lies there) in the receive
# folder, with its place in record.db.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

# The receive folder follows the documents folder (the road's own, unless
# the user chose another one in the settings).

offer="Sender like '$peer@%' and Type=2 and SubType=4"
# Offers kept from earlier runs stay: a new offer is a new file even when
# it comes under the (session, message) pair of one of them.
before=$(record_count "$offer")

smoke_start_zavi
smoke_login
main=$window

open_chat
paste_text "发个文件"
xdotool key Return

offered() { [ "$(record_count "$offer")" -gt "$before" ] || zavi_gone; }
wait_for 300 offered || true
zavi_gone && fail "zavi ended while the file was offered"
offered || fail "no file offer from $peer in record.db"
sleep 1
grab road-received-file-offer || fail "no picture of the offer"

# The lowest run of the link colour (0,104,183) inside the chat window is
# the newest item's "接受 另存为"; "接受" is its left end.
read -r cx cy cw ch < <(xdotool getwindowgeometry --shell "$chat" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /WIDTH/{w=$2} /HEIGHT/{h=$2} END{print x, y, w, h}')
convert "$samples/road-received-file-offer.png" ppm:- >"$work/offer.ppm" || fail "the picture cannot be read"
read -r left low < <(python3 - "$work/offer.ppm" "$cx" "$cy" "$cw" "$ch" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields, pos = [], 0
while len(fields) < 4:  # P6, width, height, maximum (comments skipped)
    while data[pos:pos + 1].isspace(): pos += 1
    if data[pos:pos + 1] == b"#":
        pos = data.index(b"\n", pos)
        continue
    end = pos
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[pos:end]); pos = end
pos += 1
width = int(fields[1])
x0, y0, w, h = (int(v) for v in sys.argv[2:6])
links = [(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)
         if data[pos + 3 * (y * width + x):pos + 3 * (y * width + x) + 3] == bytes((0, 104, 183))]
if not links: sys.exit(1)
low = max(y for _, y in links)
print(min(x for x, y in links if y >= low - 3) - x0, low - y0)
PY
) || fail "no link on the chat window"
xdotool mousemove --window "$chat" $((left + 6)) $((low - 4)) click 1

placed=""
find_placed() {
  placed=$(find "$XDG_DOCUMENTS_DIR" -type f -name '旅行清单*.txt' 2>/dev/null | head -n 1)
  [ -n "$placed" ] || zavi_gone
}
wait_for 300 find_placed || true
zavi_gone && fail "zavi ended while the file was received"
[ -n "$placed" ] || fail "the received file is not under its name in the receive folder"
grep -q "护照" "$placed" || fail "the received file $placed does not hold what was sent"
stored=$(record_count "$offer and FileName like '%旅行清单%.txt'")
[ "$stored" -gt 0 ] || fail "record.db does not keep where the received file lies"
sleep 1
grab road-received-file-accepted || true

smoke_exit
echo "road-received-file: $peer's file was received as $placed"
