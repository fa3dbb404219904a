#!/usr/bin/env bash
# Shows that two clean builds of one commit give the same bytes, so that a
# user can check a download against this source: builds the shipped files
# again from a fresh clone of HEAD in another folder and compares them with
# build/'s (the seven DLLs, rbhost.exe for i686 and x86_64, the release
# tarball and the Windows zip).
# Usage: scripts/reproducible.sh   (after the i686 build made release and
# windows_zip; the working tree must be as committed)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
if [ -n "$(git -C "$top" status --porcelain)" ]; then
  echo "reproducible: not compared, the working tree differs from HEAD"
  exit 3
fi
version=$(sed -n 's/^project(rb_plugins VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
deliverables=$(sed -n 's/^set(RB_DELIVERABLES \(.*\))$/\1/p' "$top/CMakeLists.txt")
files="rbhost-$version-linux.tar.gz rb-plugins-$version-win32.zip bin/rbhost.exe x64-tool/bin/rbhost.exe"
for name in $deliverables; do files="$files bin/${name}_plugin.dll"; done
for f in $files; do
  [ -f "$build/$f" ] || { echo "reproducible: no build/$f (cmake --build --preset i686 --target release windows_zip)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-hardlinks "$top" "$work/source"
cmake -S "$work/source" -B "$work/build" --toolchain "$work/source/cmake/toolchain-i686-mingw.cmake" \
  -DRB_BUILD_TESTS=OFF --log-level=WARNING >/dev/null
log=$work/build.log
if ! cmake --build "$work/build" -j"$(nproc)" --target release windows_zip -- --no-print-directory >"$log" 2>&1; then
  cat "$log"
  echo "reproducible: the second build failed" >&2
  exit 1
fi
differ=() count=0
for f in $files; do
  count=$((count + 1))
  cmp -s "$build/$f" "$work/build/$f" || differ+=("$f")
done
if [ ${#differ[@]} -gt 0 ]; then
  echo "reproducible: ${#differ[@]} of $count files differ between two clean builds: ${differ[*]}"
  exit 1
fi
echo "reproducible: $count files the same bytes in two clean builds of $(git -C "$top" rev-parse --short HEAD) (DLLs, rbhost.exe x2, tarball, zip)"
