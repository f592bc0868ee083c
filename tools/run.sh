#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tessaly and starts it on the embedded default
# database (the SQLite files the build writes into build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh
# Register the terminal controls the main window hosts, as an installation would.
bash tools/register_controls.sh build || echo "warning: a terminal control could not be registered" >&2
exec build/bin/tessaly "$@"
