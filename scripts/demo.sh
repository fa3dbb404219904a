#!/usr/bin/env bash
# Builds the plug-ins and shows what each registers and answers, under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target rbhost sysinfo_plugin -- --no-print-directory >/dev/null
export WINEPREFIX="$build/wineprefix"
"$top/cmake/wine-run.sh" "$build/bin/rbhost.exe" describe sysinfo_plugin.dll
