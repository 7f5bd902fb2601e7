#!/usr/bin/env bash
# The service's invitation into a room, in the real program:
#   road-invitation.sh BIN_DIR UI_SAMPLES_DIR
# logs in as the demo user under Xvfb; the development service's tea-house
# owner invites the demo user into the tea house at each login, and the
# invitation must reach the user's record.db as a system notice (type 5)
# from the room's address, not be dropped as a chat from a room the user is
# not in. Then ends zavi from its main menu.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

invitation="Sender like 'teahouse@conference.mur%' and Type = 5 and Message like '%邀请你加入聊天室%'"
before=$(record_count "$invitation")

smoke_start_zavi
smoke_login

invited() { [ "$(record_count "$invitation")" -gt "$before" ] || zavi_gone; }
wait_for 300 invited
zavi_gone && fail "zavi ended before the invitation was stored"
invited || fail "the room invitation is not in record.db as a system notice"
grep -q "invited $user into teahouse@conference.mur" "$work/devservice.log" 2>/dev/null ||
  fail "the service did not log the invitation"

smoke_exit
echo "smoke: the tea house's invitation reached $user as a system notice"
