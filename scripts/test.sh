#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" -- --no-print-directory >/dev/null
WINEPREFIX="$build/wineprefix" "$top/cmake/wine-prefix.sh"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
