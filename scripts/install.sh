#!/usr/bin/env bash
# Installs what the build needs, builds the plug-in in release mode and installs VELMORANT.vst3
# into ~/.vst3, where VST3 hosts on Linux look for per-user plug-ins.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_BUILD_TESTS=OFF -DVELMORANT_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target velmorant_module

target_home=$HOME
if [ -n "${SUDO_USER:-}" ] && [ "$(id -u)" -eq 0 ]; then
  target_home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
fi
mkdir -p "$target_home/.vst3"
rm -rf "$target_home/.vst3/VELMORANT.vst3"
cp -r build/release/VELMORANT.vst3 "$target_home/.vst3/"
if [ -n "${SUDO_USER:-}" ] && [ "$(id -u)" -eq 0 ]; then
  chown -R "$SUDO_USER": "$target_home/.vst3/VELMORANT.vst3"
fi
echo "Installed $target_home/.vst3/VELMORANT.vst3"
