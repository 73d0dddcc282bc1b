#!/usr/bin/env bash
# Checks that the working tree renders every factory preset exactly as BASE_REVISION does: builds
# bench/render_hashes.cpp (the current one, in both trees) at both revisions and compares the
# hashes of each preset and scene. Speed work that must not move a bit runs this before committing.
#   scripts/render-hashes.sh BASE_REVISION [SCENE]
# Exits 0 when every hash matches; prints the presets and scenes that differ otherwise.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
base=${1:?usage: render-hashes.sh BASE_REVISION [SCENE]}
scene=${2:-}
# One work folder per checkout, so two trees checked at once never share a base build or its output.
tree=$(printf '%s' "$root" | md5sum | cut -c1-12)
work=${VELMORANT_HASH_WORK:-${TMPDIR:-/tmp}/velmorant-hashes-$(id -u)-$tree}
mkdir -p "$work"

configure() {
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_WERROR=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build "$2" -j "${VELMORANT_JOBS:-5}" --target velmorant_render_hashes >/dev/null
}

rm -rf "$work/base-src"
mkdir -p "$work/base-src"
# Files take the time of extraction, so a build folder kept from another base rebuilds what changed.
git -C "$root" archive "$base" | tar -x -m -C "$work/base-src"
# The base revision plays through the same program and scenes as the working tree.
cp "$root/bench/render_hashes.cpp" "$work/base-src/bench/"
grep -q velmorant_render_hashes "$work/base-src/bench/CMakeLists.txt" ||
  sed -n '/^# Not a benchmark/,$p' "$root/bench/CMakeLists.txt" >>"$work/base-src/bench/CMakeLists.txt"

configure "$work/base-src" "$work/base-build"
head=${VELMORANT_HASH_BUILD:-$root/build/ci}
configure "$root" "$head"
"$work/base-build/bench/velmorant_render_hashes" $scene >"$work/base.txt" &
"$head/bench/velmorant_render_hashes" $scene >"$work/head.txt"
wait
if diff "$work/base.txt" "$work/head.txt"; then
  echo "render-hashes: $(wc -l <"$work/base.txt") preset renders identical to $base"
else
  echo "render-hashes: renders differ from $base" >&2
  exit 1
fi
