#!/usr/bin/env bash
# Every rank file of one run per engine, read by Debian's Ardour 7 with its own MIDI file
# reader, has the note count and the end of its last note that mido finds.
# Ardour 7.3's Lua cannot import a file, so: record a one-note region on one MIDI track
# per file from Ardour's virtual keyboard port, save, put our files in place of the
# recorded ones, reload and list each region's notes (ardour_midi.lua).
# Usage: ardour_midi_test.sh <halvix-cli>
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/engine_runs.sh"
cli="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache" \
       XDG_DATA_HOME="$tmp/home/.local/share"
mkdir -p "$HOME"
unset DISPLAY
for tool in ardour7-lua; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (Debian: ardour; ./scripts/test installs them)"; exit 1; }
done
failures=0

mapfile -t files < <(one_run_per_engine "$cli" "$tmp/halvix")
[ ${#files[@]} -eq 12 ] || { echo "FAIL: expected 12 rank files, got ${#files[@]}"; exit 1; }

ardour() { # ardour <log> <args...>: runs the Lua script, fails the test on a crash or a FAIL line
    local log="$1"; shift
    timeout 300 ardour7-lua "$here/ardour_midi.lua" "$@" >"$log" 2>&1
    local status=$?
    if [ $status -ne 0 ] || ! grep -qx 'RESULT ok' "$log"; then
        echo "FAIL: ardour7-lua $1: exit $status; its output:"; cat "$log"
        exit 1
    fi
}

ardour "$tmp/seed.log" seed "$tmp/session" ${#files[@]}
# One track per file, matched by the track's name.
declare -A file_of_track
i=0
while IFS=$'\t' read -r _ track source; do
    [ -f "$source" ] || { echo "FAIL: recorded source $source is not on disk"; exit 1; }
    cp "${files[$i]}" "$source"
    file_of_track[$track]="${files[$i]}"
    i=$((i + 1))
done < <(grep -P '^source\t' "$tmp/seed.log")
[ $i -eq ${#files[@]} ] || { echo "FAIL: $i recorded sources for ${#files[@]} files"; cat "$tmp/seed.log"; exit 1; }

ardour "$tmp/read.log" read "$tmp/session"
listed=0
while IFS=$'\t' read -r _ track count end; do
    listed=$((listed + 1))
    file="${file_of_track[$track]:-}"
    [ -n "$file" ] || { echo "FAIL: Ardour lists a track '$track' it was not given"; failures=$((failures + 1)); continue; }
    expected=$(/usr/bin/python3 "$here/midi_facts.py" "$file" | awk '{ print $1, $3 }')
    if [ "$count $end" = "$expected" ]; then
        echo "ok: $(basename "$file"): $count notes ending at $end/1920 beat"
    else
        echo "FAIL: $(basename "$file"): Ardour reads notes/end $count $end, mido $expected"
        failures=$((failures + 1))
    fi
done < <(grep -P '^notes\t' "$tmp/read.log")
[ $listed -eq ${#files[@]} ] || { echo "FAIL: Ardour listed $listed regions for ${#files[@]} files"; cat "$tmp/read.log"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "Ardour reads all ${#files[@]} files as mido does"
exit $((failures > 0))
