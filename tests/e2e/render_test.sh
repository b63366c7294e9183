#!/usr/bin/env bash
# Two synthesisers from Debian render every rank file of one run per engine to WAV with
# the TimGM6mb General MIDI soundfont: TiMidity++ and FluidSynth (fast render to a file,
# no audio device). Neither may print a warning or an error, and each rendering must
# sound for as long as mido says the file plays (sound_span.py).
# Usage: render_test.sh <halvix-cli>
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/engine_runs.sh"
cli="$1"
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
mkdir -p "$HOME"
for tool in timidity fluidsynth; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (Debian: timidity fluidsynth; ./scripts/test installs them)"; exit 1; }
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -f "$soundfont" ] || { echo "FAIL: $soundfont is missing (package timgm6mb-soundfont)"; exit 1; }
# TiMidity++ always reads Debian's /etc/timidity/timidity.cfg first, which sources the
# config of fluid-soundfont-gm, a package it only recommends; when that is absent it says
# so on stderr, and the -c config below supplies the instruments instead. That one line
# is not a fault of the file being played.
printf 'dir %s\nsoundfont %s\n' "$(dirname "$soundfont")" "$(basename "$soundfont")" >"$tmp/timidity.cfg"
tolerated='^/etc/timidity/fluidr3_gm\.cfg: No such file or directory$'

mapfile -t files < <(one_run_per_engine "$cli" "$tmp/halvix")
[ ${#files[@]} -eq 12 ] || { echo "FAIL: expected 12 rank files, got ${#files[@]}"; exit 1; }

for i in "${!files[@]}"; do
    midi="${files[$i]}"
    name=$(basename "$midi" .mid)

    wav="$tmp/$i-timidity.wav"
    timidity -c "$tmp/timidity.cfg" -s 44100 -Ow -o "$wav" "$midi" >"$tmp/out" 2>"$tmp/err"
    status=$?
    [ $status -eq 0 ] || fail "timidity $name: exit $status"
    if grep -Ev "$tolerated" "$tmp/err" | grep -q .; then fail "timidity $name: $(grep -Ev "$tolerated" "$tmp/err")"; fi
    grep -qx 'Notes cut: 0' "$tmp/out" || fail "timidity $name: notes cut: $(cat "$tmp/out")"
    grep -qx 'Notes lost totally: 0' "$tmp/out" || fail "timidity $name: notes lost: $(cat "$tmp/out")"
    # Anything beyond its usual report (a missing instrument, ignored events) is a fault.
    if grep -Ev '^(Playing |MIDI file: |Format: |Playing time: |Notes cut: |Notes lost totally: )' "$tmp/out" | grep -q .; then
        fail "timidity $name: $(cat "$tmp/out")"
    fi
    /usr/bin/python3 "$here/sound_span.py" "$midi" "$wav" || failures=$((failures + 1))

    wav="$tmp/$i-fluidsynth.wav"
    fluidsynth -n -i -r 44100 -F "$wav" "$soundfont" "$midi" >"$tmp/out" 2>"$tmp/err"
    status=$?
    [ $status -eq 0 ] || fail "fluidsynth $name: exit $status"
    [ -s "$tmp/err" ] && fail "fluidsynth $name: $(cat "$tmp/err")"
    if grep -Ev '^(FluidSynth runtime version |Copyright |Distributed under |SoundFont\(R\) |Rendering audio to file |$)' "$tmp/out" | grep -q .; then
        fail "fluidsynth $name: $(cat "$tmp/out")"
    fi
    /usr/bin/python3 "$here/sound_span.py" "$midi" "$wav" || failures=$((failures + 1))
    rm -f "$tmp"/*.wav
done

[ $failures -eq 0 ] && echo "TiMidity++ and FluidSynth render all ${#files[@]} files cleanly, at their length"
exit $((failures > 0))
