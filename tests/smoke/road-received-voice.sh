#!/usr/bin/env bash
# A received voice message, as a user receives one:
#   road-received-voice.sh BIN_DIR UI_SAMPLES_DIR
# logs in, opens the chat with 小雅 by a second start with her address, asks
# her "发个语音" and waits until her voice message is stored with its length
# (two seconds: 1,400 bytes, shown "(2.00秒)"), fetched once automatic
# playing took it, as the settings have it by default.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

voice="Sender like '$peer@%' and Type=2 and SubType=3"
# Voice messages kept from earlier runs stay: only a new one counts.
last_id=$(record_query "select coalesce(max(ID), 0) from record;") || last_id=0
[ -n "$last_id" ] || last_id=0

smoke_start_zavi
smoke_login
main=$window

open_chat
paste_text "发个语音"
xdotool key Return

with_length() { [ "$(record_count "$voice and ID > $last_id and DataSize > 0")" -gt 0 ] || zavi_gone; }
wait_for 300 with_length || true
zavi_gone && fail "zavi ended while the voice message came"
stored=$(record_query "select DataSize from record where $voice and ID > $last_id;")
[ -n "$stored" ] || fail "no voice message from $peer in record.db"
[ "$stored" = 1400 ] || fail "her voice message is stored with the length $stored, not 1400 (two seconds)"
grab road-received-voice || fail "no picture of the chat"
smoke_exit
