#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tessaly and starts it on the embedded default
# database (the SQLite files the build writes into build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh
# Register the terminal controls the main window hosts, as an installation would.
controls=()
for f in TQ710B TQ710S TQ742E TQ706C TRW830C FontForTQ; do
  [ -f "build/bin/lib$f.so" ] && controls+=("build/bin/lib$f.so")
done
if [ ${#controls[@]} -gt 0 ]; then
  build/tools/tessaly_regsvr "${controls[@]}" || echo "warning: a terminal control could not be registered" >&2
fi
exec build/bin/tessaly "$@"
