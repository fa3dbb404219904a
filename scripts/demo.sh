#!/usr/bin/env bash
# Builds the seven plug-ins and rbhost, then runs every example program under
# Wine: each shows one plug-in at work.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target rbhost_bundle -- --no-print-directory >/dev/null
export WINEPREFIX="$build/wineprefix"
for example in "$top"/examples/*.rbs; do
  echo "== examples/$(basename "$example")"
  "$top/cmake/wine-run.sh" "$build/bin/rbhost.exe" run "$example"
done
