#!/usr/bin/env bash
# Measures what the built module costs in Ardour 7 (headless, 48 kHz, 256-frame cycles, Ardour's own
# per-plug-in run() timing) beside synthv1 and Ardour's ACE Reasonable Synth, with no note, one held
# note and eight held notes, and prints the medians of three interleaved rounds and the ratios of
# this one run. Ratios of one run are what later changes compare: the machine's speed cancels out.
#   scripts/host-cost.sh [MODULE_SO]    default: build/ci's module
# For a longer look at one case (under perf, say), the environment narrows the run:
#   VELMORANT_COST_SCENES="one note"   the scenes to keep ("no note", "one note", "eight notes")
#   VELMORANT_COST_ALONE=1             our module only
#   VELMORANT_COST_SECONDS=30          seconds per measurement (5)
#   VELMORANT_COST_ROUNDS=1            rounds (3)
# Installs synthv1's LV2 package when it is missing (the run needs it; CI does not).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
module=${1:-$root/build/ci/VELMORANT.vst3/Contents/x86_64-linux/VELMORANT.so}
[ -f "$module" ] || { echo "no module at $module: build it first" >&2; exit 1; }

if [ ! -d /usr/lib/lv2/synthv1.lv2 ]; then
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y synthv1-lv2
fi
[ -d /usr/lib/lv2/reasonablesynth.lv2 ] || { echo "ACE Reasonable Synth is missing (Debian package ardour-lv2-plugins)" >&2; exit 1; }

# synthv1 starts a Qt application even without its editor: no display here.
export QT_QPA_PLATFORM=offscreen
VELMORANT_ARDOUR_COMMON=$root/tests/ardour/host_common.lua \
  bash "$root/tests/ardour/ardour_host.sh" session "$module" "$root/scripts/host_cost.lua"
