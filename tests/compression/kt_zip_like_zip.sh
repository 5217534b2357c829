#!/usr/bin/env bash
# kt zip beside zip -r on the same operands: the entry names (as typed, relative), no
# archive when nothing could be added, and names outside the code page kept in UTF-8.
# Usage: kt_zip_like_zip.sh KT. Exit 77 (skipped) when a needed tool is missing.
set -euo pipefail
kt=$1
for tool in zip python3 cmp; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
# The file entries of an archive (zip -r also lists folders: left out), their bit 11, in order.
names() {
  python3 -c '
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    utf8 = i.flag_bits >> 11 & 1
    name = i.filename if utf8 else i.filename.encode("cp437").decode("cp1252")
    if not name.endswith("/"):
        print(name, utf8)' "$1" | sort
}

mkdir -p w/zt/sub w/other
echo a >w/zt/a.txt
echo b >w/zt/sub/b.txt
echo c >w/other/c.txt
echo q >w/q  # a name of one letter: "./q" is the shortest path with a "./" step
cd w
# Relative, with "./" and ".." steps, and absolute operands.
for operands in "zt" "./zt other/c.txt" "./q" "../w/zt" "$PWD/zt" "." "./"; do
  rm -f ../k.zip ../z.zip
  # shellcheck disable=SC2086
  "$kt" zip ../k.zip $operands || fail "kt zip $operands"
  # shellcheck disable=SC2086
  zip -qr ../z.zip $operands
  [ "$(names ../k.zip)" = "$(names ../z.zip)" ] ||
    fail "kt zip $operands: $(names ../k.zip | tr '\n' ' ') / zip: $(names ../z.zip | tr '\n' ' ')"
done

# Nothing to add: no archive written, an existing one left as it was, exit non-zero as zip.
rm -f k.zip z.zip
if "$kt" zip k.zip gone 2>err; then fail "kt zip of nothing exits 0"; fi
grep -q "nothing to do" err || fail "kt zip of nothing says: $(cat err)"
[ ! -e k.zip ] || fail "kt zip of nothing wrote k.zip"
if zip -qr z.zip gone >/dev/null 2>&1; then fail "zip of nothing exits 0"; fi
[ ! -e z.zip ] || fail "zip of nothing wrote z.zip"
mkdir empty
echo keep >k.zip
if "$kt" zip k.zip empty gone 2>/dev/null; then fail "kt zip of an empty folder exits 0"; fi
[ "$(cat k.zip)" = keep ] || fail "kt zip of nothing changed the existing archive"

# A name that code page 1252 cannot hold: every name stored, in UTF-8 with bit 11.
rm -f k.zip
echo x >"zt/日本.txt"
"$kt" zip k.zip zt 2>err || fail "kt zip with a UTF-8 name: $(cat err)"
[ ! -s err ] || fail "kt zip with a UTF-8 name says: $(cat err)"
[ "$(names k.zip)" = "$(printf 'zt/a.txt 1\nzt/sub/b.txt 1\nzt/日本.txt 1')" ] ||
  fail "UTF-8 names: $(names k.zip | tr '\n' ' ')"
# The same as an operand.
rm -f k.zip
"$kt" zip k.zip "zt/日本.txt" zt/a.txt 2>err || fail "kt zip of a UTF-8 operand: $(cat err)"
[ "$(names k.zip)" = "$(printf 'zt/a.txt 1\nzt/日本.txt 1')" ] ||
  fail "UTF-8 operand: $(names k.zip | tr '\n' ' ')"
# Names the code page holds stay in it, bit 11 clear.
rm -f k.zip "zt/日本.txt"
echo y >"zt/café.txt"
"$kt" zip k.zip zt
[ "$(names k.zip)" = "$(printf 'zt/a.txt 0\nzt/café.txt 0\nzt/sub/b.txt 0')" ] ||
  fail "code page names: $(names k.zip | tr '\n' ' ')"
echo "kt zip names entries as zip -r does"
