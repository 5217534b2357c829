#!/usr/bin/env bash
# kt unzip beside unzip on the same archives, made here by zip and kt zip: the listing and the
# test report line for line, the trees they extract (contents, times, modes), -p, entry names
# and -x patterns, the exit codes, and the progress bar only on a terminal.
# Usage: kt_unzip_like_unzip.sh KT. Exit 77 (skipped) when a needed tool is missing.
set -uo pipefail
kt=$1
for tool in zip unzip python3 cmp diff script; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*" >&2; exit 1; }
# Every file under a folder with its contents' sum, its mode and its time, one line each.
tree() { (cd "$1" && find . -type f -printf '%p %m %TY-%Tm-%Td %TH:%TM\n' | sort) }

mkdir -p src/t/sub src/t/empty
echo hello >src/t/a.txt
seq 1 20000 >src/t/sub/b.txt
head -c 100000 /dev/urandom >src/t/sub/noise.bin
: >src/t/zero
printf '#!/bin/sh\necho run\n' >src/t/run.sh
chmod 755 src/t/run.sh
# Times on even seconds: zip's MS-DOS stamps and its exact times then show the same minute.
find src -exec touch -d '2021-06-15 10:20:30' {} +
touch -d '2019-02-03 04:05:06' src/t/a.txt
(cd src && zip -qr ../z.zip t && zip -qz ../z.zip <<<"a comment" >/dev/null)
"$kt" zip --root src k.zip src/t || fail "kt zip"
"$kt" zip --utf8 --root src ku.zip src/t || fail "kt zip --utf8"

# The listing and the test report, line for line, with and without -q.
for archive in z.zip k.zip ku.zip; do
  for args in "-l" "-t" "-lq" "-tq" "-lqq" "-tqq" "-l|t/sub/*" "-t|*.txt"; do
    opts=${args%%|*} names=
    [ "$opts" = "$args" ] || names=${args#*|}
    # shellcheck disable=SC2086
    want=$(unzip $opts "$archive" $names 2>&1)
    # shellcheck disable=SC2086
    got=$("$kt" unzip $opts "$archive" $names 2>&1) || fail "kt unzip $args $archive exits $?: $got"
    [ "$got" = "$want" ] || fail "kt unzip $args $archive:"$'\n'"$got"$'\n'"unzip:"$'\n'"$want"
  done
done

# Extracted trees: the same files, contents, times and modes, whatever the number of jobs.
for archive in z.zip k.zip ku.zip; do
  rm -rf u o1 o8
  unzip -q -d u "$archive" || fail "unzip $archive"
  "$kt" unzip -q --jobs 1 -d o1 "$archive" || fail "kt unzip --jobs 1 $archive"
  "$kt" unzip -q --jobs 8 -d o8 "$archive" || fail "kt unzip --jobs 8 $archive"
  diff -r u o1 >/dev/null || fail "kt unzip $archive: other contents: $(diff -r u o1 | head)"
  [ "$(tree o1)" = "$(tree u)" ] || fail "kt unzip $archive:"$'\n'"$(tree o1)"$'\n'"unzip:"$'\n'"$(tree u)"
  [ "$(tree o8)" = "$(tree o1)" ] || fail "kt unzip --jobs 8 $archive differs from --jobs 1"
done
# kt zip --utf8 keeps the executable bit; without it the archive says MS-DOS and holds none.
[ -x o1/t/run.sh ] || fail "kt zip --utf8 then kt unzip lost the executable bit"
# The round trip of a tree: kt zip, then kt unzip, gives its files back (kt zip packs files
# only, so the empty folder is not among them).
sums() { (cd "$1" && find t -type f -exec md5sum {} + | sort); }
rm -rf back
"$kt" unzip -q -d back ku.zip || fail "kt unzip ku.zip"
[ "$(sums back)" = "$(sums src)" ] || fail "round trip: $(diff <(sums src) <(sums back))"

# The report of an extraction, line for line.
rm -rf u o
want=$(unzip -d u z.zip 2>&1 | sed 's/^\( *[a-z]*: \)u\//\1o\//')
got=$("$kt" unzip -d o z.zip 2>&1)
[ "$got" = "$want" ] || fail "kt unzip -d o z.zip:"$'\n'"$got"$'\n'"unzip:"$'\n'"$want"

# -p: the entries' bytes, in archive order, and nothing else.
cmp <(unzip -p z.zip 't/sub/*') <("$kt" unzip -p z.zip 't/sub/*') || fail "kt unzip -p differs"

# Entry names and -x patterns choose the same files.
for args in "t/a.txt" "t/sub/*" "-x t/sub/*" "t/[ar]* -x *.sh"; do
  rm -rf u o
  # shellcheck disable=SC2086
  unzip -q -d u z.zip $args || fail "unzip $args"
  # shellcheck disable=SC2086
  "$kt" unzip -q -d o z.zip $args || fail "kt unzip $args"
  [ "$(tree o)" = "$(tree u)" ] || fail "kt unzip $args:"$'\n'"$(tree o)"$'\n'"unzip:"$'\n'"$(tree u)"
done

# Damaged and foreign archives, made from z.zip.
python3 - <<'EOF'
import struct, zipfile
d = open("z.zip", "rb").read()
def put(name, data): open(name, "wb").write(data)
def entries(sig):
    i = d.find(sig)
    while i >= 0:
        yield i
        i = d.find(sig, i + 4)
# A byte of b.txt's deflate data changed.
b = bytearray(d); at = d.find(b"t/sub/b.txt") + 11 + 500; b[at] ^= 0x55; put("crc.zip", b)
# Every entry's method said to be LZMA, in both headers.
b = bytearray(d)
for i in entries(b"PK\x03\x04"): struct.pack_into("<H", b, i + 8, 14)
for i in entries(b"PK\x01\x02"): struct.pack_into("<H", b, i + 10, 14)
put("lzma.zip", b)
# The central directory said to start past the end of the file.
b = bytearray(d); e = d.rfind(b"PK\x05\x06"); struct.pack_into("<I", b, e + 16, len(d) + 4096)
put("cdout.zip", b)
# The archive cut off after its first 100 bytes: no end record.
put("cut.zip", d[:100])
# A name with control characters, which no report prints as they are.
with zipfile.ZipFile("ctl.zip", "w") as z:
    z.writestr("a\x1bb\x07c.txt", "x")
# An archive of no entries.
zipfile.ZipFile("empty.zip", "w").close()
# An entry that climbs out of the target folder.
with zipfile.ZipFile("evil.zip", "w") as z:
    z.writestr("ok.txt", "ok")
    z.writestr("../escaped.txt", "no")
EOF
echo "not an archive" >junk.zip
# A symbolic link beside a file: unzip makes it, kt unzip leaves it out and says so.
(cd src && ln -s t/a.txt lnk && zip -qy ../link.zip lnk t/a.txt && rm lnk)
# Files that hold no ZIP archive (text, a cut archive without its end record, nothing, fewer
# bytes than an end record): both name the file on standard output, say on standard error
# that it is no archive, and exit with 9.
: >nothing.zip
printf 'PK\005\006' >short.zip
for archive in junk.zip cut.zip nothing.zip short.zip; do
  for opts in "" -l -q -p; do
    # shellcheck disable=SC2086
    want=$(unzip $opts "$archive" 2>err.unzip; echo "exit $?")
    # shellcheck disable=SC2086
    got=$("$kt" unzip $opts "$archive" 2>err.kt; echo "exit $?")
    [ "$got" = "$want" ] || fail "kt unzip $opts $archive:"$'\n'"$got"$'\n'"unzip:"$'\n'"$want"
    grep -q 'End-of-central-directory signature not found' err.unzip ||
      fail "unzip $opts $archive says: $(cat err.unzip)"
    grep -q "^kt: $archive: .*not a ZIP archive\|^kt: $archive: .*too short for a ZIP archive" \
      err.kt || fail "kt unzip $opts $archive says: $(cat err.kt)"
  done
done
[ "$("$kt" unzip -l ctl.zip)" = "$(unzip -l ctl.zip)" ] ||
  fail "kt unzip -l of control characters: $("$kt" unzip -l ctl.zip | cat -v)"

# Each exit code: kt's as the list gives it, unzip's beside it ("-": no such case there).
# Each case runs in a fresh folder with nothing on stdin.
code() { (cd "$1" && shift && "$@" </dev/null >/dev/null 2>&1); echo $?; }
exit_case() {
  local want=$1 peer=$2 setup=$3
  shift 3
  for side in kt unzip; do
    [ "$side" = unzip ] && [ "$peer" = - ] && continue
    rm -rf case && mkdir case && (cd case && eval "$setup")
    if [ "$side" = kt ]; then
      got=$(code case "$kt" unzip "$@")
      [ "$got" = "$want" ] || fail "kt unzip $*: exit $got, not $want"
    else
      got=$(code case unzip "$@")
      [ "$got" = "$peer" ] || fail "unzip $*: exit $got, not $peer (the table is wrong)"
    fi
  done
}
exit_case 0 0 : ../z.zip
exit_case 0 0 : -t ../z.zip
exit_case 0 0 'mkdir -p t && echo old >t/a.txt' -n ../z.zip
exit_case 1 1 'mkdir -p t && echo old >t/a.txt' ../z.zip
exit_case 1 - : ../evil.zip
exit_case 1 0 : ../link.zip
exit_case 1 1 : ../empty.zip
exit_case 1 1 : -l ../empty.zip
exit_case 2 2 : -t ../crc.zip
exit_case 2 2 : ../crc.zip
exit_case 3 - : -t ../cdout.zip
exit_case 9 9 : ../gone.zip
exit_case 9 9 : ../junk.zip
exit_case 9 9 : ../cut.zip
exit_case 9 9 : -t ../short.zip
exit_case 10 10 : -y ../z.zip
exit_case 10 - : --jobs 0 ../z.zip
exit_case 10 - : -l -t ../z.zip
exit_case 10 - : -o -n ../z.zip
exit_case 0 0 : -ll ../z.zip
exit_case 11 11 : ../z.zip nothing
exit_case 11 11 : ../z.zip -x '*'
exit_case 81 81 : -t ../lzma.zip
exit_case 81 81 : ../lzma.zip
# 50: a full disk. Standard output on /dev/full (-p), and, where a small file system can be
# mounted, an extraction onto one, which removes the file it was writing (unzip leaves it).
got=$("$kt" unzip -p z.zip </dev/null >/dev/full 2>/dev/null; echo $?)
[ "$got" = 50 ] || fail "kt unzip -p onto a full disk: exit $got, not 50"
small_disk() {  # CMD...: run in a fresh file system of 64 KiB; prints the exit code and its files
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  unshare -m bash -c 'mount -t tmpfs -o size=64k tmpfs "$0" && cd "$0" &&
    { "$@" </dev/null >/dev/null 2>&1; echo "$? $(find . -type f | sort | tr "\n" " ")"; }' \
    "$work/case" "$@"
}
rm -rf case && mkdir case
if unshare -m true 2>/dev/null; then
  got=$(small_disk "$kt" unzip -q "$work/z.zip")
  [ "${got%% *}" = 50 ] || fail "kt unzip onto a full disk: exit and files: $got"
  case $got in *b.txt*) fail "kt unzip onto a full disk left a part of b.txt: $got" ;; esac
  got=$(small_disk unzip -q "$work/z.zip")
  [ "${got%% *}" = 50 ] || fail "unzip onto a full disk: exit $got (the table is wrong)"
else
  echo "note: no file system could be mounted here, so extraction onto a full disk is not tried"
fi
# 50 also for a file past the file-size limit (SIGXFSZ ignored, so writes fail with EFBIG),
# as unzip says; kt removes the file it was writing, so every file left is whole.
limited() {  # CMD...: run in a fresh folder under a file-size limit of 32 KiB; prints the exit code
  rm -rf case && mkdir case
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  (cd case && bash -c 'ulimit -f 32 && trap "" XFSZ && exec "$@"' - "$@" </dev/null >/dev/null 2>&1)
  echo $?
}
got=$(limited unzip -q "$work/z.zip")
[ "$got" = 50 ] || fail "unzip past the file-size limit: exit $got (the table is wrong)"
got=$(limited "$kt" unzip -q "$work/z.zip")
[ "$got" = 50 ] || fail "kt unzip past the file-size limit: exit $got, not 50"
while read -r f; do
  cmp -s "case/$f" "src/$f" || fail "kt unzip past the file-size limit left a part of $f"
done < <(cd case && find . -type f)
# The refused entry is named, and nothing lands outside the target.
rm -rf case && mkdir -p case/in
(cd case/in && "$kt" unzip ../../evil.zip >../out 2>&1)
grep -q '\.\./escaped.txt' case/out || fail "kt unzip says nothing of ../escaped.txt: $(cat case/out)"
[ ! -e case/escaped.txt ] || fail "kt unzip wrote ../escaped.txt"
[ "$(cat case/in/ok.txt)" = ok ] || fail "kt unzip left out ok.txt beside the refused entry"

# The progress bar: on a terminal (standard error), never in a pipe or a file.
rm -rf o && script -qec "$kt unzip -q -d o z.zip" bar.log >/dev/null
grep -q '\[#*' bar.log || fail "no progress bar on a terminal: $(cat -v bar.log)"
rm -rf o && "$kt" unzip -q -d o z.zip 2>err.log
[ ! -s err.log ] || fail "kt unzip -q writes to a pipe: $(cat -v err.log)"
echo "kt unzip does as unzip does"
