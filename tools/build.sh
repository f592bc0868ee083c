#!/usr/bin/env bash
# Configures and builds Tessaly into ./build (one configuration).
# tools/build.sh DIR OPTIONS... builds into DIR with extra CMake options instead.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > /dev/null
cmake --build "$dir" -j "$(nproc)"
