#!/usr/bin/env bash
# Builds Murmora with line and branch coverage (gcov) in build-coverage, runs
# every test except the real-display smoke roads, and prints the line and
# branch coverage of each library and window folder. A full report per file
# is left in build-coverage/coverage/ (index.html, summary.json).
#
#   scripts/coverage.sh            build, run the tests, report
#   scripts/coverage.sh --report   report again from the last run
#
# MURMORA_COVERAGE_JOBS caps the build's and the tests' parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MURMORA_COVERAGE_DIR:-build-coverage}
# A shared machine: MURMORA_COVERAGE_JOBS=4 nice scripts/coverage.sh
jobs=${MURMORA_COVERAGE_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

scripts/install-deps.sh
if ! command -v gcovr >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: gcovr"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends gcovr >/dev/null
fi

if [ "${1:-}" != --report ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURMORA_COVERAGE=ON \
    -DMURMORA_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
  # The build's lines go to a log; only a failed build shows them.
  echo "Building with coverage in $build (log: $build/coverage-build.log)"
  if ! cmake --build "$build" --parallel "$jobs" >"$build/coverage-build.log" 2>&1; then
    grep -E -B2 -A12 'error|FAILED' "$build/coverage-build.log" | head -n 80 >&2
    echo "The coverage build failed: $build/coverage-build.log" >&2
    exit 1
  fi
  # Counts of an earlier run would add up with this one.
  find "$build" -name '*.gcda' -delete
  # A failing test still leaves its counts: report them, then say so.
  status=0
  ctest --test-dir "$build" --parallel "$jobs" --timeout 300 -LE '^smoke$' \
    --output-on-failure >"$build/coverage-tests.log" 2>&1 || status=$?
  echo "Tests: $(grep -E 'tests passed' "$build/coverage-tests.log" || echo 'no summary')"
else
  status=0
fi

# Notes files of objects the build no longer makes (a removed source or
# target, from a build of an earlier commit) describe old line numbers and
# would be merged with the current ones: only current objects count.
ninja -C "$build" -t targets all | sed -n 's/^\(.*\.o\): .*/\1/p' | sort >"$build/objects.txt"
find "$build" -name '*.gcno' | sed "s|^$build/||" | sort | while read -r notes; do
  grep -qxF "${notes%.gcno}.o" "$build/objects.txt" || rm -f "$build/$notes" "$build/${notes%.gcno}.gcda"
done

out="$build/coverage"
rm -rf "$out"
mkdir -p "$out"
# Only the project's own code: not the tests, their fakes, the benchmarks,
# the build's generated files (moc, skin) or the system's headers.
gcovr --root . -j "$jobs" \
  --filter '(platform|core|xmpp|nevaro|outside|controls|app)/' \
  --exclude-unreachable-branches --exclude-throw-branches \
  --json-summary "$out/summary.json" --json-summary-pretty \
  --html-details "$out/index.html" "$build" >/dev/null 2>"$out/gcovr.log" || {
  cat "$out/gcovr.log" >&2
  exit 1
}

# One line per library or window folder: platform, core, xmpp, nevaro,
# outside/<lib>, controls/<control>, app/<folder>, app/cms/<part>.
python3 - "$out/summary.json" <<'EOF'
import json, sys
from collections import OrderedDict

def folder(path):
    parts = path.split('/')
    if parts[0] in ('outside', 'controls') and len(parts) > 2:
        return '/'.join(parts[:2])
    if parts[0] == 'app' and len(parts) > 2:
        if parts[1] == 'cms' and len(parts) > 3:
            return '/'.join(parts[:3])
        return '/'.join(parts[:2])
    if parts[0] == 'app':
        return 'app'
    return parts[0]

totals = {}
for f in json.load(open(sys.argv[1]))['files']:
    t = totals.setdefault(folder(f['filename']), [0, 0, 0, 0])
    t[0] += f['line_covered']; t[1] += f['line_total']
    t[2] += f['branch_covered']; t[3] += f['branch_total']

order = ['platform', 'core', 'xmpp', 'nevaro', 'outside', 'controls', 'app']
def key(name):
    top = name.split('/')[0]
    return (order.index(top) if top in order else len(order), name)

def pct(hit, total):
    return f'{100.0 * hit / total:5.1f}%' if total else '    - '

print(f"{'folder':<22}{'lines':>8}{'of':>8}{'branches':>10}{'of':>8}")
all_ = [0, 0, 0, 0]
for name in sorted(totals, key=key):
    t = totals[name]
    all_ = [a + b for a, b in zip(all_, t)]
    print(f'{name:<22}{pct(t[0], t[1]):>8}{t[1]:>8}{pct(t[2], t[3]):>10}{t[3]:>8}')
print(f"{'all':<22}{pct(all_[0], all_[1]):>8}{all_[1]:>8}{pct(all_[2], all_[3]):>10}{all_[3]:>8}")
EOF
echo "Per file: $out/index.html"
if [ "$status" -ne 0 ]; then
  echo "Some tests failed: $build/coverage-tests.log" >&2
fi
exit "$status"
