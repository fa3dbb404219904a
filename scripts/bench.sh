#!/usr/bin/env bash
# Builds and runs every benchmark program under Wine (the `benchmarks` build
# target). Prints one line per figure,
#   name: ratio X (plugin A us, direct B us, N runs)
# each measured beside its direct Win32 counterpart in the same run. A program
# that fails shows its whole output, and the script then exits non-zero.
# Uses the i686 build where this machine runs 32-bit programs, else the
# x86_64 test build, and says which.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
. "$top/scripts/machine.sh"
rb_runnable_build bench
cd "$top"
cmake --preset "$preset" >/dev/null
export WINEDEBUG=-all
# The build's own progress goes to standard output, dropped here; figures,
# failures and compiler errors come on standard error.
cmake --build --preset "$preset" -j"$(nproc)" --target benchmarks -- --no-print-directory 2>&1 >/dev/null
