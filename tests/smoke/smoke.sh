#!/usr/bin/env bash
# The smoke test of the real program:
#   smoke.sh BIN_DIR UI_SAMPLES_DIR
# starts zavi-devservice and zavi under Xvfb on a free display, logs in as
# the demo user through the login page's fields and Enter key (xdotool),
# checks in the service's log that the login, the roster request and the
# presence arrived and that the scripted user's greeting is in the user's
# record.db, saves a picture of the display into UI_SAMPLES_DIR, then ends
# zavi from its main menu and checks that it exits with status 0 and leaves
# no process behind. The steps and their variables are in lib.sh.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin "$1" "$2"

greeting="Sender like '$peer@%' and Message like '%我是小雅%'"
before=$(record_count "$greeting")

smoke_start_zavi
grab smoke-zavi-login-page || true
smoke_login

greeted() { [ "$(record_count "$greeting")" -gt "$before" ] || zavi_gone; }
wait_for 300 greeted
zavi_gone && fail "zavi ended before the greeting was stored"
greeted || fail "the scripted user's greeting is not in record.db"

sleep 2
grab smoke-zavi-logged-in || fail "no picture of the display"

smoke_exit
echo "smoke: zavi logged in as $user, was greeted, and ended cleanly"
