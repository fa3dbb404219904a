#!/usr/bin/env bash
# Builds every benchmark program (each bench/<dir>/ holds one or more) and runs
# each under Wine. Prints one line per figure,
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
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$toolchain" >/dev/null
mapfile -t programs < <(sed -n 's/^[[:space:]]*add_executable(\([A-Za-z0-9_]*\).*/\1/p' "$top"/bench/*/CMakeLists.txt | sort -u)
[ ${#programs[@]} -gt 0 ] || { echo "bench: no benchmark programs" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build "$build" -j"$(nproc)" --target "${programs[@]}" -- --no-print-directory >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
. "$top/cmake/wine-env.sh"
"$top/cmake/wine-prefix.sh"
status=0
cd "$build/bin"
for program in "${programs[@]}"; do
  # Output to a file, not a pipe: Wine's own background processes may hold a
  # pipe open after the program has ended.
  if "$WINE" "./$program.exe" >"$log" 2>&1; then
    grep ': ratio ' "$log" || { echo "$program: printed no figure"; status=1; }
  else
    echo "$program: FAILED"
    sed 's/^/  /' "$log"
    status=1
  fi
done
exit $status
