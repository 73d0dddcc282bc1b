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
work_name=velmorant-hashes
. "$root/scripts/render_builds.sh"
"$base_build/bench/velmorant_render_hashes" $scene >"$work/base.txt" &
"$head_build/bench/velmorant_render_hashes" $scene >"$work/head.txt"
wait
if diff "$work/base.txt" "$work/head.txt"; then
  echo "render-hashes: $(wc -l <"$work/base.txt") preset renders identical to $base"
else
  echo "render-hashes: renders differ from $base" >&2
  exit 1
fi
