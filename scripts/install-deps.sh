#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark.
# Non-interactive and idempotent; run as root (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libcairo2-dev libx11-dev librsvg2-dev fonts-dejavu-core
  libcurl4-openssl-dev rapidjson-dev libmpg123-dev
  xvfb xauth libxtst-dev xclip openbox libxrandr-dev
  python3 openssl locales
  lame sox
  librubberband-dev
  dpf-source
  ardour
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
