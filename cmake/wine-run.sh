#!/usr/bin/env bash
# Runs a Windows program under Wine in a build tree's own prefix, making the
# prefix on first use (null graphics driver, so windows need no display).
# The build runs its tests and benchmarks through it; people use rbhost.
# Usage: WINEPREFIX=/abs/build/wineprefix wine-run.sh PROGRAM.exe [ARGS...]
# (RB_WINE_ARCH=x86_64 for the x86_64 test build's programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:?wine-run.sh: set WINEPREFIX to the prefix of a build tree, e.g. $PWD/build/wineprefix}"
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
. "$here/wine-env.sh"
"$here/wine-prefix.sh"
exec "$WINE" "$@"
