#!/usr/bin/env bash
# Builds the seven plug-ins and rbhost, then runs every example program
# through the rbhost command: each shows one plug-in at work. Uses the i686
# build (the deliverables) where this machine runs 32-bit programs, else the
# x86_64 test build. Prints the examples alone; a failed build prints its log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
. "$top/scripts/machine.sh"
rb_runnable_build demo >/dev/null
cd "$top"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j"$(nproc)" --target rbhost_bundle -- --no-print-directory; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "demo: the $preset build failed" >&2
  exit 1
fi
# The build tree's prefix, made quietly here, rather than one in ~/.cache.
export RBHOST_PREFIX="$build/wineprefix" RBHOST_ARCH=$RB_WINE_ARCH
WINEPREFIX=$RBHOST_PREFIX "$top/cmake/wine-prefix.sh"
for example in examples/*.rbs; do
  echo "== $example"
  "$top/scripts/rbhost" run "$example"
done
