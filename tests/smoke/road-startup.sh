#!/usr/bin/env bash
# The start-up road of the real program:
#   road-startup.sh BIN_DIR UI_SAMPLES_DIR
# zavi started with "murmora:chat?jid=<peer>" and no program running shows
# the login page; once the demo user logs in, the chat with the peer is
# open. A second start with the same command line hands it over through the
# user's private single-instance socket and ends at once with status 0.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

command_line="murmora:chat?jid=$peer"
smoke_start_zavi "$command_line"
smoke_login

# The chat with the peer: a second window of zavi, as wide as a chat.
main_window=""
chat_window=""
chat_open() {
  zavi_gone && return 0
  find_window || return 1
  main_window=$window
  main=$window
  find_chat || return 1
  chat_window=$chat
}
wait_for 300 chat_open
zavi_gone && fail "zavi ended after the login"
[ -n "$chat_window" ] || fail "the chat of the command line did not open after the login"
sleep 1
grab road-startup-chat-open || true

# The single-instance socket lives in a folder only this user may enter.
folder=${XDG_RUNTIME_DIR:-}
if [ -z "$folder" ] || [ "$(stat -c %a "$folder" 2>/dev/null)" != 700 ]; then
  folder="${TMPDIR:-/tmp}/zavi-run-$(id -u)"
fi
[ -S "$folder/zavi-instance" ] || fail "no single-instance socket in $folder"
[ "$(stat -c %a "$folder")" = 700 ] || fail "$folder is open to others"

# A second start with a command line hands it over and ends.
hand_over "$work/second.out" "$command_line"
[ -n "$handed_status" ] || fail "the second start did not end: $(cat "$work/second.out")"
[ "$handed_status" = 0 ] || fail "the second start ended with status $handed_status"
kill -0 "$zavi_pid" 2>/dev/null || fail "the running zavi ended"

window=$main_window
smoke_exit
echo "road-startup: the command line's chat opened after the login; a second start handed over"
