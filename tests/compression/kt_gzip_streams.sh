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
head -c 100000 file.z > truncated.z
echo old > old.out
chmod 640 old.out
for bad in truncated.gz cut.gz trailing.gz; do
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
only cut.gz data.bin file.gz file.z old.out trailing.gz truncated.gz truncated.z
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
only cut.gz data.bin file.gz file.z old.out trailing.gz truncated.gz truncated.z

# A good save replaces the old output and keeps its permissions.
"$kt" gunzip -f file.gz old.out > /dev/null
cmp -s old.out data.bin || fail "kt gunzip over an old output"
[ "$(stat -c %a old.out)" = 640 ] || fail "permissions of the replaced output: $(stat -c %a old.out)"

# gzip's habits, beside gzip on the same files.
mkdir habits && cd habits
head -c 200000 ../data.bin > a
printf 'hello world\n' > b
: > empty
# kt gunzip reads what gzip writes, with a name, without one, at each level, and empty.
gzip -c ../data.bin > foreign.gz
"$kt" gunzip foreign.gz foreign.out > /dev/null && cmp -s foreign.out ../data.bin || fail "kt gunzip of gzip's member"
for level in 1 6 9; do
  gzip -$level < a > nameless.gz
  "$kt" gunzip -c nameless.gz 2> /dev/null | cmp -s - a || fail "kt gunzip -c of gzip -$level"
done
gzip -k empty && mv empty.gz gz-empty.gz
"$kt" gunzip -c gz-empty.gz 2> /dev/null | cmp -s - empty || fail "kt gunzip of gzip's empty member"
rm foreign.gz foreign.out nameless.gz gz-empty.gz
"$kt" gzip a
[ -e a ] && gzip -t a.gz && gzip -dc a.gz | cmp -s - a || fail "kt gzip FILE: FILE.gz, FILE kept"
cp a.gz a.gz.old
rc=0; "$kt" gzip a 2> err.txt || rc=$?
[ "$rc" = 1 ] && cmp -s a.gz a.gz.old || fail "kt gzip replaced an existing FILE.gz without -f: $rc"
[ "$(cat err.txt)" = "kt: a.gz: already exists; not overwritten (-f replaces it)" ] || fail "$(cat err.txt)"
"$kt" gzip -f --level none a && ! cmp -s a.gz a.gz.old || fail "kt gzip -f"
rc=0; "$kt" gzip a.gz 2> /dev/null || rc=$?
[ "$rc" = 1 ] && [ ! -e a.gz.gz ] || fail "kt gzip of a .gz file: $rc"
# gzip's levels on the library's: the nearest of zlib's 1, 6 and 9.
for row in "-1 fastest" "--fast fastest" "-3 fastest" "-4 default" "-6 default" "-7 default" \
           "-8 max" "-9 max" "--best max"; do
  set -- $row
  "$kt" gzip -c "$1" a > level.gz
  "$kt" gzip -c --level "$2" a | cmp -s - level.gz || fail "kt gzip $1 is not --level $2"
  gzip -dc level.gz | cmp -s - a || fail "gzip -dc of kt gzip $1"
done
# Bundled short options, and -d of kt gzip.
"$kt" gzip -cd9 a.gz 2> name.txt | cmp -s - a || fail "kt gzip -cd9"
[ "$(cat name.txt)" = a ] || fail "kt gzip -cd9 did not name the member on standard error"
"$kt" gzip -kc b | "$kt" gunzip -cf 2> /dev/null | cmp -s - b || fail "kt gzip -kc | kt gunzip -cf"
# kt gunzip FILE.gz writes FILE, keeps FILE.gz and an existing FILE.
mv a a.orig
[ "$("$kt" gunzip a.gz)" = a ] && cmp -s a a.orig && [ -e a.gz ] || fail "kt gunzip FILE.gz"
rc=0; "$kt" gunzip a.gz > /dev/null 2>&1 || rc=$?
[ "$rc" = 1 ] && cmp -s a a.orig || fail "kt gunzip replaced FILE without -f: $rc"
"$kt" gunzip -f a.gz > /dev/null && cmp -s a a.orig || fail "kt gunzip -f"
rc=0; "$kt" gunzip b 2> err.txt || rc=$?
[ "$rc" = 1 ] && [ "$(cat err.txt)" = "kt: b: unknown suffix -- ignored" ] || fail "kt gunzip b: $rc"
# -t: nothing printed for good members, exit 1 for a bad one among them.
"$kt" gzip -c b > b.gz
"$kt" gzip empty
[ -z "$("$kt" gunzip -t a.gz b.gz empty.gz 2>&1)" ] || fail "kt gunzip -t of good members"
head -c 100 a.gz > cut.gz
rc=0; "$kt" gzip -t b.gz cut.gz a.gz 2> err.txt || rc=$?
[ "$rc" = 1 ] && grep -q "^kt: cut.gz: " err.txt && [ "$(wc -l < err.txt)" = 1 ] || fail "kt gzip -t: $rc"
# -l prints what gzip -l prints, for kt's members and gzip's, alone and with totals.
gzip -c b > foreign.gz
gzip -c < a.orig > nameless.gz
for set in "a.gz" "b.gz empty.gz" "a.gz b.gz empty.gz foreign.gz nameless.gz"; do
  # shellcheck disable=SC2086
  [ "$("$kt" gzip -l $set)" = "$(gzip -l $set)" ] || fail "kt gzip -l $set: $("$kt" gzip -l $set)"
done
[ "$("$kt" gunzip -l < b.gz)" = "$(gzip -l < b.gz)" ] || fail "kt gunzip -l of standard input"
rc=0; "$kt" gzip -l b a.gz > out.txt 2> err.txt || rc=$?
[ "$rc" = 1 ] && [ "$(cat err.txt)" = "kt: b: not in gzip format" ] || fail "kt gzip -l b: $rc"
[ "$(cat out.txt)" = "$(gzip -l a.gz)" ] || fail "kt gzip -l lists the good member after a bad one"
# Compressed data is never written to a terminal, nor read from one: exit 1, nothing shown.
python3 - "$kt" <<'PYTHON'
import os, pty, subprocess, sys
kt = sys.argv[1]
def run(args, tty_in):
    master, slave = pty.openpty()
    with open("b", "rb") as data:
        p = subprocess.run([kt] + args, stdin=slave if tty_in else data,
                           stdout=subprocess.DEVNULL if tty_in else slave, stderr=subprocess.PIPE)
    os.close(slave)
    os.set_blocking(master, False)
    try:
        shown = os.read(master, 1 << 16)
    except OSError:
        shown = b""
    os.close(master)
    return p.returncode, shown, p.stderr.decode()
for args, tty_in, message in (
        (["gzip"], False, "kt: compressed data not written to a terminal\n"),
        (["gzip", "-c", "b"], False, "kt: compressed data not written to a terminal\n"),
        (["gzip", "-f", "-", "-"], False, "kt: compressed data not written to a terminal\n"),
        (["gunzip"], True, "kt: compressed data not read from a terminal\n"),
        (["gzip", "-dc"], True, "kt: compressed data not read from a terminal\n")):
    code, shown, err = run(args, tty_in)
    if code != 1 or shown or err != message:
        sys.exit("FAIL: kt %s on a terminal: %d %r %r" % (" ".join(args), code, shown, err))
code, shown, err = run(["gunzip", "-c", "b.gz"], False)
if code != 0 or shown.replace(b"\r\n", b"\n") != b"hello world\n":
    sys.exit("FAIL: kt gunzip -c to a terminal: %d %r %r" % (code, shown, err))
PYTHON
# -f replaces only an output the caller may write: a read-only FILE.gz is kept, also with -f,
# for a user who may not write it (as root, the user nobody through setpriv).
as_user=()
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
if [ "$(id -u)" != 0 ] || [ ${#as_user[@]} != 0 ]; then
  mkdir ro && cp b ro/b && "$kt" gzip ro/b && chmod 444 ro/b.gz && cp ro/b.gz ro/b.gz.old
  chmod 777 ro && chmod 666 ro/b
  if [ "$(id -u)" = 0 ]; then chown 65534:65534 ro/b.gz; fi
  rc=0; "${as_user[@]}" "$kt" gzip -f --level none ro/b 2> err.txt || rc=$?
  [ "$rc" = 1 ] && cmp -s ro/b.gz ro/b.gz.old || fail "kt gzip -f replaced a read-only output: $rc"
  [ "$(cat err.txt)" = 'kt: Cannot create file "ro/b.gz". Permission denied' ] || fail "$(cat err.txt)"
else
  echo "running as root without setpriv: -f on a read-only output not tried"
fi
cd ..
echo "kt gzip, gunzip, deflate and inflate stream and fail cleanly; gzip's habits hold"
