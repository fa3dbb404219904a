#!/usr/bin/env bash
# The rbhost command on Linux: paths as a Linux user types them, exit
# statuses passed through, nothing written into the current folder but the
# report asked for, --version, and --sandbox's copies in and out.
# Usage: launcher_test.sh LAUNCHER BIN_FOLDER   (RBHOST_EXE, RBHOST_ARCH,
# RBHOST_PREFIX and XDG_CACHE_HOME set by the test)
set -uo pipefail
launcher=$1 bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/here" "$work/plug ins" "$work/other"
cp "$bin/sysinfo_plugin.dll" "$work/plug ins/"
cp "$bin/sysinfo_plugin.dll" "$work/other/"
cp "$bin/broken_bad_declaration_plugin.dll" "$work/plug ins/"
printf 'Print "hi " + Str(6 * 7)\n' >"$work/plug ins/hello.rbs"
cd "$work/here"

failures=0
# expect STATUS PATTERN ARGS...: rbhost ARGS exits STATUS and its output
# (standard output and error) matches PATTERN (grep -E).
expect() {
  local status=$1 pattern=$2 out rc
  shift 2
  out=$("$launcher" "$@" 2>&1)
  rc=$?
  if [ "$rc" != "$status" ] || ! grep -qE -- "$pattern" <<<"$out"; then
    echo "FAILED: rbhost $* exited $rc (expected $status), output not matching /$pattern/:"
    sed 's/^/  | /' <<<"$out"
    failures=$((failures + 1))
  else
    echo "ok: rbhost $*"
  fi
}

expect 0 'method Username as string' describe "../plug ins/sysinfo_plugin.dll"
expect 0 'method Username as string' describe "$work/plug ins/sysinfo_plugin.dll"
expect 1 'does not parse|unknown type|invalid' describe "../plug ins/broken_bad_declaration_plugin.dll"
expect 2 'unknown option --bogus' describe --bogus "../plug ins/sysinfo_plugin.dll"
expect 0 'usage: rbhost describe' describe --help
expect 0 'rbhost check --sandbox' --help
expect 0 '^hi 42' run "../plug ins/hello.rbs" --plugin "../plug ins/sysinfo_plugin.dll"
expect 0 "^rbhost [0-9.]+ \\(${RBHOST_ARCH}\\)" --version
expect 0 "^Windows build: ${RBHOST_ARCH} " --version
expect 0 "^Wine: wine-" --version
expect 0 '1 passed, 0 failed' check "../plug ins/sysinfo_plugin.dll" --only members --seed 1 --format json \
  --output report.json
grep -q '"file": "Z:' report.json 2>/dev/null || { echo "FAILED: no JSON report in the current folder"; failures=$((failures + 1)); }
rm -f report.json
expect 2 '--sandbox is for rbhost check' describe --sandbox "../plug ins/sysinfo_plugin.dll"
expect 2 'two plug-ins named sysinfo_plugin.dll' check --sandbox "../plug ins/sysinfo_plugin.dll" ../other/sysinfo_plugin.dll
expect 0 '1 passed, 0 failed' check --sandbox "../plug ins/sysinfo_plugin.dll" --only members --seed 1 \
  --format junit --output=../other/report.xml
grep -q '<testsuite name="sysinfo_plugin.dll"' ../other/report.xml 2>/dev/null ||
  { echo "FAILED: --sandbox did not copy the report out"; failures=$((failures + 1)); }
expect 1 'cannot write' check --sandbox "../plug ins/sysinfo_plugin.dll" --only members --output ../missing/report.xml

left=$(ls -A "$work/here")
[ -z "$left" ] || { echo "FAILED: written into the current folder: $left"; failures=$((failures + 1)); }
ls "$XDG_CACHE_HOME/rbhost/$RBHOST_ARCH" | grep -q sandbox &&
  { echo "FAILED: a sandbox was left behind"; failures=$((failures + 1)); }
echo "launcher_test: $failures failed"
[ "$failures" -eq 0 ]
