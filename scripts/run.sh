#!/usr/bin/env bash
# Runs zavi against the development service on this machine: installs the
# Debian packages, builds the program and the service, starts the service
# (which writes murmora.conf beside zavi), runs zavi, and stops the service
# when zavi ends. Log in as 100100 with the password demo1234.
#
#   scripts/run.sh [zavi's arguments]
#
# ZAVI_DEV_ROSTER=N gives the demo account N more generated contacts.
# The service's log: build/devservice.log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${MURMORA_BUILD_DIR:-build}
bin="$build/bin"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# CMAKE_BUILD_PARALLEL_LEVEL, when set, bounds the build's jobs.
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target zavi zavi-devservice

conf="$bin/murmora.conf"
log="$build/devservice.log"
rm -f "$conf"
# The service remembers what it delivered, so the messages waiting at the
# first login arrive once, not at every run.
args=(--write-conf "$conf" --log "$log" --state "$build/devservice.state")
if [ -n "${ZAVI_DEV_ROSTER:-}" ]; then args+=(--roster "$ZAVI_DEV_ROSTER"); fi
"$bin/zavi-devservice" "${args[@]}" &
service=$!
stop_service() {
  if kill -0 "$service" 2>/dev/null; then
    kill -TERM "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
  fi
  # The configuration names this run's ports only.
  rm -f "$conf"
}
trap stop_service EXIT

# Looked for often: the service is ready in a fraction of a second, and
# zavi starts as soon as it is (at most 10 s).
for _ in $(seq 500); do
  [ -f "$conf" ] && break
  if ! kill -0 "$service" 2>/dev/null; then
    echo "run.sh: the development service did not start (see $log)" >&2
    exit 1
  fi
  sleep 0.02
done
[ -f "$conf" ] || { echo "run.sh: the development service did not get ready (see $log)" >&2; exit 1; }

echo "run.sh: log in as 100100 with the password demo1234; the service logs to $log"
status=0
"$bin/zavi" "$@" || status=$?
exit $status
