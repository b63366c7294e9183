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
mapfile -t sources < <(grep -P '^source\t' "$tmp/seed.log" | cut -f3)
[ ${#sources[@]} -eq ${#files[@]} ] || { echo "FAIL: ${#sources[@]} recorded sources for ${#files[@]} files"; cat "$tmp/seed.log"; exit 1; }
for i in "${!files[@]}"; do
    [ -f "${sources[$i]}" ] || { echo "FAIL: recorded source ${sources[$i]} is not on disk"; exit 1; }
    cp "${files[$i]}" "${sources[$i]}"
done

ardour "$tmp/read.log" read "$tmp/session"
mapfile -t read < <(grep -P '^notes\t' "$tmp/read.log" | cut -f3,4 | tr '\t' ' ')
mapfile -t expected < <(/usr/bin/python3 "$here/midi_facts.py" "${files[@]}" | awk '{ print $2, $4 }')
[ ${#read[@]} -eq ${#files[@]} ] || { echo "FAIL: Ardour listed ${#read[@]} regions for ${#files[@]} files"; cat "$tmp/read.log"; exit 1; }
for i in "${!files[@]}"; do
    name=$(basename "${files[$i]}")
    if [ "${read[$i]}" = "${expected[$i]}" ]; then
        echo "ok: $name: ${read[$i]% *} notes ending at ${read[$i]#* }/1920 beat"
    else
        echo "FAIL: $name: Ardour reads notes/end ${read[$i]}, mido ${expected[$i]}"
        failures=$((failures + 1))
    fi
done

[ $failures -eq 0 ] && echo "Ardour reads all ${#files[@]} files as mido does"
exit $((failures > 0))
