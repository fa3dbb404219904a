#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12: the i686 and
# x86_64 mingw-w64 toolchains, 32-bit and 64-bit Wine, CMake, GoogleTest's
# sources and nlohmann/json's headers (rbhost's JSON output), and clang with
# its sanitizer and libFuzzer runtimes (the language's native build), and
# Lua 5.4 (the interpreter suite's comparison, bench/interpreter). Quiet
# and quick when everything is already there.
set -euo pipefail

need=()
command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev)
{ command -v cmake >/dev/null && command -v ctest >/dev/null; } || need+=(cmake)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
{ dpkg -s wine32:i386 >/dev/null 2>&1 && command -v wine >/dev/null; } || need+=(wine wine32:i386)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
command -v zip >/dev/null || need+=(zip)
command -v xmllint >/dev/null || need+=(libxml2-utils)
command -v clang++ >/dev/null || need+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
command -v lua5.4 >/dev/null || need+=(lua5.4)

[ ${#need[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (${need[*]}); run as root" >&2
  exit 1
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
echo "install-deps: installing ${need[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
