#!/usr/bin/env bash
# A plug-in author's first hour, from the release alone: unpack it in a
# scratch folder with a fresh $HOME, build examples/plugin with mingw-w64,
# and let its own CTest run `rbhost check` through rbhost_add_check; then
# describe the plug-in and run the project's BASIC program against it.
# Usage: example_through_release.sh RELEASE.tar.gz i686|x86_64
set -euo pipefail
tarball=$1 arch=$2
[ -f "$tarball" ] || { echo "no $tarball: build it with cmake --build --preset i686 --target release" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
unset XDG_CACHE_HOME RBHOST_EXE RBHOST_PREFIX WINEPREFIX
export RBHOST_ARCH=$arch
mkdir -p "$HOME"
cd "$work"
tar xzf "$tarball"
release=$(echo rbhost-*/)
release=$work/${release%/}

cmake -S "$release/examples/plugin" -B build -DCMAKE_TOOLCHAIN_FILE="$release/examples/plugin/mingw-$arch.cmake" >/dev/null
cmake --build build >/dev/null
ctest --test-dir build --output-on-failure
report=build/rbhost-check/rbhost_check_example_plugin.xml
[ -s "$report" ] || { echo "no JUnit report $report" >&2; exit 1; }
grep -q '<testsuite ' "$report" || { echo "$report is not a JUnit report" >&2; exit 1; }

"$release/bin/rbhost" describe build/example_plugin.dll
"$release/bin/rbhost" run "$release/examples/plugin/example.rbs" --plugin build/example_plugin.dll
# The seven plug-ins ship beside the i686 rbhost.exe, for the example programs.
if [ "$arch" = i686 ]; then
  "$release/bin/rbhost" run "$release/examples/sysinfo.rbs" | grep -q . ||
    { echo "examples/sysinfo.rbs printed nothing" >&2; exit 1; }
fi
[ -z "$(ls -A "$work" | grep -v -x -e home -e build -e "$(basename "$release")")" ] ||
  { echo "something was written beside the release: $(ls "$work")" >&2; exit 1; }
echo "example_through_release: built, checked and described through $(basename "$release")"
