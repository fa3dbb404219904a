#!/usr/bin/env bash
# Builds and runs every benchmark program under Wine (the `benchmarks` build
# target), then the interpreter suite beside Lua and CPython
# (bench/interpreter/compare.sh). Prints one line per figure,
#   name: ratio X (plugin A us, direct B us, N runs)
# each measured beside its direct Win32 counterpart in the same run. A program
# that fails shows its whole output, and the script then exits non-zero.
# Uses the i686 build where this machine runs 32-bit programs, else the
# x86_64 test build, and says which.
#
#   scripts/bench.sh [--counts] [--request-types]
#     --counts         under each figure, what one call costs on each side,
#                      counted rather than timed: wineserver requests, Win32
#                      calls, host service calls and, where valgrind is
#                      installed, instructions (bench/README.md says how);
#                      and the interpreter suite's instructions per program
#     --request-types  with --counts, the requests and Win32 calls by name
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
counts=0 types=()
for arg in "$@"; do
  case "$arg" in
    --counts) counts=1 ;;
    --request-types) types=(--request-types) ;;
    --help|-h) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench.sh: unknown option $arg (see --help)" >&2; exit 2 ;;
  esac
done
"$top/scripts/install-deps.sh"
. "$top/scripts/machine.sh"
rb_runnable_build bench
cd "$top"
cmake --preset "$preset" >/dev/null
export WINEDEBUG=-all
# The build's own progress goes to standard output, dropped here; figures,
# failures and compiler errors come on standard error.
if [ "$counts" = 0 ]; then
  cmake --build --preset "$preset" -j"$(nproc)" --target benchmarks -- --no-print-directory 2>&1 >/dev/null
  # The interpreter's programs beside the same programs in Lua and CPython.
  bash "$top/bench/interpreter/compare.sh" --build "$preset"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
cmake --build --preset "$preset" -j"$(nproc)" --target benchmarks -- --no-print-directory 2>"$work/timed" >/dev/null ||
  status=1
valgrind=()
if command -v valgrind >/dev/null; then
  valgrind=(--valgrind)
else
  echo "bench: valgrind is not installed: instructions are not counted (shown as -)"
fi
WINEPREFIX=$build/wineprefix-counts bash "$top/bench/count-benchmarks.sh" "${valgrind[@]}" "${types[@]}" \
  "$build"/bin/*_bench.exe >"$work/counts" || status=1
# Each timed figure with the lines under it, then its counts: the lines from
# "name: counts" up to the next figure's name.
awk -v counts="$work/counts" '
  function flush() {
    if (pending in block) { print block[pending]; delete block[pending] }
    pending = ""
  }
  BEGIN {
    while ((getline line < counts) > 0) {
      if (line ~ /: counts per call over /) { name = line; sub(/: counts per call over .*/, "", name); block[name] = line; continue }
      if (name != "") block[name] = block[name] "\n" line
    }
  }
  /^ / && pending != "" { print; next }
  { flush(); print }
  /: ratio / { pending = $0; sub(/: ratio .*/, "", pending) }
  END { flush(); for (name in block) print block[name] }
' "$work/timed"
compare_counts=()
[ ${#valgrind[@]} -gt 0 ] && compare_counts=(--counts)
bash "$top/bench/interpreter/compare.sh" --build "$preset" "${compare_counts[@]}" || status=1
exit "$status"
