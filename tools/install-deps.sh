#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking and fuzzing need and
# that this machine lacks; does nothing when all are there. Used by `make` and by .ci/run.
# Installing needs root (or sudo without a password); without either it only says what is
# missing.
set -euo pipefail

packages=(cmake ninja-build g++ make pkg-config git zlib1g-dev libicu-dev
          libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libpugixml-dev libxml2-dev
          python3 gzip zip unzip libxml2-utils time libfontconfig-dev libfreetype-dev libpng-dev
          fonts-dejavu-core fonts-dejavu-extra
          clang clang-14 libclang-rt-14-dev clang-format
          libxcb1-dev libxcb-randr0-dev libxcb-keysyms1-dev xvfb xdotool x11-xserver-utils
          libarchive-tools
          p7zip-full)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
  else
    echo "missing Debian packages (install them as root): ${missing[*]}" >&2
    exit 1
  fi
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
