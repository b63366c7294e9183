#!/usr/bin/env bash
# halvix-cli pack: the layout and manifests of a 2 keys x 2 engines x 2 runs pack, the
# same pack again from its seed, the folders it refuses before any run, a pack stopped by
# SIGTERM, SIGINT or SIGHUP, which must leave whole files and a manifest of them and be
# finished by --resume, and (as root, on small tmpfs mounts) packs onto a full disk.
set -u
cli="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/cli_scratch.sh"
python="${HALVIX_PYTHON-/usr/bin/python3}"
[ -n "$python" ] && "$python" -c 'import mido' 2>/dev/null || { echo "no Python with mido ('$python') to check the packs"; exit 77; }

run_count() { ls -d "$exports"/2*/ 2>/dev/null | wc -l; }
total_runs() { sed -n 's/.*"total_generations": \([0-9]*\).*/\1/p' "$exports/.halvix_state.json"; }
check_pack() { "$python" "$here/pack_check.py" "$1"; }
field() { "$python" -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }

# The pack: 8 normal runs, counted and filed like any other.
run pack pack --out "$tmp/pack" --keys "C major, f#m" --engines "zentri,TANDU" --runs-per 2 --seed 11
expect_rc pack 0
counts=$(check_pack "$tmp/pack") || fail "pack: manifest and folder disagree"
[ "$(field "$counts" files)" = 24 ] && [ "$(field "$counts" runs_finished)" = 8 ] && [ "$(field "$counts" complete)" = True ] \
    || fail "pack counts: $counts"
for dir in zentri/c_major zentri/fs_minor tandu/c_major tandu/fs_minor; do
    [ "$(ls "$tmp/pack/$dir" | grep -Ec '^00[12]_rank[123]_[a-z0-9_-]+\.mid$')" -eq 6 ] || fail "pack: $dir holds $(ls "$tmp/pack/$dir")"
done
[ "$(ls "$tmp/pack" | tr '\n' ' ')" = "manifest.csv manifest.json tandu zentri " ] || fail "pack top level: $(ls -A "$tmp/pack")"
grep -qx "Pack $tmp/pack: 8 of 8 runs, 24 MIDI files" "$tmp/pack.out" || fail "pack stdout: $(cat "$tmp/pack.out")"
[ "$(grep -c '^pack [1-8]/8: ' "$tmp/pack.err")" -eq 8 ] || fail "pack progress: $(cat "$tmp/pack.err")"
[ "$(run_count)" -eq 8 ] && [ "$(total_runs)" = 8 ] || fail "pack: $(run_count) run folders, counter $(total_runs)"

# The same seed in another export folder, into a folder that exists but is empty: the same files.
mkdir "$tmp/pack2"
HOME="$tmp/home2" HALVIX_EXPORT_ROOT="$tmp/exports2" "$cli" pack --out "$tmp/pack2" --keys "C major,F# minor" --engines "Zentri,Tandu" --runs-per 2 --seed 11 >/dev/null 2>"$tmp/pack2.err" \
    || fail "pack2: $(cat "$tmp/pack2.err")"
diff -r -x 'manifest.*' "$tmp/pack" "$tmp/pack2" >/dev/null || fail "the same seed made another pack"

# Refusals: exit 2, a message, no run made, nothing created.
mkdir "$tmp/full" && touch "$tmp/full/.keep"
touch "$tmp/afile"
ln -s "$exports" "$tmp/exports_link"
refusal=0
while IFS='|' read -r target message; do
    refusal=$((refusal + 1))
    run "refuse$refusal" pack --out "$target" --keys "C major" --engines zentri
    expect_rc "refuse$refusal" 2
    grep -q "^halvix-cli: .*$message" "$tmp/refuse$refusal.err" || fail "refusal $target: $(cat "$tmp/refuse$refusal.err")"
    [ "$(run_count)" -eq 8 ] && [ "$(total_runs)" = 8 ] || fail "refusal $target made a run"
done <<CASES
$tmp/full|exists and is not empty
$exports|inside the export folder
$exports/my_pack|inside the export folder
$tmp/exports_link/my_pack|inside the export folder
$tmp|would hold the export folder
$tmp/afile|cannot create the pack folder
$tmp/afile/pack|cannot create the pack folder
/proc/halvix_pack|cannot create the pack folder
CASES
[ "$(ls -A "$tmp/full")" = ".keep" ] || fail "the refused folder changed: $(ls -A "$tmp/full")"
[ -e "$exports/my_pack" ] && fail "a refused pack folder was created"

# Stopped midway: whole runs only, and a manifest that says so. Job control keeps the
# shell from starting the background pack with Ctrl-C ignored.
set -m
for signal in TERM INT HUP; do
    out="$tmp/stopped_$signal"
    "$cli" pack --out "$out" --engines tandu,brisko --runs-per 2 --seed 5 >"$out.out" 2>"$out.err" &
    pid=$!
    for _ in $(seq 600); do
        [ -n "$(find "$out" -name '*.mid' 2>/dev/null | head -1)" ] && break
        sleep 0.1
    done
    kill -"$signal" "$pid"
    wait "$pid"
    rc=$?
    expected_rc=$((128 + $(kill -l "$signal")))
    [ "$rc" -eq "$expected_rc" ] || fail "SIG$signal: exit $rc, expected $expected_rc"
    counts=$(check_pack "$out") || fail "SIG$signal: manifest and folder disagree"
    [ "$(field "$counts" complete)" = False ] && [ "$(field "$counts" runs_planned)" = 96 ] && [ "$(field "$counts" runs_finished)" -ge 1 ] \
        || fail "SIG$signal counts: $counts"
    [ -z "$(find "$out" -name '.*')" ] || fail "SIG$signal left temporary files: $(find "$out" -name '.*')"
    grep -q "stopped after $(field "$counts" runs_finished) of 96 runs" "$out.err" || fail "SIG$signal stderr: $(tail -2 "$out.err")"
done
set +m

# Going on: without --resume the folder is refused with the way on; with other options
# it is refused with the ones to give; with the same ones the pack is finished (the seed
# comes from the manifest) and keeps the files it had.
out="$tmp/stopped_HUP"
"$python" -c 'import json, os, shutil, sys
m = json.load(open(os.path.join(sys.argv[1], "manifest.json")))
for f in m["files"]:
    os.makedirs(os.path.dirname(os.path.join(sys.argv[2], f["file"])), exist_ok=True)
    shutil.copy(os.path.join(sys.argv[1], f["file"]), os.path.join(sys.argv[2], f["file"]))' "$out" "$out.kept"
run again pack --out "$out" --engines tandu,brisko --runs-per 2 --seed 5
expect_rc again 2
grep -q "exists and is not empty; .*add --resume" "$tmp/again.err" || fail "refusal without --resume: $(cat "$tmp/again.err")"
run other pack --out "$out" --engines tandu --runs-per 2 --resume
expect_rc other 2
grep -q "other options; resume it with --engines tandu,brisko$" "$tmp/other.err" || fail "resume with other options: $(cat "$tmp/other.err")"
run resumed pack --out "$out" --engines tandu,brisko --runs-per 2 --resume
expect_rc resumed 0
counts=$(check_pack "$out") || fail "resumed: manifest and folder disagree"
[ "$(field "$counts" complete)" = True ] && [ "$(field "$counts" runs_finished)" = 96 ] && [ "$(field "$counts" seed)" = 5 ] || fail "resumed counts: $counts"
grep -q "^Seed " "$tmp/resumed.out" && fail "a resumed pack drew a new seed"
for f in $(cd "$out.kept" && find . -name '*.mid'); do
    cmp -s "$out.kept/$f" "$out/$f" || fail "resumed: the finished run's $f changed"
done

# A full disk: packs onto tmpfs mounts from far too small to just too small. Each fails
# with the cause (exit 1) or completes; either way every file is whole or absent and the
# manifests list exactly the whole files. Given room, --resume finishes it.
if [ "$(id -u)" != 0 ] || ! mkdir "$tmp/mnt" || ! mount -t tmpfs -o size=4k tmpfs "$tmp/mnt" 2>/dev/null; then
    echo "not root, or no tmpfs to mount: the packs onto a full disk are left out"
else
    umount "$tmp/mnt"
    trap 'umount "$tmp/mnt" 2>/dev/null; rm -rf "$tmp"' EXIT
    failed_full=0
    for size in 4 8 16 24 32 48 64 80 96 112 128; do
        mount -t tmpfs -o size=${size}k tmpfs "$tmp/mnt" || { fail "mount ${size}k"; continue; }
        run full$size pack --out "$tmp/mnt/pack" --keys "C major, f#m" --engines "zentri,TANDU" --runs-per 2 --seed 11
        rc=$(cat "$tmp/full$size.rc")
        counts=$(check_pack "$tmp/mnt/pack") || fail "${size}k: manifest and folder disagree"
        if [ "$rc" = 1 ]; then
            failed_full=$((failed_full + 1))
            grep -q "^halvix-cli: .*No space left on $tmp/mnt" "$tmp/full$size.err" || fail "${size}k: $(cat "$tmp/full$size.err")"
            mount -o remount,size=1m "$tmp/mnt"
            run full${size}_resumed pack --out "$tmp/mnt/pack" --keys "C major, f#m" --engines "zentri,TANDU" --runs-per 2 --seed 11 --resume
            expect_rc full${size}_resumed 0
            counts=$(check_pack "$tmp/mnt/pack") || fail "${size}k resumed: manifest and folder disagree"
            [ "$(field "$counts" complete)" = True ] || fail "${size}k resumed: $counts"
        else
            [ "$rc" = 0 ] && [ "$(field "$counts" complete)" = True ] || fail "${size}k: exit $rc, $counts: $(cat "$tmp/full$size.err")"
        fi
        umount "$tmp/mnt"
    done
    [ "$failed_full" -ge 5 ] || fail "only $failed_full packs met a full disk: the sizes no longer fit the pack"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "packs are laid out as promised"
