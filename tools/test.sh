#!/usr/bin/env bash
# The one command that sets up a fresh Debian 12 machine and passes every test:
# installs the packages, starts PostgreSQL, builds, runs ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/pg-start.sh
bash tools/build.sh
export TESSALY_PG_HOST=${TESSALY_PG_HOST:-127.0.0.1}
export TESSALY_PG_PORT=${TESSALY_PG_PORT:-5432}
export TESSALY_PG_USER=${TESSALY_PG_USER:-tessaly_test}
export TESSALY_PG_PASSWORD=${TESSALY_PG_PASSWORD:-tessaly_test}
ctest --test-dir build -j "$(nproc)" --output-on-failure --timeout 600
