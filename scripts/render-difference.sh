#!/usr/bin/env bash
# Measures how far the working tree's renders of every factory preset and scene lie from
# BASE_REVISION's, for work allowed to move bits at rounding level only: builds
# bench/render_hashes.cpp (the current one, in both trees) at both revisions, keeps the base's
# samples and prints each render's largest difference, then the worst one.
#   scripts/render-difference.sh BASE_REVISION [SCENE]
# Exits 0 when no render differs by more than VELMORANT_DIFFERENCE_DB (-120 dBFS).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
base=${1:?usage: render-difference.sh BASE_REVISION [SCENE]}
scene=${2:-}
bound=${VELMORANT_DIFFERENCE_DB:--120}
tree=$(printf '%s' "$root" | md5sum | cut -c1-12)
work=${VELMORANT_HASH_WORK:-${TMPDIR:-/tmp}/velmorant-difference-$(id -u)-$tree}
mkdir -p "$work"

configure() {
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_WERROR=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build "$2" -j "${VELMORANT_JOBS:-5}" --target velmorant_render_hashes >/dev/null
}

rm -rf "$work/base-src" "$work/kept"
mkdir -p "$work/base-src" "$work/kept"
# Files take the time of extraction, so a build folder kept from another base rebuilds what changed.
git -C "$root" archive "$base" | tar -x -m -C "$work/base-src"
cp "$root/bench/render_hashes.cpp" "$work/base-src/bench/"
# Revisions before the host table moved to model/ declare its identifiers in engine/.
[ -f "$work/base-src/model/host_parameters.h" ] ||
  sed -i 's|"model/host_parameters.h"|"engine/host_params.h"|' "$work/base-src/bench/render_hashes.cpp"
grep -q velmorant_render_hashes "$work/base-src/bench/CMakeLists.txt" ||
  sed -n '/^# Not a benchmark/,$p' "$root/bench/CMakeLists.txt" >>"$work/base-src/bench/CMakeLists.txt"

configure "$work/base-src" "$work/base-build"
head=${VELMORANT_HASH_BUILD:-$root/build/ci}
configure "$root" "$head"
VELMORANT_RENDER_KEEP="$work/kept" "$work/base-build/bench/velmorant_render_hashes" $scene >/dev/null
VELMORANT_RENDER_AGAINST="$work/kept" "$head/bench/velmorant_render_hashes" $scene | tee "$work/head.txt"
rm -rf "$work/kept"
worst=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "difference") print $(i + 1) }' "$work/head.txt" |
  sort -g | tail -1)
echo "render-difference: $(wc -l <"$work/head.txt") renders against $base, the largest difference $worst dBFS (bound $bound)"
case $worst in
  -inf) exit 0 ;; # every sample equal
  inf | "") exit 1 ;; # a render missing or of another length
esac
awk -v w="$worst" -v b="$bound" 'BEGIN { exit !(w + 0 <= b + 0) }'
