#!/usr/bin/env bash
# kt gzip --jobs: a file deflated in blocks on several threads gives one member, the same for
# every thread count, that gzip, zcat, Python and kt read back; one thread, a small file (whatever
# --jobs says) and standard input give the single zlib stream. Usage: kt_gzip_jobs.sh KT. Exit 77
# (skipped) when a needed tool is missing.
set -euo pipefail
kt=$1
for tool in gzip zcat python3 cmp nproc stat awk; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# 5 MiB of words with noise: past the size from which a file is deflated on every processor.
python3 -c "
import random, sys
r = random.Random(3)
words = [b'alpha', b'beta', b'gamma', b'delta', b'archive', b'stream']
out = bytearray()
while len(out) < 5 * 1024 * 1024:
    out += r.choice(words) + (b'\n' if r.random() < 0.1 else b' ')
    if r.random() < 0.0005: out += bytes(r.getrandbits(8) for _ in range(3000))
sys.stdout.buffer.write(out)" > big.bin
head -c 600000 big.bin > small.bin

for n in 2 3 8; do "$kt" gzip --jobs $n big.bin j$n.gz; done
cmp -s j2.gz j3.gz && cmp -s j2.gz j8.gz || fail "the member depends on the thread count"
"$kt" gzip --jobs 1 big.bin j1.gz
cat big.bin | "$kt" gzip --name big.bin --jobs 4 > stdin.gz
cmp -s j1.gz stdin.gz || fail "standard input is not the single stream"
cmp -s j1.gz j2.gz && fail "--jobs 2 gave the single stream"
"$kt" gzip big.bin
if [ "$(nproc)" -ge 2 ]; then
  cmp -s big.bin.gz j2.gz || fail "a large file is not deflated on every processor by default"
fi
if command -v taskset >/dev/null; then
  rm big.bin.gz && taskset -c 0 "$kt" gzip big.bin
  cmp -s big.bin.gz j1.gz || fail "one processor: not the single stream"
fi
"$kt" gzip --jobs 1 small.bin s1.gz
"$kt" gzip small.bin
cmp -s small.bin.gz s1.gz || fail "a small file is not the single stream by default"
"$kt" gzip --jobs 3 small.bin s3.gz
cmp -s s3.gz s1.gz || fail "a small file is not the single stream with --jobs 3"
# The edge: 4 MiB is deflated in blocks, one byte less is not.
head -c 4194304 big.bin > edge.bin
"$kt" gzip --jobs 1 edge.bin e1.gz
"$kt" gzip --jobs 2 edge.bin e2.gz
cmp -s e1.gz e2.gz && fail "a file of 4 MiB is not deflated in blocks"
head -c 4194303 big.bin > below.bin
"$kt" gzip --jobs 1 below.bin b1.gz
"$kt" gzip --jobs 2 below.bin b2.gz
cmp -s b1.gz b2.gz || fail "a file of 4 MiB less one byte is deflated in blocks"

# Readers of every kind give the data back, and kt's own reader checks the time field.
for pair in "j3.gz big.bin" "s3.gz small.bin"; do
  set -- $pair
  m=$1 data=$2
  gzip -t $m || fail "gzip -t rejects $m"
  zcat $m | cmp -s - $data || fail "zcat of $m"
  python3 -c "import gzip, sys; sys.stdout.buffer.write(gzip.open(sys.argv[1]).read())" $m |
    cmp -s - $data || fail "Python's gzip of $m"
  [ "$("$kt" gunzip $m back.bin)" = $data ] && cmp -s back.bin $data || fail "kt gunzip $m"
  "$kt" gunzip -t $m || fail "kt gunzip -t $m"
  rm back.bin
done
[ "$(gzip -l j3.gz | awk 'NR == 2 { print $2 }')" = "$(stat -c %s big.bin)" ] ||
  fail "gzip -l of j3.gz: $(gzip -l j3.gz)"
echo "kt gzip --jobs: ok"
