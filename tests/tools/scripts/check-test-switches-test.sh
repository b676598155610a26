#!/usr/bin/env bash
# The release lane's check for test-only switches, proved on this test build (whose program and
# libraries carry them) and on small files: UTF-16 text alone is found, clean files pass, and a hit
# is reported whatever the size of the text around it.
#   check-test-switches-test.sh CHECK-SCRIPT BINARY...
set -uo pipefail
check="$1"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
expect() {  # expected-exit-code description files...
  local want="$1" what="$2"
  shift 2
  "$check" "$@" >"$work/out" 2>&1
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: exit code $got, expected $want" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
  fi
}

expect 1 "the test build" "$@"
for text in 'VORNAK_STANDIN_' 'stand-in: '; do
  grep -qF "test-only text \"$text\"" "$work/out" || { echo "FAIL: the test build: no hit for \"$text\"" >&2; failures=$((failures + 1)); }
done

head -c 200000 /dev/urandom | tr -d 'A-Za-z_:' >"$work/clean.bin"
expect 0 "a file without the texts" "$work/clean.bin"

{ cat "$work/clean.bin"; printf 'VORNAK_STANDIN_TOOLS' | iconv -f ASCII -t UTF-16LE; cat "$work/clean.bin"; } >"$work/utf16.bin"
expect 1 "UTF-16 text between large binary parts" "$work/utf16.bin"

{ cat "$work/clean.bin" "$work/clean.bin"; printf 'stand-in: core\n'; } >"$work/late.bin"
expect 1 "8-bit text after a large part" "$work/late.bin"

expect 2 "a missing file" "$work/missing.bin"
[ "$failures" = 0 ] && echo "check-test-switches: all cases pass"
exit $((failures > 0))
