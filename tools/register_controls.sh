#!/usr/bin/env bash
# Registers the terminal controls the main window hosts in the user's control registry
# (${XDG_CONFIG_HOME:-$HOME/.config}/tessaly/controls.reg), as an installation would.
# tools/register_controls.sh [BUILD_DIR]   (default: the build folder beside tools/)
set -euo pipefail
build=${1:-"$(dirname "$0")/../build"}
controls=()
for f in TQ710B TQ710S TQ742E TQ706C TRW830C FontForTQ; do
  [ -f "$build/bin/lib$f.so" ] && controls+=("$build/bin/lib$f.so")
done
[ ${#controls[@]} -gt 0 ] || exit 0
exec "$build/tools/tessaly_regsvr" "${controls[@]}"
