#!/usr/bin/env bash
# Runs the built module in Ardour 7, an independent VST3 host: its scanner, and its headless
# Lua session host. Every run gets its own HOME and XDG folders so no user setup leaks in.
#   ardour_host.sh scan    MODULE_SO
#   ardour_host.sh session MODULE_SO SCRIPT.lua [ARGS...]
# Exits 77 (skipped) when Ardour is not installed.
set -euo pipefail

ardour_lib=/usr/lib/ardour7
if [ ! -x "$ardour_lib/luasession" ] || [ ! -x "$ardour_lib/ardour-vst3-scanner" ]; then
  echo "SKIPPED: Ardour 7 is not installed (Debian package 'ardour'); real-host tests not run"
  exit 77
fi

mode=$1
module_so=$(readlink -f "$2")
shift 2
bundle_src=$(dirname "$(dirname "$(dirname "$module_so")")")
case "$bundle_src" in
  *.vst3) ;;
  *) echo "FAIL: $module_so is not inside a .vst3 bundle"; exit 1 ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/velmorant-ardour-XXXXXX")
keep_work=${VELMORANT_KEEP_ARDOUR_WORK:-0}
cleanup() { [ "$keep_work" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

export HOME=$work/home
export XDG_CONFIG_HOME=$work/config
export XDG_CACHE_HOME=$work/cache
export XDG_DATA_HOME=$work/data
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
export LD_LIBRARY_PATH=$ardour_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
# A data folder without MIDNAM patch files: their background loader raced with scripted work.
mkdir -p "$work/ardour-data"
for entry in /usr/share/ardour7/*; do
  [ "$(basename "$entry")" = patchfiles ] || ln -s "$entry" "$work/ardour-data/"
done
export ARDOUR_DATA_PATH=$work/ardour-data
export ARDOUR_CONFIG_PATH=/etc/ardour7
export ARDOUR_DLL_PATH=$ardour_lib

bundle=$HOME/.vst3/VELMORANT.vst3
cp -r "$bundle_src" "$bundle"
# Ardour ignores a cache that is not newer than the module in whole seconds.
sleep 1.1
"$ardour_lib/ardour-vst3-scanner" -f "$bundle" >"$work/scan.log" 2>&1 || true

cache_file=$(ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i 2>/dev/null | head -n 1 || true)
if [ -z "$cache_file" ]; then
  echo "FAIL: the scanner wrote no cache file for $bundle"
  cat "$work/scan.log"
  exit 1
fi

case "$mode" in
  scan)
    status=0
    check() { # pattern, description
      if ! grep -q -- "$1" "$cache_file"; then echo "FAIL: scan result lacks $2"; status=1; fi
    }
    check '<VST3Info ' "a class"
    check 'name="VELMORANT"' 'the name "VELMORANT"'
    check 'vendor="VELMORANT"' 'the vendor "VELMORANT"'
    check 'category="Instrument|Synth"' 'the category "Instrument|Synth"'
    check 'version="0.4.1' 'the version 0.4.1'
    check 'n_midi_inputs="1"' 'one MIDI input'
    check 'n_outputs="2"' 'two audio outputs'
    if [ "$(grep -c '<VST3Info ' "$cache_file")" != 1 ]; then echo "FAIL: expected exactly one class"; status=1; fi
    [ $status = 0 ] || cat "$cache_file"
    [ $status = 0 ] && echo "scan ok: $(grep -o '<VST3Info [^>]*' "$cache_file" | head -c 400)"
    exit $status
    ;;
  session)
    script=$(readlink -f "$1")
    shift
    export VELMORANT_ARDOUR_COMMON=${VELMORANT_ARDOUR_COMMON:-$(dirname "$script")/host_common.lua}
    cd "$work"
    # luasession parses options anywhere on its command line: "--" keeps script arguments apart.
    set +e
    timeout 300 "$ardour_lib/luasession" -- "$script" "$work/session" "$@" >"$work/host.log" 2>&1
    rc=$?
    set -e
    if [ $rc -ne 0 ] || ! grep -q '^RESULT OK' "$work/host.log"; then
      echo "FAIL: the Lua session ended with code $rc"
      tail -n 60 "$work/host.log"
      exit 1
    fi
    grep -E '^(RESULT|CHECK)' "$work/host.log"
    exit 0
    ;;
  *)
    echo "usage: $0 scan|session MODULE_SO [SCRIPT ARGS...]"
    exit 2
    ;;
esac
