#!/usr/bin/env bash
# The one command that sets up a fresh Debian 12 machine and passes every test:
# installs the packages, starts PostgreSQL, builds, runs ctest.
#   --sanitize  builds a second tree (build-sanitize) with AddressSanitizer and
#               UndefinedBehaviorSanitizer and runs the whole suite there; any report fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
options=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  options=(-DTESSALY_SANITIZE=ON)
  # Every report ends the process with an error; leaks are checked at exit. The only
  # suppressions are start-up leaks of system libraries (see the file).
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/sanitize/lsan.supp:print_suppressions=0}
fi
bash tools/deps.sh
bash tools/pg-start.sh
bash tools/build.sh "$dir" "${options[@]}"
export TESSALY_PG_HOST=${TESSALY_PG_HOST:-127.0.0.1}
export TESSALY_PG_PORT=${TESSALY_PG_PORT:-5432}
export TESSALY_PG_USER=${TESSALY_PG_USER:-tessaly_test}
export TESSALY_PG_PASSWORD=${TESSALY_PG_PASSWORD:-tessaly_test}
ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --timeout 600
