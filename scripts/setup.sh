#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with, and only what is missing.
# Runs as root on a fresh Debian 12 machine; as another user it uses sudo when it has to install.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config git
  # libraries (see the design notes: one library per need)
  libsdl2-dev libepoxy-dev libimgui-dev libbullet-dev libopenal-dev libsqlite3-dev
  nlohmann-json3-dev libglm-dev libspdlog-dev libfmt-dev libcli11-dev libstb-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz targets: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # a real window and real GL without a screen, fonts for the UI
  xvfb xauth libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core
  # desktop opener used by the address opener
  xdg-utils
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup: installing ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
