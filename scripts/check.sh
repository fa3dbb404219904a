#!/usr/bin/env bash
# Runs `rbhost check` on plug-in DLLs in a throwaway Wine prefix that sees
# nothing of this machine: no drive but its own C:, where the DLLs and
# rbhost.exe are copied, so that nothing the checked plug-ins are made to do
# (a command line, a shortcut path, a file type's program) reaches the
# machine's files. The prefix is removed afterwards.
# Usage: scripts/check.sh DLL... [rbhost check options]
#   RBHOST=path/to/rbhost.exe (default: beside the first DLL, else build/bin)
#   RB_WINE_ARCH=i686|x86_64 (default: from rbhost.exe)
# --output FILE names a file on this machine; the report is copied there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dlls=() args=() output=
while [ $# -gt 0 ]; do
  case "$1" in
    --output) output=${2:?--output needs a file}; shift 2 ;;
    --output=*) output=${1#--output=}; shift ;;
    --only|--skip|--strictness|--seed|--repeat|--timeout-ms|--format) args+=("$1" "${2:?$1 needs a value}"); shift 2 ;;
    -*) args+=("$1"); shift ;;
    *) dlls+=("$1"); shift ;;
  esac
done
[ ${#dlls[@]} -gt 0 ] || { echo "usage: scripts/check.sh DLL... [rbhost check options]" >&2; exit 2; }
rbhost=${RBHOST:-$(dirname "${dlls[0]}")/rbhost.exe}
[ -f "$rbhost" ] || rbhost=$top/build/bin/rbhost.exe
[ -f "$rbhost" ] || { echo "check.sh: no rbhost.exe (set RBHOST)" >&2; exit 2; }
if [ -z "${RB_WINE_ARCH:-}" ]; then
  pe=$(od -An -tu4 -j60 -N4 "$rbhost" | tr -d ' ')
  case $(od -An -tx2 -j$((pe + 4)) -N2 "$rbhost" | tr -d ' ') in
    8664) RB_WINE_ARCH=x86_64 ;;
    *) RB_WINE_ARCH=i686 ;;
  esac
fi
export RB_WINE_ARCH WINEDEBUG=-all
WINEPREFIX=$(mktemp -d /tmp/rbcheck-prefix.XXXXXX)
export WINEPREFIX
. "$top/cmake/wine-env.sh"
cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
}
trap cleanup EXIT
echo "check.sh: a throwaway prefix ($RB_WINE_ARCH) with no drive but C:" >&2
"$top/cmake/wine-prefix.sh"
# Every drive but C: goes, Z: (the whole file system) first.
find "$WINEPREFIX/dosdevices" -mindepth 1 -maxdepth 1 ! -name c: -exec rm -f {} +
folder=$WINEPREFIX/drive_c/rbcheck
mkdir -p "$folder"
cp "$rbhost" "$folder/rbhost.exe"
names=()
for dll in "${dlls[@]}"; do
  cp "$dll" "$folder/"
  names+=("$(basename "$dll")")
done
# Wine's own processes start with no output of ours to hold open.
"$WINESERVER" -p </dev/null >/dev/null 2>&1
"$WINE" cmd /c exit </dev/null >/dev/null 2>&1
status=0
if [ -n "$output" ]; then
  "$WINE" 'C:\rbcheck\rbhost.exe' check "${names[@]}" "${args[@]}" --output 'C:\rbcheck\report' </dev/null || status=$?
  cp "$folder/report" "$output" 2>/dev/null || { echo "check.sh: no report written" >&2; [ $status -ne 0 ] || status=1; }
else
  "$WINE" 'C:\rbcheck\rbhost.exe' check "${names[@]}" "${args[@]}" </dev/null || status=$?
fi
exit $status
