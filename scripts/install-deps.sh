#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test and look at the project.
# Run as root (or with sudo available). Packages already present are skipped.
set -euo pipefail

packages=(
  g++ make cmake ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-base-dev-tools
  libgl-dev libx11-dev
  xvfb xauth fonts-dejavu-core
  poppler-utils imagemagick
  clang-14 libclang-rt-14-dev clang-format
  libtiff-dev libgeotiff-dev zlib1g-dev libtiff-tools geotiff-bin
  libgdal-dev gdal-bin python3-gdal parallel libsqlite3-dev
  dpkg-dev file appstream desktop-file-utils groff-base bash-completion
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
