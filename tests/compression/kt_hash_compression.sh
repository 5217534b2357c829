#!/usr/bin/env bash
# Drives the kt commands of the hashing and compression services and checks them against
# the system's tools (md5sum, base64, gzip, unzip, Python's zlib and zipfile).
# Usage: kt_hash_compression.sh KT. Exit 77 (skipped) when a needed tool is missing.
set -euo pipefail
kt=$1
for tool in md5sum base64 gzip unzip python3 cmp; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

head -c 300000 /dev/urandom > random.bin
python3 -c "import sys; sys.stdout.write('alpha beta gamma delta\n' * 20000)" > text.txt
: > empty

# md5: the same lines as md5sum, files and standard input.
[ "$("$kt" md5 random.bin text.txt empty)" = "$(md5sum random.bin text.txt empty)" ] || fail "kt md5 differs from md5sum"
[ "$("$kt" md5 < text.txt)" = "$(md5sum < text.txt)" ] || fail "kt md5 of standard input"
if "$kt" md5 missing random.bin > out.txt 2> err.txt; then fail "kt md5 of a missing file succeeded"; fi
grep -q "random.bin" out.txt || fail "kt md5 stopped at the missing file"
grep -q "missing" err.txt || fail "kt md5 did not name the missing file"

# Many files, hashed side by side: md5sum's lines in the order of the arguments, the
# missing ones reported each in its place, standard input read once.
mkdir many
for i in $(seq 1 300); do head -c $((i * 97)) random.bin > many/f$i; done
set -- many/f*
[ "$("$kt" md5 "$@")" = "$(md5sum "$@")" ] || fail "kt md5 of many files differs from md5sum"
if "$kt" md5 many/f1 nothing1 many/f2 nothing2 many/f3 > out.txt 2> err.txt; then fail "kt md5 with missing files succeeded"; fi
[ "$(cat out.txt)" = "$(md5sum many/f1 many/f2 many/f3)" ] || fail "kt md5 lines around missing files"
md5sum many/f1 nothing1 many/f2 nothing2 many/f3 2>&1 >/dev/null | sed 's/^md5sum:/kt md5:/' > theirs.txt || true
cmp -s err.txt theirs.txt || fail "kt md5 errors out of order, or not md5sum's: $(cat err.txt)"
[ "$("$kt" md5 many/f5 - many/f6 - < text.txt)" = "$(printf '%s  many/f5\n%s  -\n%s  many/f6\n%s  -' \
  "$(md5sum < many/f5 | cut -c1-32)" "$(md5sum < text.txt | cut -c1-32)" \
  "$(md5sum < many/f6 | cut -c1-32)" "$(md5sum < /dev/null | cut -c1-32)")" ] || fail "kt md5 with standard input twice"

# On one processor (the CPU set of taskset -c) the calling thread hashes every file as it
# comes to it: the same lines, errors and standard input.
if command -v taskset >/dev/null; then
  one=(taskset -c "$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')")
  [ "$("${one[@]}" "$kt" md5 "$@")" = "$(md5sum "$@")" ] || fail "kt md5 on one processor differs from md5sum"
  if "${one[@]}" "$kt" md5 many/f1 nothing1 - many/f2 < text.txt > out.txt 2> err.txt; then
    fail "kt md5 on one processor with a missing file succeeded"
  fi
  [ "$(cat out.txt)" = "$(printf '%s  many/f1\n%s  -\n%s  many/f2' \
    "$(md5sum < many/f1 | cut -c1-32)" "$(md5sum < text.txt | cut -c1-32)" \
    "$(md5sum < many/f2 | cut -c1-32)")" ] || fail "kt md5 on one processor: lines around stdin"
  grep -q "^kt md5: nothing1: No such file or directory$" err.txt || fail "kt md5 on one processor did not name the missing file"
else
  echo "note: taskset is not installed; the one-processor run is left out"
fi

# crc32: Python's zlib.crc32 as 8 lower-case hex digits.
for f in random.bin text.txt empty; do
  want=$(python3 -c "import sys, zlib; print('%08x  %s' % (zlib.crc32(open(sys.argv[1], 'rb').read()), sys.argv[1]))" "$f")
  [ "$("$kt" crc32 "$f")" = "$want" ] || fail "kt crc32 $f"
done
[ "$(printf 123456789 | "$kt" crc32 -)" = "cbf43926  -" ] || fail "kt crc32 check value"

# base64 and elfhash.
[ "$("$kt" base64 encode < random.bin)" = "$(base64 -w0 < random.bin)" ] || fail "kt base64 encode"
base64 < random.bin | tr -d '\n' | "$kt" base64 decode > back.bin
cmp -s back.bin random.bin || fail "kt base64 decode"
[ "$(printf '%s' '-_8' | "$kt" base64 urldecode | od -An -tx1 | tr -d ' ')" = "fbff" ] || fail "kt base64 urldecode"
[ "$("$kt" elfhash printf "")" = "$(printf '125371814\n0')" ] || fail "kt elfhash"
[ "$("$kt" elfhash printf)" = "125371814" ] || fail "kt elfhash of a single text"

# gzip members: any gzip reader unpacks them; kt gunzip prints the stored name.
for level in none fastest default max; do
  "$kt" gzip -f --level $level text.txt text.gz
  gzip -t text.gz || fail "gzip -t rejects the $level member"
  gzip -dc text.gz | cmp -s - text.txt || fail "gzip -dc of the $level member"
done
[ "$("$kt" gunzip text.gz back.txt)" = "text.txt" ] || fail "kt gunzip name"
cmp -s back.txt text.txt || fail "kt gunzip data"
"$kt" gzip --name inner.dat < random.bin | "$kt" gunzip > back.bin 2> name.txt
cmp -s back.bin random.bin || fail "kt gzip | kt gunzip"
[ "$(cat name.txt)" = "inner.dat" ] || fail "kt gunzip name on standard error"
# A member from gzip carries a real time in MTIME, not the data's Adler-32: read from a
# named file by its trailer, refused by the library's reader on standard input.
gzip -c text.txt > foreign.gz
"$kt" gunzip foreign.gz foreign.out > /dev/null && cmp -s foreign.out text.txt || fail "kt gunzip of gzip's member"
if "$kt" gunzip - foreign.in.out < foreign.gz 2> err.txt; then fail "kt gunzip accepted gzip's member on stdin"; fi
[ ! -e foreign.in.out ] || fail "kt gunzip wrote output for a rejected member"

# zlib streams.
for level in none fastest default max; do
  "$kt" deflate --level $level random.bin random.z
  python3 -c "import sys, zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1], 'rb').read()))" random.z | cmp -s - random.bin || fail "zlib.decompress of the $level stream"
  "$kt" inflate random.z back.bin
  cmp -s back.bin random.bin || fail "kt inflate of the $level stream"
done
if "$kt" inflate text.gz bad.out 2> /dev/null; then fail "kt inflate accepted a gzip member"; fi

# zip: unzip -t accepts the archive; a missing path is reported, the archive still written.
mkdir -p tree/sub tree/.hidden
cp text.txt tree/a.txt; cp random.bin tree/sub/b.bin; echo tiny > tree/sub/c; echo h > tree/.hidden/h
"$kt" zip --root tree out.zip tree
unzip -tq out.zip > /dev/null || fail "unzip -t rejects the archive"
[ "$(unzip -Z1 out.zip | sort | tr '\n' ' ')" = "a.txt sub/b.bin sub/c " ] || fail "archive names: $(unzip -Z1 out.zip | tr '\n' ' ')"
# The root comes off only the names that begin with it at a folder boundary.
mkdir -p data olddata logs catalogs
echo a > data/a.txt; echo o > olddata/a.txt; echo l > logs/x.log; echo c > catalogs/app.log
"$kt" zip --root data prefix.zip data/a.txt olddata/a.txt logs/x.log catalogs/app.log
[ "$(unzip -Z1 prefix.zip | tr '\n' ' ')" = "a.txt olddata/a.txt logs/x.log catalogs/app.log " ] || fail "names sharing a piece with the root: $(unzip -Z1 prefix.zip | tr '\n' ' ')"
if "$kt" zip out2.zip tree/a.txt nothing-here 2> err.txt; then fail "kt zip with a missing path exited 0"; fi
grep -qx "kt: File nothing-here not found!" err.txt || fail "kt zip error line: $(cat err.txt)"
unzip -tq out2.zip > /dev/null || fail "archive with a missing path not written"
# An unknown option is bad use (exit 2), never taken for the archive's name.
rc=0; "$kt" zip --bogus out3.zip tree > /dev/null 2> err.txt || rc=$?
[ "$rc" = 2 ] || fail "kt zip --bogus exited $rc"
grep -q "unknown option '--bogus'" err.txt || fail "kt zip --bogus error line: $(head -1 err.txt)"
[ ! -e --bogus ] && [ ! -e out3.zip ] || fail "kt zip --bogus wrote an archive"
echo "all kt hashing and compression commands agree with the system's tools"
