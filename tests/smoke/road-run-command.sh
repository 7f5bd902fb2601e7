#!/usr/bin/env bash
# The run command of a fresh clone:
#   road-run-command.sh BIN_DIR UI_SAMPLES_DIR
# scripts/run.sh with a build folder of its own that does not exist yet:
# it configures it with its own defaults (no compiler cache), builds zavi
# and the development service, starts the service and zavi on the road's
# display. The demo user logs in through the login page, quits from the main
# menu, and run.sh ends with zavi's status 0 and stops the service.
# CMAKE_BUILD_PARALLEL_LEVEL bounds the build's jobs (all cores when unset).
#
# The fresh folder is configured and built from the same sources as the
# build that runs the road (BIN_DIR's), and its compilations are that
# build's: a compilation whose command is the one that made an object there
# copies that object (same-object.py, the fresh build's compiler launcher),
# any other one compiles. So the road waits for run.sh's configuration, the
# links and what differs, not for a second build of every source of zavi
# and the service (286 compilations, most of the plain stage's time on a
# busy machine).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
smoke_begin_display "$1" "$2"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

fresh="$work/build"
run_bin="$fresh/bin"
# lib.sh's login and failure report read the service's log in the work
# folder (run.sh has it in its build folder), and zavi's output, which is
# run.sh's here.
ln -s "$fresh/devservice.log" "$work/devservice.log"
# run.sh and what it starts (the build, the service, zavi) are a process
# group of their own, ended with the road whatever happens.
road_cleanup() {
  if kill -0 "$run_pid" 2>/dev/null; then
    kill -TERM -- "-$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
  fi
  smoke_cleanup
}
run_pid=""
trap road_cleanup EXIT
# What a new user's shell has: no configuration named for zavi, no compiler
# cache, the display's own platform; and the launcher that takes the objects
# made already (when the road's build has its compilation database).
launch=()
built_from=$(cd "$1/.." && pwd)
if [ -f "$built_from/compile_commands.json" ] && command -v python3 >/dev/null; then
  launch=(CMAKE_C_COMPILER_LAUNCHER="$source_dir/tests/smoke/same-object.py"
    CMAKE_CXX_COMPILER_LAUNCHER="$source_dir/tests/smoke/same-object.py"
    SMOKE_SAME_OBJECTS_FROM="$built_from" SMOKE_SAME_OBJECTS_TO="$fresh")
fi
env -u MURMORA_CONF -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER \
  QT_QPA_PLATFORM=xcb MURMORA_BUILD_DIR="$fresh" ${launch[@]+"${launch[@]}"} \
  setsid "$source_dir/scripts/run.sh" >"$work/zavi.out" 2>&1 &
run_pid=$!
run_gone() { ! kill -0 "$run_pid" 2>/dev/null; }

# The configuration and the links take a minute on a busy machine, a build
# without the objects many more: the road waits for run.sh's zavi, or its
# end, for as long as ctest lets it (the wait ends with the road's time).
started=$(date +%s)
run_started() { zavi_pid=$(pgrep -P "$run_pid" -x zavi) || run_gone; }
smoke_poll=1 wait_for 36000 run_started || true
[ -n "$zavi_pid" ] || fail "run.sh ended or did not start zavi"
objects="$fresh/same-objects.log"
echo "smoke: run.sh configured and built zavi in $(($(date +%s) - started)) s" \
  "($( { grep -c '^copied' "$objects" || true; } 2>/dev/null) objects copied," \
  "$( { grep -c '^compiled' "$objects" || true; } 2>/dev/null) compiled)" >&2
[ -x "$run_bin/zavi-devservice" ] || fail "run.sh did not build the development service"
[ -f "$run_bin/murmora.conf" ] || fail "the service wrote no configuration beside zavi"

smoke_await_window
smoke_login
grab road-run-command-main || true
smoke_quit
zavi_pid=""

status=0
wait "$run_pid" || status=$?
[ "$status" -eq 0 ] || fail "run.sh ended with status $status"
# run.sh stopped its service and took away the configuration naming its ports.
[ ! -e "$run_bin/murmora.conf" ] || fail "run.sh left the service's configuration behind"
for cmdline in /proc/[0-9]*/cmdline; do
  cmd=$({ tr '\0' ' ' <"$cmdline"; } 2>/dev/null || true)
  case "$cmd" in "$run_bin/"*) fail "a process of run.sh is left: $cmd" ;; esac
done
echo "smoke: the run command built, logged in and ended"
