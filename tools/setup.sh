#!/usr/bin/env bash
# Installs the Debian packages the game builds and tests with, when any is missing.
# Idempotent and quiet when everything is there. Runs as root or through sudo.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config g++ python3
  libsdl2-dev libsdl2-mixer-dev libglm-dev libbullet-dev nlohmann-json3-dev libsqlite3-dev
  librecast-dev libstb-dev libtinygltf-dev libgtest-dev libgmock-dev libbenchmark-dev
  libgl-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri fonts-dejavu-core
)
# Extra packages for CI and the sanitizer build (ccache: CI's compiler cache; the build uses it
# wherever it is installed).
if [[ "${1:-}" == "--ci" ]]; then
  packages+=(clang-14 libclang-rt-14-dev xvfb xauth ccache)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
