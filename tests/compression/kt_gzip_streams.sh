#!/usr/bin/env bash
# kt gzip, gunzip, deflate and inflate read and write in blocks: the same bytes from files
# and pipes, exit 1 on bad data or a full disk with the old output kept and nothing left
# beside it. Usage: kt_gzip_streams.sh KT. Exit 77 (skipped) when a needed tool is missing.
set -euo pipefail
kt=$1
for tool in gzip python3 cmp stat; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
# Nothing but the files the test made: no temporary file of a save stays.
only() { [ "$(ls -A | sort | tr '\n' ' ')" = "$* " ] || fail "files: $(ls -A | tr '\n' ' ')"; }

python3 -c "
import random, sys
r = random.Random(5)
words = [b'alpha', b'beta', b'gamma', b'delta', b'archive', b'stream']
out = bytearray()
while len(out) < 3000000:
    out += r.choice(words) + (b'\n' if r.random() < 0.1 else b' ')
out += bytes(r.getrandbits(8) for _ in range(400000))
sys.stdout.buffer.write(out)" > data.bin

# Files and pipes give the same bytes, and the round trips give the data back.
"$kt" gzip --name data.bin data.bin file.gz
cat data.bin | "$kt" gzip --name data.bin - pipe.gz
cat data.bin | "$kt" gzip --name data.bin > stdout.gz
cmp -s file.gz pipe.gz && cmp -s file.gz stdout.gz || fail "gzip members of a file and a pipe differ"
gzip -t file.gz || fail "gzip -t rejects the member"
[ "$(cat file.gz | "$kt" gunzip - back.bin)" = "data.bin" ] || fail "kt gunzip name from a pipe"
cmp -s back.bin data.bin || fail "kt gunzip from a pipe"
"$kt" gunzip -c file.gz 2> /dev/null | cmp -s - data.bin || fail "kt gunzip to a pipe"
"$kt" deflate data.bin file.z
cat data.bin | "$kt" deflate | cmp -s - file.z || fail "kt deflate of a pipe"
cat file.z | "$kt" inflate | cmp -s - data.bin || fail "kt inflate from a pipe to a pipe"
"$kt" inflate file.z back.z.bin
cmp -s back.z.bin data.bin || fail "kt inflate"
rm -f pipe.gz stdout.gz back.bin back.z.bin
only data.bin file.gz file.z

# Bad data: exit 1, an old output as it was, no new one, nothing beside them.
size=$(stat -c %s file.gz)
head -c $((size / 2)) file.gz > truncated.gz
head -c $((size - 1)) file.gz > cut.gz
{ cat file.gz; printf x; } > trailing.gz
gzip -c data.bin > foreign.gz    # a real time in MTIME, not the data's Adler-32
head -c 100000 file.z > truncated.z
echo old > old.out
chmod 640 old.out
for bad in truncated.gz cut.gz trailing.gz foreign.gz; do
  rc=0; "$kt" gunzip $bad new.out > /dev/null 2>&1 || rc=$?
  [ "$rc" = 1 ] || fail "kt gunzip $bad exited $rc"
  [ ! -e new.out ] || fail "kt gunzip $bad left an output"
  rc=0; "$kt" gunzip -f $bad old.out > /dev/null 2>&1 || rc=$?
  [ "$rc" = 1 ] && [ "$(cat old.out)" = old ] || fail "kt gunzip $bad changed the old output"
done
rc=0; "$kt" inflate truncated.z old.out 2> /dev/null || rc=$?
[ "$rc" = 1 ] && [ "$(cat old.out)" = old ] || fail "kt inflate of a truncated stream: $rc"
rc=0; "$kt" inflate file.gz old.out 2> /dev/null || rc=$?
[ "$rc" = 1 ] && [ "$(cat old.out)" = old ] || fail "kt inflate of a gzip member: $rc"
only cut.gz data.bin file.gz file.z foreign.gz old.out trailing.gz truncated.gz truncated.z
# On standard output the data is held back until it proved good (up to 16 MiB).
rc=0; "$kt" inflate truncated.z > held.out 2> /dev/null || rc=$?
[ "$rc" = 1 ] && [ ! -s held.out ] || fail "kt inflate of a truncated stream wrote to stdout: $rc"
rc=0; "$kt" gunzip - < cut.gz > held.out 2> /dev/null || rc=$?
[ "$rc" = 1 ] && [ ! -s held.out ] || fail "kt gunzip of a cut member wrote to stdout: $rc"
rm held.out

# A full disk (a file size limit, with the signal ignored so that writes fail): exit 1.
for command in "gzip -f --level none data.bin" "gunzip -f file.gz" "deflate --level none data.bin" \
               "inflate file.z"; do
  rc=0; (trap '' XFSZ; ulimit -f 1000; "$kt" $command old.out > /dev/null 2>&1) || rc=$?
  [ "$rc" = 1 ] && [ "$(cat old.out)" = old ] || fail "kt $command on a full disk: $rc"
done
only cut.gz data.bin file.gz file.z foreign.gz old.out trailing.gz truncated.gz truncated.z

# A good save replaces the old output and keeps its permissions.
"$kt" gunzip -f file.gz old.out > /dev/null
cmp -s old.out data.bin || fail "kt gunzip over an old output"
[ "$(stat -c %a old.out)" = 640 ] || fail "permissions of the replaced output: $(stat -c %a old.out)"
echo "kt gzip, gunzip, deflate and inflate stream and fail cleanly"
