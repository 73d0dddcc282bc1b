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
work_name=velmorant-difference
. "$root/scripts/render_builds.sh"
rm -rf "$work/kept"
mkdir -p "$work/kept"
VELMORANT_RENDER_KEEP="$work/kept" "$base_build/bench/velmorant_render_hashes" $scene >/dev/null
VELMORANT_RENDER_AGAINST="$work/kept" "$head_build/bench/velmorant_render_hashes" $scene | tee "$work/head.txt"
rm -rf "$work/kept"
worst=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "difference") print $(i + 1) }' "$work/head.txt" |
  sort -g | tail -1)
echo "render-difference: $(wc -l <"$work/head.txt") renders against $base, the largest difference $worst dBFS (bound $bound)"
case $worst in
  -inf) exit 0 ;; # every sample equal
  inf | "") exit 1 ;; # a render missing or of another length
esac
awk -v w="$worst" -v b="$bound" 'BEGIN { exit !(w + 0 <= b + 0) }'
