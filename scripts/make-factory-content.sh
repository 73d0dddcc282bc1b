#!/usr/bin/env bash
# Rebuilds the factory library's content under assets/factory/ from its source in tools/presets/:
# the generator writes every preset, the built module renders each preset's preview offline (a
# full instance driven as a host drives it), and lame encodes each preview to the MP3 that ships
# beside the preset. The result is committed: previews need the built module and an encoder and
# take about a minute, too slow and too heavy for every build, and committing them keeps every
# change to a sound visible in review together with the source line that made it.
#   scripts/make-factory-content.sh                 presets and previews
#   scripts/make-factory-content.sh --presets-only  presets only; existing previews are kept
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELMORANT_FACTORY_BUILD:-$root/build/factory}
out=$root/assets/factory
presets_only=0
[ "${1:-}" = --presets-only ] && presets_only=1

targets=(velmorant_make_factory_presets)
[ $presets_only = 1 ] || targets+=(velmorant_render_previews velmorant_module)
cmake -S "$root" -B "$build" -G Ninja -DVELMORANT_WERROR=ON >/dev/null
ninja -C "$build" -j6 "${targets[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/velmorant-factory-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/tools/presets/velmorant_make_factory_presets" "$work/factory" >/dev/null

if [ $presets_only = 1 ]; then
  # Keep the previews of presets that still exist, so the library stays complete until the next
  # full run renders the changed sounds again.
  if [ -d "$out" ]; then
    (cd "$out" && find . -name '*.mp3' -print0) | while IFS= read -r -d '' mp3; do
      [ -f "$work/factory/${mp3%.mp3}.vlmrt" ] && cp "$out/$mp3" "$work/factory/$mp3"
    done
  fi
else
  command -v lame >/dev/null || { echo "lame is missing: run scripts/install-deps.sh" >&2; exit 1; }
  module=$(find "$build/VELMORANT.vst3" -name VELMORANT.so | head -n 1)
  # Every instance runs the full start-up (first-run installs, logs): keep it out of the user's folders.
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  "$build/tools/presets/velmorant_render_previews" "$module" "$work/factory" "$work/wav"
  (cd "$work/wav" && find . -name '*.wav' -print0) | while IFS= read -r -d '' wav; do
    # 64 kbit/s joint stereo: a few seconds per preview keeps the whole library small. The encoder
    # band-limits the normalised render, which overshoots full scale on bright, clipped sounds: the
    # level is lowered a little for all, and a preview the encoder still finds clipping is encoded
    # again at the level it names.
    mp3=$work/factory/${wav%.wav}.mp3
    report=$(lame --nohist --clipdetect --scale 0.9 -b 64 -m j "$work/wav/$wav" "$mp3" 2>&1)
    scale=$(grep -o -- '--scale  *[0-9.]*' <<<"$report" | grep -o '[0-9.]*$' || true)
    if [ -n "$scale" ]; then
      lame --quiet --noreplaygain --scale "$(awk -v s="$scale" 'BEGIN { printf "%.3f", s * 0.97 }')" \
        -b 64 -m j "$work/wav/$wav" "$mp3"
    fi
  done
fi

rm -rf "$out"
mv "$work/factory" "$out"
echo "factory content: $(find "$out" -name '*.vlmrt' | wc -l) presets, $(find "$out" -name '*.mp3' | wc -l) previews, $(du -sh "$out" | cut -f1)"
