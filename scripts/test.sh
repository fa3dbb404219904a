#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" -- --no-print-directory >/dev/null
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
"$top/cmake/wine-prefix.sh"
# Wine's server and system processes outlive the program that starts them and
# keep its output open, which would hold a test's pipe until the whole run
# ends. Start them here, with no output, and stop them afterwards.
wineserver -k >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
cd "$build"
# One test at a time: Wine programs in one prefix share a server and a
# desktop, and side by side some of them were seen to stall each other.
ctest --output-on-failure "$@"
