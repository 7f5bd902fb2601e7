#!/usr/bin/env bash
# Probe: same-object.py copies an object from the road's build when the
# command and the source are unchanged, but a header the source includes
# is newer than that object (edited after the build, a checkout, a build
# that did not finish). A real compile of the fresh folder would fail on
# the header; the launcher hands back the old object and says it succeeded.
# Passes (exit 0) when the launcher compiles; fails when it copies.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src" "$tmp/from" "$tmp/to"
printf '#define VALUE 1\n' >"$tmp/src/h.h"
printf '#include "h.h"\nint value(void) { return VALUE; }\n' >"$tmp/src/a.c"
cc=$(command -v cc)
cat >"$tmp/from/compile_commands.json" <<JSON
[{"directory": "$tmp/from", "command": "$cc -I$tmp/src -o a.o -c $tmp/src/a.c", "file": "$tmp/src/a.c", "output": "a.o"}]
JSON
(cd "$tmp/from" && "$cc" -I"$tmp/src" -o a.o -c "$tmp/src/a.c")
sleep 1
# The header changes after the object was made; the source does not.
printf 'this is not C\n' >"$tmp/src/h.h"
real=0
(cd "$tmp/to" && "$cc" -I"$tmp/src" -o real.o -c "$tmp/src/a.c" 2>/dev/null) || real=$?
[ "$real" != 0 ] || { echo "probe broken: the real compile succeeded"; exit 2; }
status=0
(cd "$tmp/to" && SMOKE_SAME_OBJECTS_FROM="$tmp/from" SMOKE_SAME_OBJECTS_TO="$tmp/to" \
  "$here/same-object.py" "$cc" -I"$tmp/src" -MD -MT a.o -MF a.o.d -o a.o -c "$tmp/src/a.c" 2>/dev/null) || status=$?
cat "$tmp/to/same-objects.log" 2>/dev/null || true
if [ "$status" = 0 ]; then
  echo "FAULT: the launcher succeeded (status 0) where the compile fails (status $real): a stale object was copied"
  exit 1
fi
echo "ok: the launcher compiled and failed as the compile does (status $status)"
