#!/usr/bin/env bash
# kt xml check (the well-formedness check) against xmllint --noout on the same generated
# file of about MIB MiB (default 50): records with attributes, references, text in other
# scripts, comments and CDATA; each the fastest of three runs, the file in the page cache.
# Both must find the file well formed. Usage: bench_kt_xml_check.sh KT [MIB]
set -euo pipefail
kt=$(realpath "$1")
mib=${2:-50}
command -v xmllint > /dev/null || { echo "xmllint is not installed: nothing to compare" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/catalog.xml"
awk -v bytes=$((mib * 1024 * 1024)) 'BEGIN {
  print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
  print "<!DOCTYPE catalog [<!ENTITY maker \"Gr\303\266\303\237e &amp; Co\">]>"
  print "<catalog version=\"3\">"
  for (i = 0; size < bytes; ++i) {
    line = sprintf("  <record id=\"%d\" name=\"item %d\" kind=\"%s\" price=\"%d.%02d\" tag=\"a&amp;b\">" \
                   "<title>Record %d &lt;%d&gt; &maker; \320\272\320\275\320\270\320\263\320\260 " \
                   "\346\227\245\346\234\254</title><note><![CDATA[<raw> & %d]]></note>" \
                   "<!-- c %d --><empty/></record>", i, i, (i % 3 ? "book" : "disc"), i % 500, i % 100,
                   i, i, i, i)
    print line
    size += length(line) + 1
  }
  print "</catalog>"
}' > "$file"
cat "$file" > /dev/null

best() {
  local fastest=
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    local ms=$(((end - start) / 1000000))
    if [ -z "$fastest" ] || [ "$ms" -lt "$fastest" ]; then fastest=$ms; fi
  done
  echo "$fastest"
}

"$kt" xml check "$file" || { echo "kt xml check refuses the file" >&2; exit 1; }
xmllint --noout "$file" || { echo "xmllint refuses the file" >&2; exit 1; }
echo "file: $(($(stat -c %s "$file") / 1024 / 1024)) MiB, load: $(uptime | sed 's/.*load average: //')"
xmllint_ms=$(best xmllint --noout "$file")
kt_ms=$(best "$kt" xml check "$file")
echo "xmllint --noout: $xmllint_ms ms"
echo "kt xml check:    $kt_ms ms, $(awk -v a="$xmllint_ms" -v b="$kt_ms" 'BEGIN { printf "%.2f", a / b }')x the speed of xmllint (target >= 1)"
