#!/usr/bin/env bash
# rbhost check's JUnit report is XML that a real parser accepts, with one
# testsuite per plug-in, in the order given, whose counts agree with its
# testcases; a failure, an error and a skip are each among them.
# Usage: junit_parses.sh XMLLINT RBHOST.EXE [RUNNER...]
# (RUNNER: what runs a Windows program here, e.g. cmake/wine-run.sh)
set -euo pipefail
xmllint=$1
rbhost=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
report=$work/report.xml
# The program runs under Wine, which sees the Unix root as drive Z:.
target=$report
[ $# -gt 0 ] && target="Z:${report//\//\\}"
plugins=(clean_probe_plugin.dll faulty_records_plugin.dll faulty_probe_plugin.dll)

status=0
"$@" "$rbhost" check "${plugins[@]}" --only records,members --timeout-ms 2000 --seed 1 \
  --format junit --output "$target" >"$work/output.txt" 2>&1 || status=$?
fail() {
  echo "junit_parses: $*" >&2
  cat "$work/output.txt" >&2
  [ -f "$report" ] && cat "$report" >&2
  exit 1
}
# The faulty plug-ins fail.
[ "$status" -eq 1 ] || fail "rbhost check exited $status, not 1"
[ -s "$report" ] || fail "no report written"
"$xmllint" --noout "$report" || fail "the report is not well-formed XML"

xpath() { "$xmllint" --xpath "$1" "$report"; }
suites=$(xpath 'count(/testsuites/testsuite)')
[ "$suites" = ${#plugins[@]} ] || fail "$suites testsuites for ${#plugins[@]} plug-ins"
for i in $(seq 1 "$suites"); do
  suite="/testsuites/testsuite[$i]"
  name=$(xpath "string($suite/@name)")
  [ "$name" = "${plugins[$((i - 1))]}" ] || fail "testsuite $i is named \"$name\", not ${plugins[$((i - 1))]}"
  for pair in tests:testcase failures:testcase/failure errors:testcase/error skipped:testcase/skipped; do
    attribute=${pair%%:*}
    elements=${pair#*:}
    said=$(xpath "string($suite/@$attribute)")
    counted=$(xpath "count($suite/$elements)")
    [ "$said" = "$counted" ] || fail "testsuite $name says $attribute=\"$said\" but has $counted"
  done
done
for element in failure error skipped; do
  [ "$(xpath "count(//testcase/$element)")" -ge 1 ] || fail "no $element element"
done
echo "junit_parses: $suites testsuites, $(xpath 'count(//testcase)') testcases, well-formed"
