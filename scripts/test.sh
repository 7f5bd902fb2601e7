#!/usr/bin/env bash
# Sets up everything, builds Murmora and runs every test: the GoogleTest
# programs under AddressSanitizer and UndefinedBehaviorSanitizer, the real
# program and the real display in the plain build and again under those
# sanitizers, and the tests of the threaded libraries again under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The folders' floors: no circle, no window including another.
scripts/floors.sh --quiet
build=${MURMORA_BUILD_DIR:-build}
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# ctest in a build folder with the given options. When a test fails, the
# end of each failed test's own output (a sanitizer's report among it) is
# printed again after ctest's summary, where the end of the log shows it.
run_ctest() {
  local dir=$1
  shift
  local rc=0
  ctest --test-dir "$dir" --output-on-failure "$@" || rc=$?
  [ "$rc" = 0 ] && return 0
  local failed="$dir/Testing/Temporary/LastTestsFailed.log" log="$dir/Testing/Temporary/LastTest.log"
  if [ -f "$failed" ] && [ -f "$log" ]; then
    while IFS=: read -r number name; do
      echo "==== the end of what the failed test $name printed"
      awk -v n="$number" '
        $0 ~ "^" n "/[0-9]+ Test: " { on = 1 }
        on { print }
        on && /^<end of output>$/ { exit }' "$log" | tail -n 80
    done <"$failed"
  fi
  return "$rc"
}

# The plain build: the program, the tools, the benchmarks and the tests that
# need them or a real display (the roads of the real zavi, the gallery on
# Xvfb) or carry their own sanitizers (the fuzz replays). The GoogleTest
# programs are built and run once, in the sanitized build below; when that
# stage is skipped, they are built and run here.
with_asan=1
[ "${MURMORA_SKIP_ASAN:-0}" = 1 ] && with_asan=0
test_programs=ON
[ "$with_asan" = 1 ] && test_programs=OFF
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMURMORA_TEST_PROGRAMS="$test_programs" >/dev/null
cmake --build "$build" --parallel "$jobs"
run_ctest "$build" --parallel "$jobs" --timeout 300

# Every GoogleTest program (the libraries', the fuzz replay, the windows'
# on the offscreen platform) under AddressSanitizer and
# UndefinedBehaviorSanitizer: a failing case, a memory fault, a leak or
# undefined behaviour fails the run. Left out: the tests that need a real X
# display, and the fuzz entries built with the sanitizers already in the
# first build. Leaks inside system libraries (named in
# tests/sanitizers/lsan.supp) are not ours to mend and are not reported;
# the allocations' stacks are unwound in full (the system libraries keep no
# frame pointers), so that a library's name is found in them.
#
# The runtime's interception of __tls_get_addr stays off
# (intercept_tls_get_addr=0). gcc 12's runtime guesses the bounds of a
# thread-local block of a library loaded with dlopen (a Qt plugin and what it
# pulls in): when malloc has placed the block 16 bytes past a page boundary, it
# takes it for one that glibc 2.19 to 2.24 allocated behind a header, and reads
# the bounds from the 16 bytes before it, which are the allocator's own header.
# The leak check at exit then scans that made-up range and its tracer dies of
# SIGSEGV ("Tracer caught signal 11"): a test that passed fails. Nothing is lost
# with it off: with this glibc the runtime never finds a block's true bounds
# (anywhere else in a page it gives up), and the block itself is a heap block
# the dynamic loader allocated, which the leak check counts as reachable and
# scans, so what a library keeps there is not reported as leaked.
if [ "$with_asan" = 1 ]; then
  asan="$build-asan"
  cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURMORA_ASAN=ON \
    -DMURMORA_BUILD_BENCH=OFF >/dev/null
  targets=()
  for t in $(cmake --build "$asan" --target help | sed -n 's/^\([a-z0-9_]*_tests\): .*/\1/p'); do
    case "$t" in
      xdisplay_tests) ;;
      *) targets+=("$t") ;;
    esac
  done
  if [ ${#targets[@]} -gt 0 ]; then
    echo "AddressSanitizer and UndefinedBehaviorSanitizer: ${targets[*]}"
    cmake --build "$asan" --parallel "$jobs" --target "${targets[@]}"
    labels=$(IFS='|'; echo "${targets[*]}")
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0:intercept_tls_get_addr=0" \
    LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      run_ctest "$asan" --parallel "$jobs" --timeout 300 \
        -L "^($labels)\$" -E '^cmswindow_fuzz_action$'
  fi

  # The real zavi's roads and the kit's gallery on the virtual display, under
  # the same sanitizers: a use of freed memory or undefined behaviour on a
  # road (a window closed by its own handler, say) ends the program with a
  # report, and the road fails with it. Leaks are left to the test programs
  # above: the whole program's exit is not checked for them. The run
  # command's road builds a plain zavi of its own whatever build runs it:
  # the first stage has walked it.
  echo "AddressSanitizer and UndefinedBehaviorSanitizer: the real program's roads and the gallery"
  cmake --build "$asan" --parallel "$jobs"
  ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    run_ctest "$asan" --timeout 400 -L '^(smoke|xdisplay_tests)$' -E '^smoke_road_run_command$'
fi

[ "${MURMORA_SKIP_TSAN:-0}" = 1 ] && exit 0
tsan="$build-tsan"
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURMORA_TSAN=ON \
  -DMURMORA_BUILD_BENCH=OFF >/dev/null
available=$(cmake --build "$tsan" --target help | sed -n 's/^\([a-z_]*_tests\): .*/\1/p')
targets=()
for t in clock_tests platform_tests core_tests httpora_tests alloc_tests xmpp_tests roster_tests rooms_tests xmpphttp_tests nevaro_tests \
         content_tests vuzozadu_tests; do
  if grep -qx "$t" <<<"$available"; then targets+=("$t"); fi
done
[ ${#targets[@]} -eq 0 ] && exit 0
echo "ThreadSanitizer: ${targets[*]}"
cmake --build "$tsan" --parallel "$jobs" --target "${targets[@]}"
labels=$(IFS='|'; echo "${targets[*]}")
# The same guess under ThreadSanitizer clears the race history of whatever
# range the made-up bounds name, and a race there goes unreported: the
# interception of __tls_get_addr stays off here too (see above).
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 intercept_tls_get_addr=0" \
  run_ctest "$tsan" --parallel "$jobs" --timeout 300 -L "^($labels)\$"
