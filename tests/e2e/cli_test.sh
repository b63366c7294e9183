#!/usr/bin/env bash
# Drives halvix-cli as a process, with no display, with a private export folder (and a
# private home besides): output, exit codes, the files a run leaves, and usage errors that
# must not touch anything.
set -u
cli="$1"
source "$(dirname "$0")/cli_scratch.sh"

# Usage errors: exit 2, one line saying what is wrong and one pointing to --help on
# stderr, and no export folder.
usage_case=0
while IFS= read -r line; do
    usage_case=$((usage_case + 1))
    eval "set -- $line"
    run "usage$usage_case" "$@"
    expect_rc "usage$usage_case" 2
    command=""
    case "${1-}" in generate | history | pack | engines) command="$1 " ;; esac
    { [ "$(wc -l <"$tmp/usage$usage_case.err")" -eq 2 ] && grep -q '^halvix-cli: ' <(head -1 "$tmp/usage$usage_case.err") \
        && [ "$(tail -1 "$tmp/usage$usage_case.err")" = "Run 'halvix-cli $command--help' for more information." ]; } \
        || fail "usage$usage_case ($line): stderr: $(cat "$tmp/usage$usage_case.err")"
    [ -s "$tmp/usage$usage_case.out" ] && fail "usage$usage_case ($line): wrote to stdout"
    [ -e "$exports" ] && fail "usage$usage_case ($line): created $exports"
done <<'CASES'

frobnicate
generate --bpm fast
generate --bpm 12.5
generate --bpm
generate --key
generate --runs 0
generate --runs two
generate --engine Wobble
generate --key "C minor" --random
generate --loud
generate --seed
generate --seed -1
generate --seed 4294967296
generate --seed 12abc
generate --seed 1.5
engines --verbose
history --last 0
history --key H
history --engine Wobble
history --all
pack
pack --out "$tmp/pack" --keys "C minor,H major"
pack --out "$tmp/pack" --keys "C minor,,D major"
pack --out "$tmp/pack" --engines "zentri,Wobble"
pack --out "$tmp/pack" --runs-per 0
pack --out "$tmp/pack" --seed 99999999999
generate --seed 0x10
generate --seed 010
generate --seed +5
generate --runs 100001
generate --runs=99999999999
pack --out "$tmp/pack" --runs-per 100000000
pack --out "$tmp/pack" --runs-per 2147483647 --keys "C minor"
generate --key "C# moll"
generate --key "c sharp minor"
generate --key "Es-Dur"
generate --key "Bb MİNOR"
generate --key "A-minor"
generate --key "C#m7"
generate --key "C# dorian"
generate --key "H major"
generate --key ""
generate --key=
history --key "C# moll"
history --key ""
pack --out "$tmp/pack" --keys "C minor,Es-Dur"
pack --out "$tmp/pack" --keys "C#m7"
version
CASES
cat "$tmp"/usage*.err >"$tmp/usage_all.err"
grep -qx 'halvix-cli: unknown key: "C# moll" (.*)' "$tmp/usage_all.err" || fail "no unknown key message for C# moll"
grep -qx 'halvix-cli: --runs-per needs a whole number from 1 to 100000: 2147483647' "$tmp/usage_all.err" || fail "no limit named for --runs-per"
[ -e "$tmp/pack" ] && fail "a refused pack created its folder"

run help --help
expect_rc help 0
grep -q '^usage: halvix-cli generate' "$tmp/help.out" || fail "--help prints no usage"
grep -q '^HALVIX_EXPORT_ROOT ' "$tmp/help.out" || fail "--help does not name HALVIX_EXPORT_ROOT"
[ -e "$exports" ] && fail "--help created $exports"

# Each command's own help, whatever else is on the line.
for command in generate history pack engines; do
    run "help_$command" "$command" --bpm fast --help
    expect_rc "help_$command" 0
    grep -q "^Usage: halvix-cli $command" "$tmp/help_$command.out" || fail "$command --help: $(head -3 "$tmp/help_$command.out")"
    [ -s "$tmp/help_$command.err" ] && fail "$command --help wrote to stderr: $(cat "$tmp/help_$command.err")"
done
grep -q -- '--resume' "$tmp/help_pack.out" || fail "pack --help does not name --resume"

run version --version
expect_rc version 0
grep -Eqx 'halvix-cli [0-9]+\.[0-9]+\.[0-9]+' "$tmp/version.out" || fail "--version: $(cat "$tmp/version.out")"
[ -e "$exports" ] && fail "--help or --version created $exports"

# An export folder named in bytes that are not UTF-8 is refused, not filed elsewhere.
for command in generate history engines; do
    HALVIX_EXPORT_ROOT="$tmp/bad_"$'\xff'"_root" "$cli" "$command" >"$tmp/badroot.out" 2>"$tmp/badroot.err"
    rc=$?
    [ "$rc" -eq 2 ] || fail "non-UTF-8 HALVIX_EXPORT_ROOT, $command: exit $rc"
    grep -q '^halvix-cli: HALVIX_EXPORT_ROOT is not valid UTF-8' "$tmp/badroot.err" || fail "non-UTF-8 HALVIX_EXPORT_ROOT: $(cat "$tmp/badroot.err")"
    [ -n "$(ls "$tmp" | grep '^bad_')" ] && fail "non-UTF-8 HALVIX_EXPORT_ROOT, $command: created $(ls "$tmp" | grep '^bad_')"
done

run engines engines
expect_rc engines 0
[ "$(cut -d' ' -f1 "$tmp/engines.out" | tr '\n' ' ')" = "Zentri Orvell Brisko Tandu " ] || fail "engines: $(cat "$tmp/engines.out")"
grep -Eq '^Zentri major [0-9]+ minor [0-9]+ profiles 1$' "$tmp/engines.out" || fail "engines: Zentri line"
grep -Eq '^Tandu major [0-9]+ minor [0-9]+ profiles [0-9]+$' "$tmp/engines.out" || fail "engines: Tandu line"

# Two Zentri runs with the tempo clamped to 220.
# Without --seed the drawn seed comes first, so the batch can be made again.
run zentri generate --key=EB\ MAJOR --engine zentri --bpm 500 --runs 2
expect_rc zentri 0
[ "$(wc -l <"$tmp/zentri.out")" -eq 5 ] || fail "zentri: expected 5 lines, got: $(cat "$tmp/zentri.out")"
grep -Eqx 'Seed [0-9]+' <(head -1 "$tmp/zentri.out") || fail "zentri: no seed line first: $(head -1 "$tmp/zentri.out")"
for n in 1 2; do
    status=$(sed -n "$((2 * n))p" "$tmp/zentri.out")
    folder=$(sed -n "$((2 * n + 1))p" "$tmp/zentri.out")
    case "$status" in
        "Done | Key Eb major | Engine Zentri | Bounce Classic Locked (1/1) | Pool "*" | Melody Off | Complexity 58 | Tension 52 | Vibe zentri | Total runs $n") ;;
        *) fail "zentri run $n status: $status" ;;
    esac
    case "$folder" in
        "$exports"/*_eb_major) ;;
        *) fail "zentri run $n folder: $folder" ;;
    esac
    [ -f "$folder/progressions.json" ] || fail "zentri run $n: no progressions.json"
    [ "$(ls "$folder" | grep -c '^rank_[123]_.*\.mid$')" -eq 3 ] || fail "zentri run $n: rank files: $(ls "$folder")"
    [ "$(ls "$exports/all_midis" | grep -c "^$(basename "$folder")_eb_major_rank_")" -eq 3 ] || fail "zentri run $n: archive"
done
[ "$(cat "$tmp/zentri.err")" = "halvix-cli: tempo 500 is above 220 BPM; using 220" ] || fail "zentri: stderr: $(cat "$tmp/zentri.err")"
grep -qx '{"total_generations": 2, "active_engine_model": "Zentri", "theme_accent_index": 0}' "$exports/.halvix_state.json" \
    || fail "state after zentri: $(cat "$exports/.halvix_state.json")"
cmp -s "$exports/halvix_latest.mid" "$(ls "$folder"/rank_1_*.mid)" || fail "halvix_latest.mid is not the last run's rank 1"

# The tempo as mido reads it. Without a Python that has mido (HALVIX_PYTHON, set by CTest)
# these checks are left out and the test ends as skipped, after all the others.
python="${HALVIX_PYTHON-/usr/bin/python3}"
skipped=""
if [ -z "$python" ] || ! "$python" -c 'import mido' 2>/dev/null; then
    skipped="no Python with mido ('$python'): tempo checks left out"
fi
expect_tempo() { # expect_tempo <file> <bpm> <message>
    [ -n "$skipped" ] && return
    local bpm
    bpm=$("$python" -c 'import mido, sys
m = mido.MidiFile(sys.argv[1])
print(round(next(mido.tempo2bpm(x.tempo) for t in m.tracks for x in t if x.type == "set_tempo")))' "$1")
    [ "$bpm" = "$2" ] || fail "$3"
}
expect_tempo "$(ls "$folder"/rank_1_*.mid)" 220 "tempo not clamped to 220"

# The default run: C# minor with the active engine (now Zentri), tempo clamped up to 50.
run default generate --bpm 3
expect_rc default 0
folder=$(sed -n 3p "$tmp/default.out")
grep -q '^Done | Key C# minor | Engine Zentri | .* | Vibe Emotional | Total runs 3$' "$tmp/default.out" || fail "default: $(cat "$tmp/default.out")"
case "$folder" in "$exports"/*_cs_minor) ;; *) fail "default folder: $folder" ;; esac
expect_tempo "$(ls "$folder"/rank_1_*.mid)" 50 "tempo not clamped to 50"
grep -qx "halvix-cli: tempo 3 is below 50 BPM; using 50" "$tmp/default.err" || fail "default: stderr: $(cat "$tmp/default.err")"

run random generate --random --engine Tandu
expect_rc random 0
grep -Eq '^Done \| Key [A-G][#b]? (major|minor) \| Engine Tandu \| Bounce .* \| Melody On [0-9]+ notes \| .* \| Vibe Tandu \| Total runs 4$' "$tmp/random.out" \
    || fail "random: $(cat "$tmp/random.out")"

# Key text the engine would read as another key: refused before any run, nothing counted.
folders_before=$(ls "$exports")
run badkey generate --key "C#minor7" --seed 1
expect_rc badkey 2
grep -q '^halvix-cli: unknown key: "C#minor7"' "$tmp/badkey.err" || fail "badkey stderr: $(cat "$tmp/badkey.err")"
[ -s "$tmp/badkey.out" ] && fail "badkey wrote to stdout"
grep -q '"total_generations": 4,' "$exports/.halvix_state.json" || fail "badkey changed the counter"
[ "$(ls "$exports")" = "$folders_before" ] || fail "badkey created $(ls "$exports")"

# Key text without a space is read as it says.
run nospace generate --key C#minor --seed 1
grep -q '^Done | Key C# minor | Engine Tandu |' "$tmp/nospace.out" || fail "C#minor: $(cat "$tmp/nospace.out")"

# A pack leaves the active engine the user had (Tandu, from the random run above).
run pack pack --out "$tmp/engine_pack" --keys "C major" --engines zentri --seed 1
expect_rc pack 0
grep -q '"active_engine_model": "Tandu"' "$exports/.halvix_state.json" || fail "pack changed the active engine: $(cat "$exports/.halvix_state.json")"

[ -e "$HOME/halvix_exports" ] && fail "filed runs in HOME although HALVIX_EXPORT_ROOT was set"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
if [ -n "$skipped" ]; then
    echo "SKIP: $skipped"
    exit 77
fi
echo "halvix-cli behaves"
