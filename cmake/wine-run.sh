#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix, making the
# prefix on first use (null graphics driver, so windows need no display).
# Usage: wine-run.sh PROGRAM.exe [ARGS...]   (WINEPREFIX may be preset;
# RB_WINE_ARCH=x86_64 for the x86_64 test build's programs)
#
# With RB_EXPECT_GTEST=1 (set on every GoogleTest program's test) a program
# that ends before GoogleTest has finished fails, whatever its exit status:
# GoogleTest deletes the TEST_PREMATURE_EXIT_FILE when it is done, so a file
# still there afterwards means the program stopped early.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:=${RBHOST_WINEPREFIX:-$PWD/wineprefix}}"
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
. "$here/wine-env.sh"
"$here/wine-prefix.sh"
if [ "${RB_EXPECT_GTEST:-}" != 1 ]; then
  exec "$WINE" "$@"
fi
marker=$(mktemp "${TMPDIR:-/tmp}/rb-premature-exit.XXXXXX")
trap 'rm -f "$marker"' EXIT
export TEST_PREMATURE_EXIT_FILE="Z:${marker//\//\\}"
status=0
"$WINE" "$@" || status=$?
if [ -e "$marker" ]; then
  echo "wine-run: $(basename "$1") ended before GoogleTest finished (exit status $status)" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
