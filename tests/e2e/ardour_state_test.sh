#!/usr/bin/env bash
# A project reopens with its cards in a real DAW: Debian's Ardour 7, headless (ardour7-lua).
# A session with the LV2 plug-in is saved; its saved plug-in state is made to show a run's
# three cards (as a session saved after a run in the plug-in's window holds them); Ardour
# loads the session and saves it again. The state it keeps must be the same blob: the
# plug-in took the cards, key, tempo and switch back and handed them out again.
# Usage: ardour_state_test.sh <folder holding LV2/> <halvix-cli>
set -uo pipefail
# The plug-in's JUCE side opens the X display even in a headless host.
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
artefacts="$(cd "$1" && pwd)"
cli="$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache" \
       XDG_DATA_HOME="$tmp/home/.local/share" LV2_PATH="$artefacts/LV2" VST3_PATH="$tmp/none"
mkdir -p "$HOME"
command -v ardour7-lua >/dev/null || { echo "FAIL: ardour7-lua is not installed (Debian: ardour; ./scripts/test installs them)"; exit 1; }

ardour() { # ardour <mode>: fails the test on a crash or a FAIL line
    timeout 300 ardour7-lua "$here/ardour_state.lua" "$1" "$tmp/session" >"$tmp/$1.log" 2>&1
    local status=$?
    grep -E '^(ok|FAIL|RESULT)' "$tmp/$1.log" | sed "s/^/$1: /"
    if [ $status -ne 0 ] || ! grep -qx 'RESULT ok' "$tmp/$1.log"; then
        echo "FAIL: ardour7-lua $1: exit $status; its output:"; cat "$tmp/$1.log"
        exit 1
    fi
}

# The run the cards show, in the export folder the plug-in uses in this home.
out=$("$cli" generate 2>&1) || { echo "FAIL: halvix-cli generate: $out"; exit 1; }
run=$(tail -n 1 <<<"$out")
[ -f "$run/progressions.json" ] || { echo "FAIL: no run folder in: $out"; exit 1; }

ardour make
/usr/bin/python3 "$here/lv2_state_blob.py" put "$tmp/session" "$run" "$tmp/expected.json" || exit 1
ardour resave
/usr/bin/python3 "$here/lv2_state_blob.py" get "$tmp/session" >"$tmp/kept.json" || exit 1

if /usr/bin/python3 -c '
import json, sys
expected, kept = (json.load(open(p)) for p in sys.argv[1:])
sys.exit(json.dumps(expected) != json.dumps(kept))' "$tmp/expected.json" "$tmp/kept.json"; then
    cards=$(/usr/bin/python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["variations"]))' "$tmp/kept.json")
    echo "Ardour reloaded the session and kept the same state: $cards cards, key, tempo and switch"
    exit 0
fi
echo "FAIL: the state Ardour kept after reloading differs from the one it was given"
echo "given: $(cat "$tmp/expected.json")"
echo "kept:  $(cat "$tmp/kept.json")"
exit 1
