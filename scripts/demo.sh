#!/usr/bin/env bash
# Builds the seven plug-ins and rbhost, then runs every example program under
# Wine: each shows one plug-in at work. Uses the i686 build (the deliverables)
# where this machine runs 32-bit programs, else the x86_64 test build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
. "$top/scripts/machine.sh"
if [ "$RB_CAN_RUN_I686" = 1 ]; then
  build=${BUILD_DIR:-$top/build} toolchain=toolchain-i686-mingw.cmake
  export RB_WINE_ARCH=i686
  echo "demo: the i686 plug-ins and rbhost"
else
  build=${BUILD_DIR_X64:-$top/build-x64} toolchain=toolchain-x86_64-mingw.cmake
  export RB_WINE_ARCH=x86_64
  echo "demo: the x86_64 test build (this machine cannot run 32-bit x86 programs)"
fi
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$toolchain" >/dev/null
cmake --build "$build" -j"$(nproc)" --target rbhost_bundle -- --no-print-directory >/dev/null
export WINEPREFIX="$build/wineprefix"
for example in "$top"/examples/*.rbs; do
  echo "== examples/$(basename "$example")"
  "$top/cmake/wine-run.sh" "$build/bin/rbhost.exe" run "$example"
done
