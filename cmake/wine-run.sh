#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix, making the
# prefix on first use (null graphics driver, so windows need no display).
# Usage: wine-run.sh PROGRAM.exe [ARGS...]   (WINEPREFIX may be preset;
# RB_WINE_ARCH=x86_64 for the x86_64 test build's programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:=${RBHOST_WINEPREFIX:-$PWD/wineprefix}}"
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
. "$here/wine-env.sh"
"$here/wine-prefix.sh"
exec "$WINE" "$@"
