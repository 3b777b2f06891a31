#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test and
# every fuzz target.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/test"
fuzz="$here/build/fuzz"
# clang builds the fuzz targets (libFuzzer is clang's); ctest runs them beside the tests.
QV_EXTRA_PACKAGES="clang libclang-rt-14-dev" \
  "$here/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_TESTS=ON -DQV_FUZZ_DIR="$fuzz"
CC=clang CXX=clang++ cmake -S "$here/tests/fuzz" -B "$fuzz" >/dev/null
cmake --build "$fuzz" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
