#!/usr/bin/env bash
# The README's CI recipe, run as written (all but the package installation)
# in a scratch folder with a fresh $HOME, where the release tarball and a
# built plug-in stand where the recipe expects them.
# Usage: readme_ci_recipe.sh README.md RELEASE.tar.gz PLUGIN.dll
set -euo pipefail
readme=$1 tarball=$2 plugin=$3
[ -f "$tarball" ] || { echo "no $tarball: build it with cmake --build --preset i686 --target release" >&2; exit 1; }
# The job's script lines: "    - command", between the recipe's markers.
mapfile -t lines < <(sed -n '/^<!-- ci-recipe -->$/,/^<!-- end ci-recipe -->$/p' "$readme" |
  sed -n '/^  script:$/,/^  [a-z]/s/^    - //p')
[ ${#lines[@]} -gt 0 ] || { echo "no CI recipe in $readme" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
unset XDG_CACHE_HOME RBHOST_EXE RBHOST_PREFIX WINEPREFIX
mkdir -p "$HOME" "$work/build"
cp "$tarball" "$work/"
cp "$plugin" "$work/build/my_plugin.dll"
cd "$work"
ran=0
for line in "${lines[@]}"; do
  case "$line" in
    dpkg\ * | apt-get\ * | sudo\ *) echo "(not run here: $line)"; continue ;;
  esac
  echo "+ $line"
  bash -euo pipefail -c "$line"
  ran=$((ran + 1))
done
[ "$ran" -ge 2 ] || { echo "only $ran recipe lines ran" >&2; exit 1; }
[ -s rbhost-check.xml ] || { echo "the recipe wrote no rbhost-check.xml" >&2; exit 1; }
grep -q '<testsuite name="my_plugin.dll"' rbhost-check.xml || { echo "rbhost-check.xml does not report my_plugin.dll" >&2; exit 1; }
echo "readme_ci_recipe: $ran lines ran; JUnit report for my_plugin.dll written"
