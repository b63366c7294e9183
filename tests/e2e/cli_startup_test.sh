#!/usr/bin/env bash
# halvix-cli starting on an export folder that was changed by hand: whatever stands where
# halvix keeps its own things is never followed, emptied or lost, and the user is told.
set -u
cli="$1"
source "$(dirname "$0")/cli_scratch.sh"

# Someone's files, named as halvix names its temporary folders and their locks.
precious="$tmp/precious"
mkdir -p "$precious/abc123"
echo dear >"$precious/letter.txt"
echo kept >"$precious/abc123/inside.txt"
: >"$precious/abc123.lock"
fingerprint() { (cd "$1" && find . | LC_ALL=C sort && find . -type f -exec cksum {} + | LC_ALL=C sort); }
precious_before=$(fingerprint "$precious")

run first generate --key "C minor" --seed 1
expect_rc first 0

# Even a command that makes no run starts the processor, and with it the sweep.
rm -rf "$exports/.halvix_tmp"
ln -s "$precious" "$exports/.halvix_tmp"
run linked engines
expect_rc linked 0
[ "$(fingerprint "$precious")" = "$precious_before" ] || fail "engines changed the folder .halvix_tmp linked to"
grep -qF "$exports/.halvix_tmp was a link, not halvix's own folder for temporary files; renamed it to .halvix_tmp.set_aside" "$tmp/linked.err" \
    || fail "no note about the link: $(cat "$tmp/linked.err")"
[ -L "$exports/.halvix_tmp.set_aside" ] || fail "the link was not set aside"
[ -d "$exports/.halvix_tmp" ] && [ ! -L "$exports/.halvix_tmp" ] || fail ".halvix_tmp is not a real folder again"

run again generate --key "C minor" --seed 2
expect_rc again 0
[ -s "$tmp/again.err" ] && fail "a second start spoke again: $(cat "$tmp/again.err")"
[ "$(fingerprint "$precious")" = "$precious_before" ] || fail "a run changed the folder the link pointed at"

# A state file cut off mid-write: its bytes are kept aside before a new one is written,
# and the user is told once.
printf '{"total_generations": 77, "active_engine_model": "Tan' >"$exports/.halvix_state.json"
run unreadable engines
expect_rc unreadable 0
grep -qxF "halvix: $exports/.halvix_state.json could not be read; kept it as .halvix_state.json.unreadable and started a new one" "$tmp/unreadable.err" \
    || fail "no note about the unreadable state file: $(cat "$tmp/unreadable.err")"
[ "$(cat "$exports/.halvix_state.json.unreadable")" = '{"total_generations": 77, "active_engine_model": "Tan' ] \
    || fail "the unreadable bytes were not kept: $(cat "$exports/.halvix_state.json.unreadable" 2>&1)"
grep -q '"total_generations": 2,' "$exports/.halvix_state.json" || fail "new state: $(cat "$exports/.halvix_state.json")"
run quiet engines
[ -s "$tmp/quiet.err" ] && fail "the note came again: $(cat "$tmp/quiet.err")"

# A background picture on a drive not mounted now: no command-line run drops it.
picture="$tmp/drive/bg.png"
printf '{"total_generations": 5, "active_engine_model": "Brisko", "theme_accent_index": 2, "theme_bg_image": "%s"}' "$picture" >"$exports/.halvix_state.json"
run picture generate --key "C minor" --seed 3
expect_rc picture 0
grep -qF "\"theme_bg_image\": \"$picture\"" "$exports/.halvix_state.json" || fail "a run dropped the missing picture: $(cat "$exports/.halvix_state.json")"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "start-up leaves what is not halvix's alone"
