#!/usr/bin/env bash
# Installs a build of the library into a scratch prefix and uses it as a new user would:
# every installed header compiles on its own with only the prefix on the path (and below
# C++20 stops at the library's one #error), the CMake consumer (no standard set) and a
# pkg-config consumer (-std=c++23) build and run, and the installed kt starts with its manual
# page and completion beside it; nothing uses LD_LIBRARY_PATH. With static, a project that
# builds the source tree inside its own (subproject/) builds, keeps its library static and
# installs nothing of ours.
#
#   check.sh BUILD_DIR shared|static
set -euo pipefail
build=$(cd "$1" && pwd)
kind=$2
here=$(cd "$(dirname "$0")" && pwd)
prefix="$build/prefix"
work="$build/consumer"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
unset LD_LIBRARY_PATH

rm -rf "$prefix" "$work"
cmake --install "$build" --prefix "$prefix" >/dev/null
mkdir -p "$work/headers"

# Each public header on its own.
find "$prefix/include/doZeraDazivod23" -name '*.h' | sort | while read -r header; do
  echo "#include <${header#"$prefix/include/"}>" > "$work/headers/$(echo "${header#"$prefix/include/"}" | tr '/.' '__').cpp"
done
compilers=(c++)
command -v clang++ >/dev/null 2>&1 && compilers+=(clang++)
for cxx in "${compilers[@]}"; do
  ls "$work"/headers/*.cpp | xargs -P "$(nproc)" -I{} \
    sh -c '"$1" -std=c++20 -fsyntax-only -Wall -Wextra -I"$2" "$3" || { echo "header check failed ($1): $3" >&2; exit 255; }' \
    sh "$cxx" "$prefix/include" {}
done
echo "consumer ($kind): $(ls "$work"/headers/*.cpp | wc -l) installed headers compile alone (${compilers[*]})"
# Below C++20 the first error is the library's own line, whatever header comes first.
ls "$work"/headers/*.cpp | xargs -P "$(nproc)" -I{} \
  sh -c 'first=$(c++ -std=c++17 -fsyntax-only -I"$1" "$2" 2>&1 | grep -m1 "error") || true
    case "$first" in *"doZeraDazivod23 needs C++20: compile with -std=c++20"*) ;;
      *) echo "C++17 check ($2): first error is not the library'"'"'s: $first" >&2; exit 255 ;; esac' \
  sh "$prefix/include" {}
echo "consumer ($kind): below C++20 each header stops at its #error"

# The global names the shared libraries export beyond the prefixed ones (Tkt, Ikt, Ekt, kt,
# KTX_) are exactly those the README lists.
if [ "$kind" = shared ]; then
  globals=$(for lib in libdoZeraDazivod23.so libktplatform.so; do nm -DC --defined-only "$prefix/lib/$lib"; done |
    cut -d' ' -f3- | grep -Ev '^(typeinfo|vtable|VTT|guard variable|construction vtable) ' |
    sed 's/(.*//' | grep -v '::' | grep -Ev '^(Tkt|Ikt|Ekt|kt|KTX_|__bss_start$|_edata$|_end$)' |
    sort -u | tr '\n' ' ')
  expected="AnsiToUnicode CharSetToCodePage Finalize GetLocalByCharSet GetPackageInfoTable Initialize OemToStr PADDING ScaleBitmap _UnicodeToAnsi "
  [ "$globals" = "$expected" ] || { echo "exported global names: $globals; the README lists: $expected" >&2; exit 1; }
  echo "consumer ($kind): the exported global names are the README's"
fi

# CMake package.
cmake -S "$here" -B "$work/cmake" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer"

# pkg-config, at C++23: the flags must not set a standard.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
static=()
[ "$kind" = static ] && static=(--static)
cflags=$(pkg-config --cflags doZeraDazivod23)
libs=$(pkg-config "${static[@]}" --libs doZeraDazivod23)
case "$cflags" in *-std=*) echo "pkg-config sets a language standard: $cflags" >&2; exit 1 ;; esac
# shellcheck disable=SC2086
c++ -std=c++23 -I"$here/shadow" "$here/main.cpp" -o "$work/consumer-pc" $cflags $libs -Wl,-rpath,"$prefix/lib"
"$work/consumer-pc"
echo "consumer ($kind): pkg-config build at C++23 runs"

# The installed tool finds its libraries from its own place; its manual page and completion
# are installed beside it.
"$prefix/bin/kt" --version
for file in share/man/man1/kt.1 share/bash-completion/completions/kt; do
  [ -s "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
if [ "$kind" = shared ]; then
  readelf -d "$prefix/bin/kt" | grep -q 'RUNPATH.*\$ORIGIN' || { echo "kt has no \$ORIGIN run path" >&2; exit 1; }
fi

# Inside another project's build: static libraries when it sets no BUILD_SHARED_LIBS, its
# install holds its own program alone, and the program runs.
if [ "$kind" = static ]; then
  source=$(cd "$here/../.." && pwd)
  cmake -S "$here/subproject" -B "$work/subproject" "${generator[@]}" -DKT_SOURCE="$source" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$work/subproject" -j "${JOBS:-$(nproc)}" >/dev/null
  "$work/subproject/kt_guest"
  if readelf -d "$work/subproject/kt_guest" | grep -E 'NEEDED.*(doZeraDazivod23|ktplatform)'; then
    echo "the guest program links our libraries shared" >&2
    exit 1
  fi
  cmake --install "$work/subproject" --prefix "$work/subproject-prefix" >/dev/null
  installed=$(cd "$work/subproject-prefix" && find . -type f -o -type l | sort | tr '\n' ' ')
  [ "$installed" = "./bin/kt_guest " ] || { echo "the guest's install holds: $installed" >&2; exit 1; }
  echo "consumer (subproject): static beside the guest's library, installs only the guest's program"
fi
