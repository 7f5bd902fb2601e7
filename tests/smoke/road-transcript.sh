#!/bin/bash
# Road: hostile messages already in the history (10,000 emoticon codes; a
# body of 28,000 web addresses; an attachment with a 5,000-character name)
# are shown when their chat opens, without freezing the program: the chat
# window comes up, the program answers the next command, and its memory
# stays small.
#   road-transcript.sh BIN_DIR UI_SAMPLES_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

greeting="Sender like '$peer@%' and Message like '%我是小雅%'"
smoke_start_zavi
smoke_login
greeted() { [ "$(record_count "$greeting")" -gt 0 ] || zavi_gone; }
wait_for 300 greeted
greeted || fail "the scripted user's greeting is not in record.db"
smoke_exit

# The hostile records, stored as the greeting was: same sender and receiver.
db=$(record_dbs | head -n 1)
[ -n "$db" ] || fail "no record.db"
codes=$(printf '/wx%.0s' $(seq 10000))
links=$(seq 10000 37999 | sed 's|.*|http://example.com/page/& |' | tr -d '\n')
long=$(printf 'n%.0s' $(seq 5000))
sqlite3 "$db" <<SQL
insert into record(Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, FromType, SendDate, Type, Flag, Lock,
                   SubType, SessionID, MessageID, ServerID, Message, Matter, Key, DataSize, FileName)
  select Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, FromType, SendDate, 1, 4, Lock,
         1, 0, 0, 0, '$codes', '', '', -1, '' from record where $greeting limit 1;
insert into record(Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, FromType, SendDate, Type, Flag, Lock,
                   SubType, SessionID, MessageID, ServerID, Message, Matter, Key, DataSize, FileName)
  select Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, FromType, SendDate, 1, 4, Lock,
         1, 0, 0, 0, '$links', '', '', -1, '' from record where $greeting limit 1;
insert into record(Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, FromType, SendDate, Type, Flag, Lock,
                   SubType, SessionID, MessageID, ServerID, Message, Matter, Key, DataSize, FileName)
  select Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, 2, SendDate, 2, 4, Lock,
         4, 77, 7, 0, '$long.txt', '', '', 2400000, '/nowhere/$long.txt' from record where $greeting limit 1;
SQL

smoke_start_zavi
smoke_login
sleep 2
# The chat with the peer: its recent history holds the three records.
chat_window() { xdotool search --all --onlyvisible --pid "$zavi_pid" --name "小雅" >/dev/null 2>&1 || zavi_gone; }
QT_QPA_PLATFORM=xcb "$bin/zavi" "murmora:chat?jid=$peer" >"$work/second.out" 2>&1 || true
wait_for 300 chat_window
zavi_gone && fail "zavi ended while the chat opened"
chat_window || fail "the chat window did not open within 30 s"
# The program still answers: the same command line brings the window forward
# and the second start returns.
hand_over "$work/third.out" "murmora:chat?jid=$peer"
[ "$handed_status" = 0 ] || fail "zavi did not answer a command line after showing the chat"
sleep 1
grab road-transcript-hostile-history || true
rss=$(awk '/VmRSS/{print $2}' "/proc/$zavi_pid/status")
[ "$rss" -lt 400000 ] || fail "zavi holds ${rss} kB after showing the chat"
smoke_exit
echo "road transcript: the hostile history was shown in its chat; zavi answered and held ${rss} kB"
