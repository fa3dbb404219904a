#!/usr/bin/env bash
# Makes $WINEPREFIX on first use; safe when several tests start at once.
# RB_WINE_ARCH=x86_64 makes a win64 prefix with 64-bit Wine.
set -euo pipefail
: "${WINEPREFIX:?}"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-env.sh"
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[ -f "$WINEPREFIX/.rbhost-ready" ] && exit 0
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
[ -f "$WINEPREFIX/.rbhost-ready" ] && exit 0
"$WINE" wineboot -i >/dev/null 2>&1
"$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
# A crashing test program ends at once: its "debugger" is a command that
# returns, instead of winedbg, which would wait for ever without a console.
aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
"$WINE" reg add "$aedebug" /v Debugger /d 'C:\windows\system32\cmd.exe /c rem %ld %ld' /f >/dev/null 2>&1
"$WINE" reg add "$aedebug" /v Debugger /d 'C:\windows\syswow64\cmd.exe /c rem %ld %ld' /f /reg:32 >/dev/null 2>&1 || true
"$WINESERVER" -w
touch "$WINEPREFIX/.rbhost-ready"
