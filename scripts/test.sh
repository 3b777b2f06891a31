#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test and
# every fuzz target; then every test again against a throwaway PostgreSQL server, so each
# statement is proven on both engines. Every benchmark is built in the same build and started
# once with --benchmark_list_tests (it lists its cases and ends before preparing anything, so
# this takes a few seconds): one that no longer compiles, links or starts is seen here; running
# them stays manual. Last, the tree's tests run again in a small build without sanitizers, on
# both engines: under AddressSanitizer the tree's node memory is left out (each node is then an
# allocation of its own, so that a use after free is seen), so only that build runs it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/test"
fuzz="$here/build/fuzz"
plain="$here/build/plain"
plain_tests=(platform_widgets_TreeView catalogue_ModTV catalogue_ModTVSendTo)
plain_match="^($(IFS='|'; echo "${plain_tests[*]}"))\$"
# clang builds the fuzz targets (libFuzzer is clang's); ctest runs them beside the tests.
QV_EXTRA_PACKAGES="clang libclang-rt-14-dev postgresql libbenchmark-dev" \
  "$here/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_TESTS=ON -DQV_BENCH=ON \
  -DQV_FUZZ_DIR="$fuzz"
CC=clang CXX=clang++ cmake -S "$here/tests/fuzz" -B "$fuzz" >/dev/null
cmake --build "$fuzz" -j "$(nproc)"
cmake -S "$here" -B "$plain" -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=OFF -DQV_TESTS=ON -DQV_BENCH=OFF >/dev/null
cmake --build "$plain" -j "$(nproc)" --target "${plain_tests[@]/#/tst_}"

cluster="$(mktemp -d /tmp/qv-test-pg.XXXXXX)"
trap '"$here/scripts/pg-cluster.sh" stop "$cluster"' EXIT
eval "$("$here/scripts/pg-cluster.sh" start "$cluster")"

# The tests' timeouts hold while each core runs three jobs (the tests' own and two of other work);
# on a machine busier than that once everything is built, every timeout is multiplied to match.
timeout_scale=$("$here/scripts/timeout-scale.sh" "$(cut -d' ' -f1 /proc/loadavg)" "$(nproc)")
echo "== Test timeouts times $timeout_scale (load $(cut -d' ' -f1 /proc/loadavg) on $(nproc) processors)"
for b in "$build" "$plain"; do cmake -S "$here" -B "$b" -DQV_TIMEOUT_SCALE="$timeout_scale" >/dev/null; done

cd "$build"
status=0
echo "== Every benchmark starts"
for b in "$build"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen timeout 30 "$b" --benchmark_list_tests=true >/dev/null 2>&1 ||
    { echo "$(basename "$b") does not start"; status=1; }
done
echo "== Tests on SQLite, and the fuzz targets"
env -u QV_TEST_PGHOST ctest --output-on-failure -j "$(nproc)" "$@" || status=1
echo "== Tests on PostgreSQL"
QV_TEST_PGHOST="$QV_TEST_PGHOST" QV_TEST_PGUSER="$QV_TEST_PGUSER" \
  ctest --output-on-failure -j "$(nproc)" -E '^fuzz_' "$@" || status=1
echo "== The tree's tests without sanitizers, on SQLite and on PostgreSQL"
cd "$plain"
env -u QV_TEST_PGHOST ctest --output-on-failure -j "$(nproc)" -R "$plain_match" || status=1
QV_TEST_PGHOST="$QV_TEST_PGHOST" QV_TEST_PGUSER="$QV_TEST_PGUSER" \
  ctest --output-on-failure -j "$(nproc)" -R "$plain_match" || status=1
exit $status
