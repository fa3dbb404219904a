#!/usr/bin/env bash
# The interpreter suite: each program of bench/interpreter/programs run by
# rbhost's interpreter (under Wine), by Lua 5.4 and by CPython, the three
# sides taking turns for several rounds; prints each program's median time,
#   fib: rbhost 210.3 ms, Lua 12.1 ms, CPython 21.0 ms
# the time each program measures of its own work (start-up left out). The
# three must print the same result, which must be the one the BASIC
# program's header promises; any difference fails the script.
#
#   compare.sh [--build i686|x64] [--rounds N] [--counts] [PROGRAM...]
#
# --build: the build whose interpreter runs (default: i686 where this
# machine runs 32-bit programs, else x64). --counts adds each program's
# instructions under valgrind's callgrind: ours counted around the
# program's run alone (client requests in interpreter_bench, callgrind
# started with counting off); Lua's and CPython's whole run less the run of
# an empty script. LUA and PYTHON name other interpreters; a side whose
# interpreter is missing is left out, saying so.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
programs=$here/programs

usage() { sed -n '10p' "$0" | sed 's/^# *//'; }
rounds=5 counts=0 choice=
while [ $# -gt 0 ]; do
  case $1 in
    --build) choice=${2:?--build takes i686 or x64}; shift 2 ;;
    --rounds) rounds=${2:?--rounds takes a number}; shift 2 ;;
    --counts) counts=1; shift ;;
    -h|--help) usage; exit 0 ;;
    -*) usage >&2; exit 2 ;;
    *) break ;;
  esac
done
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(loop fib methods strings arrays variants)
for name in "${names[@]}"; do
  [ -f "$programs/$name.rbs" ] || { echo "compare.sh: no program $name" >&2; exit 2; }
done

. "$top/scripts/machine.sh"
case $choice in
  "") rb_runnable_build compare ;;
  i686)
    [ "$RB_CAN_RUN_I686" = 1 ] || { echo "compare.sh: this machine cannot run 32-bit x86 programs" >&2; exit 1; }
    preset=i686 build=$top/build RB_WINE_ARCH=i686
    echo "compare: the i686 build" ;;
  x64|x86_64)
    preset=x64 build=$top/build-x64 RB_WINE_ARCH=x86_64
    echo "compare: the x86_64 build" ;;
  *) usage >&2; exit 2 ;;
esac
export RB_WINE_ARCH
cd "$top"
[ -f "$build/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)" --target interpreter_bench -- --no-print-directory >/dev/null
exe=$build/bin/interpreter_bench.exe

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
. "$top/cmake/wine-env.sh"
"$top/cmake/wine-prefix.sh"
# Wine's server and system processes started once, before any timing, and
# stopped at the end.
"$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
"$WINE" cmd /c exit </dev/null >/dev/null 2>&1
tmp=$(mktemp -d)
trap '"$WINESERVER" -k >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT

lua=${LUA:-lua5.4}
python=${PYTHON:-python3}
sides=(rbhost)
if command -v "$lua" >/dev/null; then sides+=(lua); else echo "compare: Lua left out: no $lua"; fi
if command -v "$python" >/dev/null; then
  # The interpreter itself, not a launcher's script (pyenv's) that callgrind
  # would count in its place.
  python=$("$python" -c 'import sys; print(sys.executable)')
  sides+=(python)
else
  echo "compare: CPython left out: no $python"
fi
label() { case $1 in rbhost) echo rbhost ;; lua) echo Lua ;; python) echo CPython ;; esac; }

# run SIDE NAME: the program's two lines, its result and "elapsed_us<TAB>N".
run() {
  case $1 in
    rbhost) "$WINE" "$exe" --run "$2" </dev/null >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; return 1; } ;;
    lua) "$lua" "$programs/$2.lua" >"$tmp/out" ;;
    python) "$python" "$programs/$2.py" >"$tmp/out" ;;
  esac
  tr -d '\r' <"$tmp/out"
}

failed=0
expected() { sed -n "s/^' prints: //p" "$programs/$1.rbs" | tr -d '\r'; }
# check SIDE NAME OUTPUT: the side's result is the promised one.
check() {
  local want got
  want=$(expected "$2")
  got=$(printf '%s\n' "$3" | head -1)
  if [ "$got" != "$want" ]; then
    echo "FAILED: $2: $(label "$1") printed \"$got\", expected \"$want\"" >&2
    failed=1
    return 1
  fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.1f", v[int((NR + 1) / 2)] / 1000 }'; }

for name in "${names[@]}"; do
  for ((r = 0; r < rounds; ++r)); do
    # Each round starts with another side, so drift falls on all alike.
    for ((k = 0; k < ${#sides[@]}; ++k)); do
      side=${sides[$(((r + k) % ${#sides[@]}))]}
      out=$(run "$side" "$name") || { echo "FAILED: $name: $(label "$side") did not run" >&2; failed=1; continue; }
      check "$side" "$name" "$out" || continue
      printf '%s\n' "$out" | sed -n 's/^elapsed_us\t//p' >>"$tmp/$name.$side"
    done
  done
  line="$name:"
  sep=" "
  for side in "${sides[@]}"; do
    [ -s "$tmp/$name.$side" ] || continue
    line+="$sep$(label "$side") $(median <"$tmp/$name.$side") ms"
    sep=", "
  done
  echo "$line"
done

if [ "$counts" = 1 ]; then
  if ! command -v valgrind >/dev/null; then
    echo "compare: no counts: valgrind is missing"
  else
    echo "compare: instructions (callgrind), millions"
    # collected LOG...: the instructions callgrind counted, over every
    # process it followed.
    collected() { sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$@" | awk '{ s += $1 } END { print s + 0 }'; }
    # native COMMAND...: the instructions of a whole run.
    native() {
      rm -f "$tmp"/cg.log*
      valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$tmp/cg.log" "$@" >/dev/null
      collected "$tmp"/cg.log
    }
    : >"$tmp/empty.lua"
    : >"$tmp/empty.py"
    base_lua=0 base_python=0
    for side in "${sides[@]}"; do
      case $side in
        lua) base_lua=$(native "$lua" "$tmp/empty.lua") ;;
        python) base_python=$(native "$python" "$tmp/empty.py") ;;
      esac
    done
    for name in "${names[@]}"; do
      line="$name:"
      sep=" "
      for side in "${sides[@]}"; do
        case $side in
          rbhost)
            rm -f "$tmp"/cg.log*
            # Wine's own processes are followed too, with counting off.
            valgrind --tool=callgrind --instr-atstart=no --trace-children=yes --callgrind-out-file=/dev/null \
              --log-file="$tmp/cg.log.%p" "$WINE" "$exe" --run "$name" </dev/null >"$tmp/out" 2>&1
            n=$(collected "$tmp"/cg.log.*) ;;
          lua) n=$(($(native "$lua" "$programs/$name.lua") - base_lua)) ;;
          python) n=$(($(native "$python" "$programs/$name.py") - base_python)) ;;
        esac
        line+="$sep$(label "$side") $(awk -v n="$n" 'BEGIN { printf "%.1f M", n / 1e6 }')"
        sep=", "
      done
      echo "$line"
    done
  fi
fi
exit $failed
