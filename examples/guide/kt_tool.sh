#!/usr/bin/env bash
# The kt tool on a scratch folder: checksums, a gzip round trip, an XML check and a ZIP.
set -euo pipefail
kt=${1:-kt}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

printf 'hello\n' > hello.txt
"$kt" md5 hello.txt > SUMS               # b1946ac92492d2347c6235b4d2611184  hello.txt
"$kt" md5 -c SUMS                        # hello.txt: OK
"$kt" help md5                           # the usage of kt md5 alone
"$kt" gzip hello.txt hello.gz
"$kt" gunzip hello.gz copy.txt           # prints the stored name, hello.txt
cmp hello.txt copy.txt

printf '<?xml version="1.0" encoding="utf-8" standalone="no"?><a><b k="1"/></a>' > ok.xml
"$kt" xml check ok.xml                   # silent, exit 0
printf '<a><b></a>' > bad.xml
if "$kt" xml check bad.xml; then exit 1; fi   # kt: bad.xml:1:7: mismatched end tag </a>, expected </b>

mkdir -p tree/sub && printf 'x' > tree/sub/x.txt && printf 'y' > tree/.hidden
"$kt" zip --root tree/ out.zip tree      # hidden entries are left out
"$kt" --version
