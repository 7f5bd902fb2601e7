#!/usr/bin/env bash
# Probe: road-busy-instance.sh on a machine where the resumed zavi takes a
# few seconds to come back to its socket (here: continued 6 s late, as a loaded
# machine may leave it unscheduled for a while after it runs again).
# The third start waits only the program's own hand-over wait (5 s) for
# the queue of the closed connections to be taken; then it shows its busy
# box and waits for the box, and the road fails "the third start did not
# end" after a minute, though nothing is wrong with the program. The road
# should wait for the queue to be taken (the socket's backlog empty)
# before the third start.
#   busy-instance-slow-resume.sh BIN_DIR UI_SAMPLES_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
road=$(mktemp "$here/.probe-busy-XXXXXX.sh")
trap 'rm -f "$road"' EXIT
sed 's|^kill -CONT "\$zavi_pid"$|( sleep 6; kill -CONT "$zavi_pid" ) \&|' \
  "$here/road-busy-instance.sh" >"$road"
grep -q 'sleep 6; kill -CONT' "$road" || { echo "probe broken: the road changed"; exit 2; }
bash "$road" "$@"
