#!/usr/bin/env bash
# kt xml format --indent (read, write, and the written text walked beside the input) against
# xmllint --format on the same generated file of about MIB MiB (default 50) in the library's
# format, which both write; each the fastest of three runs with its peak resident set, the
# file in the page cache. Usage: bench_kt_xml_format.sh KT [MIB]
set -euo pipefail
kt=$(realpath "$1")
mib=${2:-50}
command -v xmllint > /dev/null || { echo "xmllint is not installed: nothing to compare" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/records.xml"
awk -v bytes=$((mib * 1024 * 1024)) 'BEGIN {
  printf "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><Records Count=\"1\">"
  for (i = 0; size < bytes; ++i) {
    line = sprintf("<Record Id=\"%d\" Name=\"item %d\" Price=\"%d.%02d\" Tag=\"a&#38;b\">" \
                   "<Title>Record&amp;%d</Title><Part ld=\"0\"><Note>n%d</Note></Part><Empty/>" \
                   "</Record>", i, i, i % 500, i % 100, i, i)
    printf "%s", line
    size += length(line)
  }
  printf "</Records>"
}' > "$file"
cat "$file" > /dev/null

# The fastest of three runs of the command, as "MS PEAK_KB".
best() {
  local fastest= peak=
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/rss" "$@"
    end=$(date +%s%N)
    local ms=$(((end - start) / 1000000))
    if [ -z "$fastest" ] || [ "$ms" -lt "$fastest" ]; then fastest=$ms; peak=$(cat "$work/rss"); fi
  done
  echo "$fastest $peak"
}

"$kt" xml format --indent "$file" "$work/kt.xml" || { echo "kt xml format refuses the file" >&2; exit 1; }
xmllint --format "$file" -o "$work/xmllint.xml" || { echo "xmllint refuses the file" >&2; exit 1; }
echo "file: $(($(stat -c %s "$file") / 1024 / 1024)) MiB, load: $(uptime | sed 's/.*load average: //')"
read -r xmllint_ms xmllint_kb < <(best xmllint --format "$file" -o "$work/xmllint.xml")
read -r kt_ms kt_kb < <(best "$kt" xml format --indent "$file" "$work/kt.xml")
echo "xmllint --format:     $xmllint_ms ms, peak $((xmllint_kb / 1024)) MiB"
echo "kt xml format --indent: $kt_ms ms, peak $((kt_kb / 1024)) MiB," \
  "$(awk -v a="$xmllint_ms" -v b="$kt_ms" 'BEGIN { printf "%.2f", a / b }')x the speed of xmllint"
