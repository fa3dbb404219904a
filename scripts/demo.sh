#!/usr/bin/env bash
# Builds the seven plug-ins and rbhost, then runs every example program under
# Wine: each shows one plug-in at work. Uses the i686 build (the deliverables)
# where this machine runs 32-bit programs, else the x86_64 test build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
. "$top/scripts/machine.sh"
rb_runnable_build demo
cd "$top"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)" --target rbhost_bundle -- --no-print-directory >/dev/null
export WINEPREFIX="$build/wineprefix"
for example in "$top"/examples/*.rbs; do
  echo "== examples/$(basename "$example")"
  "$top/cmake/wine-run.sh" "$build/bin/rbhost.exe" run "$example"
done
