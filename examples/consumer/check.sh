#!/usr/bin/env bash
# Installs a build of the library into a scratch prefix and uses it as a new user would:
# every installed header compiles on its own with only the prefix on the path, the CMake
# consumer (no standard set) and a pkg-config consumer (-std=c++23) build and run, and the
# installed kt starts; nothing uses LD_LIBRARY_PATH.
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

# The installed tool finds its libraries from its own place.
"$prefix/bin/kt" --version
if [ "$kind" = shared ]; then
  readelf -d "$prefix/bin/kt" | grep -q 'RUNPATH.*\$ORIGIN' || { echo "kt has no \$ORIGIN run path" >&2; exit 1; }
fi
