#!/usr/bin/env bash
# A real DAW loads both plug-in bundles: Debian's Ardour 7 through its headless Lua host
# (ardour7-lua, "None (Dummy)" audio backend). The LV2 bundle is found through LV2_PATH;
# the VST3 bundle is first indexed by Ardour's own scanner, as Ardour does before it
# lists a VST3, then found through VST3_PATH. Ardour's settings and caches go to a
# private home. Usage: ardour_plugin_test.sh <folder holding LV2/ and VST3/>
set -uo pipefail
# The plug-in's JUCE side opens the X display even in a headless host, and without
# DISPLAY it tries :0.0, whatever server that is; give it a virtual display of its own.
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
artefacts="$(cd "$1" && pwd)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache" \
       XDG_DATA_HOME="$tmp/home/.local/share"
mkdir -p "$HOME"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
for tool in ardour7-lua; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (Debian: ardour; ./scripts/test installs them)"; exit 1; }
done
failures=0

run_ardour() { # run_ardour <name> <LV2|VST3> <plug-in id>
    local name="$1"
    timeout 300 ardour7-lua "$here/ardour_plugin.lua" "$tmp/$name" "$2" "$3" >"$tmp/$name.log" 2>&1
    local status=$?
    grep -E '^(ok|FAIL|RESULT|added|after|reloaded)' "$tmp/$name.log" | sed "s/^/$name: /"
    if [ $status -ne 0 ] || ! grep -qx 'RESULT ok' "$tmp/$name.log"; then
        echo "FAIL: $name: ardour7-lua exit $status; its output:"
        cat "$tmp/$name.log"
        failures=$((failures + 1))
    fi
}

LV2_PATH="$artefacts/LV2" VST3_PATH="$tmp/none" run_ardour lv2 LV2 urn:halvix:plugins:halvix

# The scanner is a private program of Ardour's, next to its libraries.
if ! LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$artefacts/VST3/halvix.vst3" >"$tmp/scan.log" 2>&1; then
    echo "FAIL: Ardour's VST3 scanner rejects the bundle:"; cat "$tmp/scan.log"
    failures=$((failures + 1))
fi
grep -q 'Found Plugin: halvix' "$tmp/scan.log" || { echo "FAIL: the scanner found no plug-in:"; cat "$tmp/scan.log"; failures=$((failures + 1)); }
LV2_PATH="$tmp/none" VST3_PATH="$artefacts/VST3" run_ardour vst3 VST3 halvix

[ $failures -eq 0 ] && echo "Ardour loads, rolls, saves and reloads both bundles"
exit $((failures > 0))
