# Sourced: sets WINE and WINESERVER for RB_WINE_ARCH (i686, the default, or
# x86_64). The x86_64 test build calls 64-bit Wine's loader and server
# directly: Debian's `wine` starts the 32-bit loader first, even for a 64-bit
# program, and fails on machines that cannot run 32-bit code.
case "${RB_WINE_ARCH:-i686}" in
  x86_64)
    WINE=/usr/lib/wine/wine64
    WINESERVER=/usr/lib/wine/wineserver64
    ;;
  i686)
    WINE=wine
    WINESERVER=wineserver
    ;;
  *)
    echo "RB_WINE_ARCH must be i686 or x86_64, not ${RB_WINE_ARCH}" >&2
    exit 2
    ;;
esac
export WINE WINESERVER
