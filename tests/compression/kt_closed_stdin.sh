#!/usr/bin/env bash
# Every kt command that reads standard input, started with standard input closed: exit 1
# with a message that says so, nothing on standard output, and no output file written
# (a file kt opens meanwhile must not be read in the input's place).
# Usage: kt_closed_stdin.sh KT.
set -euo pipefail
kt=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

failures=0
check() {
  local out="$1"; shift
  rm -f out.txt err.txt "$out"
  local rc=0
  "$kt" "$@" <&- > out.txt 2> err.txt || rc=$?
  if [ "$rc" != 1 ]; then
    echo "FAIL: kt $* <&- exited $rc: $(head -1 err.txt)" >&2; failures=$((failures + 1)); return
  fi
  grep -q "standard input" err.txt ||
    { echo "FAIL: kt $* <&- said: $(head -1 err.txt)" >&2; failures=$((failures + 1)); }
  [ ! -s out.txt ] || { echo "FAIL: kt $* <&- wrote to standard output" >&2; failures=$((failures + 1)); }
  [ -z "$out" ] || [ ! -e "$out" ] ||
    { echo "FAIL: kt $* <&- wrote $out" >&2; failures=$((failures + 1)); }
}

check "" gzip
check packed.gz gzip - packed.gz
check "" gunzip
check plain gunzip - plain
check "" deflate
check packed.z deflate - packed.z
check "" inflate
check "" md5
check "" md5 -
check "" md5 -c
check "" crc32
check "" crc32 -c -
check "" base64 encode
check "" base64 decode
check "" base64 urldecode
check "" codepage encode 1252
check "" codepage decode 1252
check "" strings -
check "" xml dump -
check formatted.xml xml format - formatted.xml
check "" xml format --tolerant - -
check out.png image disable - out.png
check out.png image scale --ppi 120 - out.png
check "" about --lang -
[ "$failures" = 0 ] || fail "$failures checks failed"
echo "every reader of standard input refuses a closed one"
