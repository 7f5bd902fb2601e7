#!/usr/bin/env bash
# Prints the include graph between the program's folders (one line per pair:
# "from -> to  (includes)") and fails when the folders include each other in
# a circle, naming the folders of the circle.
#
#   scripts/floors.sh [--quiet]
#
# A folder is a library or window folder: app/cms/engine and app/cms/window,
# app/<name>, outside/<name>, controls/, and the top folders of the
# libraries. Tests, benchmarks and tools are left out: they sit above all.
#
# It also fails when the program's floors are crossed: the windows (app/chat,
# app/contacts, app/cms/window and the main window in app/shell) stand side
# by side and never include one another; what they share (app/session)
# includes no window; and nothing includes the composition root
# (app/program), which stands above them all. The libraries (platform,
# core, outside/*, xmpp, nevaro, controls, app/store, app/cms/engine)
# include nothing of the program's other folders.
set -euo pipefail
cd "$(dirname "$0")/.."
quiet=0
[ "${1:-}" = --quiet ] && quiet=1

edges=$(mktemp)
trap 'rm -f "$edges" "$edges.loop"' EXIT
sources=(platform core outside xmpp nevaro app controls)
# One pass: every include of a source file that names a file of the tree.
{
  git ls-files -- "${sources[@]}" | sed 's/^/FILE /'
  git grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' -- "${sources[@]}" |
    grep -E '^[^:]*\.(h|hpp|cpp|cc):' | sed -E 's/^([^:]*):[^"]*"([^"]*)".*/INC \1 \2/'
} | awk '
  function folder(p,  a, n) {
    n = split(p, a, "/")
    if (a[1] == "app" && a[2] == "cms" && n > 3) return a[1] "/" a[2] "/" a[3]
    if ((a[1] == "app" || a[1] == "outside") && n > 2) return a[1] "/" a[2]
    return a[1]
  }
  $1 == "FILE" { known[$2] = 1; next }
  $1 == "INC" && ($3 in known) { f = folder($2); t = folder($3); if (f != t) count[f " " t]++ }
  END { for (k in count) print k, count[k] }
' | sort >"$edges"

if [ "$quiet" = 0 ]; then
  awk '{printf "%-18s -> %-18s (%d)\n", $1, $2, $3}' "$edges"
fi

windows=" app/chat app/contacts app/cms/window app/shell "
# The libraries under the program: they include nothing of app/ but
# themselves (storage and the content-page engine live there, Qt-free).
libraries=" platform core xmpp nevaro controls app/store app/cms/engine "
crossed=$(awk -v windows="$windows" -v libraries="$libraries" '
  index(windows, " " $1 " ") && index(windows, " " $2 " ") { print "  " $1 " -> " $2 " (a window includes another)" }
  $1 == "app/session" && (index(windows, " " $2 " ") || $2 == "app/program") { print "  " $1 " -> " $2 " (the shared floor includes a window)" }
  $2 == "app/program" { print "  " $1 " -> " $2 " (the composition root is included)" }
  (index(libraries, " " $1 " ") || $1 ~ /^outside\//) && $2 ~ /^app\// { print "  " $1 " -> " $2 " (a library includes the program)" }
' "$edges")
if [ -n "$crossed" ]; then
  echo "floors: the program's floors are crossed:" >&2
  echo "$crossed" >&2
  exit 1
fi

# tsort names the folders of each circle it meets on its standard error.
if ! awk '{print $1, $2}' "$edges" | tsort >/dev/null 2>"$edges.loop"; then
  echo "floors: the folders include each other in a circle:" >&2
  grep -v 'input contains a loop' "$edges.loop" | sed 's/^tsort: /  /' >&2
  exit 1
fi
[ "$quiet" = 1 ] || echo "floors: no circle between the folders"
