#!/usr/bin/env bash
# Runs benchmark programs in counting mode (`--count N`) under a wineserver
# that traces every request, so that each figure's sides report wineserver
# requests, Win32 calls and host service calls per call; with --valgrind,
# instructions too, under callgrind.
#
#   count-benchmarks.sh [options] PROGRAM.exe...
#     --calls N          calls counted per side (default 20)
#     --check            the programs' short round: smaller data (1 MB of
#                        output, not 50), the same calls
#     --valgrind         count instructions as well (much slower)
#     --request-types    the requests and Win32 calls by name
#     --format json      one JSON document per program, each on its lines
#     --write FILE       write the request, Win32 and service counts to FILE
#                        (JSON, one section per build), keeping other builds'
#     --compare FILE     compare them with FILE's section for this build;
#                        exit 1 and name each difference when they differ
#
# WINEPREFIX must name a prefix used by nothing else while this runs: its
# server is stopped and started again with tracing on. RB_WINE_ARCH as for
# the build (i686 or x86_64).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
calls=20 valgrind=0 types=() check=() format=text write= compare=
programs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --calls) calls=$2; shift 2 ;;
    --valgrind) valgrind=1; shift ;;
    --check) check=(--check); shift ;;
    --request-types) types=(--request-types); shift ;;
    --format) format=$2; shift 2 ;;
    --write) write=$2; shift 2 ;;
    --compare) compare=$2; shift 2 ;;
    --help|-h) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "count-benchmarks.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) programs+=("$1"); shift ;;
  esac
done
[ ${#programs[@]} -gt 0 ] || { echo "count-benchmarks.sh: no benchmark program named (see --help)" >&2; exit 2; }
: "${WINEPREFIX:?count-benchmarks.sh: set WINEPREFIX to a prefix of its own}"
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
. "$here/../cmake/wine-env.sh"
"$here/../cmake/wine-prefix.sh"

work=$(mktemp -d)
trap '"$WINESERVER" -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
# Wine's view of a Linux path: its Z: drive is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w >/dev/null 2>&1 || true
# In the foreground, so that its trace goes to our file; persistent, so
# that it lives from one program to the next.
"$WINESERVER" -f -p -d1 2>"$work/trace" &
"$WINE" cmd /c exit </dev/null >/dev/null 2>&1

json_files=()
status=0
for program in "${programs[@]}"; do
  name=$(basename "$program" .exe)
  run=("$WINE" "$program")
  if [ "$valgrind" = 1 ]; then
    mkdir -p "$work/callgrind-$name"
    export RB_BENCH_CALLGRIND
    RB_BENCH_CALLGRIND=$(windows_path "$work/callgrind-$name")
    run=(valgrind --tool=callgrind --trace-children=yes --instr-atstart=no -q
         "--callgrind-out-file=$work/callgrind-$name/cg.%p" "${run[@]}")
  fi
  want=$format
  [ -n "$write$compare" ] && want=json
  # Output to files, not pipes: Wine's background processes may hold a pipe
  # open after the program has ended.
  if RB_BENCH_TRACE=$(windows_path "$work/trace") "${run[@]}" --count "$calls" --format "$want" "${check[@]}" "${types[@]}" \
       >"$work/$name.out" 2>"$work/$name.err" </dev/null; then
    if [ -n "$write$compare" ]; then
      json_files+=("$work/$name.out")
    else
      # The figures' counts alone: a program's other notes are for its timed run.
      awk '/: counts per call over / { on = 1; print; next } on && /^  / { print; next } { on = 0 }' "$work/$name.out"
    fi
  else
    echo "$name: FAILED (exit $?)" >&2
    sed 's/^/  /' "$work/$name.out" "$work/$name.err" >&2
    status=1
  fi
done
[ "$status" = 0 ] || exit 1
if [ -n "$write$compare" ]; then
  IFS='|'
  cmake -DMODE="${write:+write}${compare:+compare}" -DGOLDEN="$write$compare" -DBUILD="${RB_WINE_ARCH:-i686}" \
        -DINPUTS="${json_files[*]}" -P "$here/counts.cmake"
fi
