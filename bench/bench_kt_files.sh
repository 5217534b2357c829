#!/usr/bin/env bash
# kt md5 and kt crc32 of many files against md5sum on the same files, kt md5 -c beside
# md5sum -c and kt sha256 (and its -c) beside sha256sum on their sums, each the fastest of
# three runs, with the files in the page cache; prints the idle cores seen just before.
# Then kt unzip -d and kt unzip -t against unzip on an archive of a tree of text files
# (made by zip -r, in the page cache), on processors 0-7 and on processor 0 alone.
# Usage: bench_kt_files.sh KT [FILES [KIB_PER_FILE [CPU_LIST]]]
#   CPU_LIST (taskset -c form) pins every run to those processors; md5sum uses one of them.
#   The unzip rows pin themselves; KT_UNZIP_FILES and KT_UNZIP_KIB size their tree
#   (4000 files of 64 KiB by default); without unzip and zip they are left out.
set -euo pipefail
kt=$(realpath "$1")
files=${2:-2000}
kib=${3:-256}
cpus=${4:-}
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((kib * 1024)) /dev/urandom > "$work/seed"
for i in $(seq 1 "$files"); do
  # Each file differs from the others in its first bytes.
  { printf '%08d' "$i"; tail -c +9 "$work/seed"; } > "$work/f$i"
done
cd "$work"
list=()
for i in $(seq 1 "$files"); do list+=("f$i"); done
cat "${list[@]}" > /dev/null  # into the page cache

# Idle processors over one second, from /proc/stat.
idle_cores() {
  read -r _ u1 n1 s1 i1 w1 q1 sq1 st1 _ < /proc/stat
  sleep 1
  read -r _ u2 n2 s2 i2 w2 q2 sq2 st2 _ < /proc/stat
  local busy=$(((u2 + n2 + s2 + q2 + sq2 + st2) - (u1 + n1 + s1 + q1 + sq1 + st1)))
  local idle=$(((i2 + w2) - (i1 + w1)))
  awk -v n="$(nproc)" -v idle="$idle" -v busy="$busy" 'BEGIN { printf "%.1f", n * idle / (busy + idle) }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The fastest of three runs in ms; with --fresh DIR, DIR is removed before each run and after
# the last, so that each extraction starts afresh.
best() {
  local fresh='' fastest=''
  if [ "$1" = --fresh ]; then
    fresh=$2
    shift 2
  fi
  for _ in 1 2 3; do
    if [ -n "$fresh" ]; then rm -rf "$fresh"; fi
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    local ms=$(((end - start) / 1000000))
    if [ -z "$fastest" ] || [ "$ms" -lt "$fastest" ]; then fastest=$ms; fi
  done
  if [ -n "$fresh" ]; then rm -rf "$fresh"; fi
  echo "$fastest"
}

[ "$("$kt" md5 "${list[@]}")" = "$(md5sum "${list[@]}")" ] || { echo "kt md5 differs from md5sum" >&2; exit 1; }
md5sum "${list[@]}" > MD5SUMS
sha256sum "${list[@]}" > SHA256SUMS
[ "$("$kt" sha256 "${list[@]}")" = "$(cat SHA256SUMS)" ] || { echo "kt sha256 differs from sha256sum" >&2; exit 1; }
[ "$("$kt" md5 -c MD5SUMS)" = "$(md5sum -c MD5SUMS)" ] || { echo "kt md5 -c differs from md5sum -c" >&2; exit 1; }
echo "$files files of $kib KiB ($((files * kib / 1024)) MiB), load: $(uptime | sed 's/.*load average: //')"
echo "idle processors before the runs: $(idle_cores) of $(nproc)${cpus:+, runs pinned to $cpus}"
md5sum_ms=$(best "${pin[@]}" md5sum "${list[@]}")
md5_ms=$(best "${pin[@]}" "$kt" md5 "${list[@]}")
crc_ms=$(best "${pin[@]}" "$kt" crc32 "${list[@]}")
md5check_ms=$(best "${pin[@]}" md5sum -c MD5SUMS)
ktcheck_ms=$(best "${pin[@]}" "$kt" md5 -c MD5SUMS)
sha256sum_ms=$(best "${pin[@]}" sha256sum "${list[@]}")
sha256_ms=$(best "${pin[@]}" "$kt" sha256 "${list[@]}")
sha256check_ms=$(best "${pin[@]}" sha256sum -c SHA256SUMS)
ktsha256check_ms=$(best "${pin[@]}" "$kt" sha256 -c SHA256SUMS)
echo "md5sum:           $md5sum_ms ms"
echo "kt md5:           $md5_ms ms, $(ratio "$md5sum_ms" "$md5_ms")x the speed of md5sum (target >= 4)"
echo "kt crc32:         $crc_ms ms, $(ratio "$md5sum_ms" "$crc_ms")x the speed of md5sum (target >= 4)"
echo "md5sum -c:        $md5check_ms ms"
echo "kt md5 -c:        $ktcheck_ms ms, $(ratio "$md5check_ms" "$ktcheck_ms")x the speed of md5sum -c (target >= 4)"
echo "sha256sum:        $sha256sum_ms ms"
echo "kt sha256:        $sha256_ms ms, $(ratio "$sha256sum_ms" "$sha256_ms")x the speed of sha256sum"
echo "sha256sum -c:     $sha256check_ms ms"
echo "kt sha256 -c:     $ktsha256check_ms ms, $(ratio "$sha256check_ms" "$ktsha256check_ms")x the speed of sha256sum -c"

if command -v unzip > /dev/null && command -v zip > /dev/null; then
  ufiles=${KT_UNZIP_FILES:-4000}
  ukib=${KT_UNZIP_KIB:-64}
  head -c $((ukib * 1024)) /dev/urandom | base64 -w 76 > "$work/text"
  truncate -s $((ukib * 1024)) "$work/text"
  for i in $(seq 1 "$ufiles"); do
    mkdir -p "tree/d$((i % 40))"
    { printf '%08d' "$i"; tail -c +9 "$work/text"; } > "tree/d$((i % 40))/t$i.txt"
  done
  zip -qr tree.zip tree
  rm -rf tree
  cat tree.zip > /dev/null
  "$kt" unzip -q -d check tree.zip && unzip -q -d peer tree.zip
  diff -r check peer > /dev/null || { echo "kt unzip differs from unzip" >&2; exit 1; }
  rm -rf check peer
  echo "unzip rows: $ufiles files of $ukib KiB in 40 folders, archive of $(($(stat -c %s tree.zip) / 1048576)) MiB"
  if [ "$(nproc)" -ge 8 ]; then
    unzip8_ms=$(best --fresh out taskset -c 0-7 unzip -q -d out tree.zip)
    kt8_ms=$(best --fresh out taskset -c 0-7 "$kt" unzip -q -d out tree.zip)
    echo "unzip -d, cpus 0-7:       $unzip8_ms ms"
    echo "kt unzip -d, cpus 0-7:    $kt8_ms ms, $(ratio "$unzip8_ms" "$kt8_ms")x the speed of unzip (target >= 4)"
    unzipt_ms=$(best taskset -c 0-7 unzip -qt tree.zip)
    ktt_ms=$(best taskset -c 0-7 "$kt" unzip -qt tree.zip)
    echo "unzip -t, cpus 0-7:       $unzipt_ms ms"
    echo "kt unzip -t, cpus 0-7:    $ktt_ms ms, $(ratio "$unzipt_ms" "$ktt_ms")x the speed of unzip -t (target >= 1)"
  else
    echo "kt unzip on cpus 0-7: cannot be measured, this machine has $(nproc) processors"
  fi
  unzip1_ms=$(best --fresh out taskset -c 0 unzip -q -d out tree.zip)
  kt1_ms=$(best --fresh out taskset -c 0 "$kt" unzip -q -d out tree.zip)
  echo "unzip -d, cpu 0:          $unzip1_ms ms"
  echo "kt unzip -d, cpu 0:       $kt1_ms ms, $(ratio "$unzip1_ms" "$kt1_ms")x the speed of unzip (target >= 1)"
fi
echo "load after: $(uptime | sed 's/.*load average: //')"
