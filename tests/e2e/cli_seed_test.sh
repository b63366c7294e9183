#!/usr/bin/env bash
# A batch made again from its seed in a fresh home gives the same MIDI bytes and the same
# summaries (paths and folder names aside), for every engine and for random keys; the
# seed an unseeded batch prints is the one that repeats it.
set -u
cli="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset DISPLAY
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# fingerprint <home>: per run folder, in run order, each MIDI file's name and checksum
# and the summary with the folders cut from its paths.
fingerprint() {
    local exports="$1/halvix_exports" folder
    for folder in $(ls -d "$exports"/2*/ | sort); do
        (cd "$folder" && for f in $(ls *.mid | sort); do echo "$f $(cksum <"$f")"; done)
        sed -E 's#"midi_file": "[^"]*/#"midi_file": "#g' "$folder/progressions.json"
        echo
    done
}

# batch <name> <args...>: one batch in a fresh home and export folder; stdout kept in $tmp/<name>.out
batch() {
    local name="$1"; shift
    mkdir -p "$tmp/$name"
    HOME="$tmp/$name" CFFIXED_USER_HOME="$tmp/$name" HALVIX_EXPORT_ROOT="$tmp/$name/halvix_exports" "$cli" generate "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" || fail "$name: exit $?: $(cat "$tmp/$name.err")"
}

cases=(
    "zentri|--engine zentri --key F#m --runs 2"
    "orvell|--engine orvell --key Bb --runs 2"
    "brisko|--engine brisko --key \"D minor\" --runs 2"
    "tandu|--engine tandu --key \"E major\" --runs 2"
    "random|--engine tandu --random --runs 4"
    "random_zentri|--engine zentri --random --runs 4"
)

for entry in "${cases[@]}"; do
    name="${entry%%|*}"
    eval "set -- ${entry#*|}"

    batch "$name.first" "$@"
    seed=$(sed -n 's/^Seed \([0-9][0-9]*\)$/\1/p' "$tmp/$name.first.out" | head -1)
    [ -n "$seed" ] || { fail "$name: no Seed line: $(head -1 "$tmp/$name.first.out")"; continue; }

    batch "$name.again" "$@" --seed "$seed"
    grep -q '^Seed' "$tmp/$name.again.out" && fail "$name: a seeded batch printed a seed"

    fingerprint "$tmp/$name.first" >"$tmp/$name.first.fp"
    fingerprint "$tmp/$name.again" >"$tmp/$name.again.fp"
    [ "$(grep -c '\.mid ' "$tmp/$name.first.fp")" -ge 6 ] || fail "$name: too few MIDI files to compare"
    cmp -s "$tmp/$name.first.fp" "$tmp/$name.again.fp" \
        || fail "$name: seed $seed did not repeat the batch: $(diff "$tmp/$name.first.fp" "$tmp/$name.again.fp" | head -5)"

    # The status lines agree too, apart from the folders.
    diff <(grep '^Done' "$tmp/$name.first.out") <(grep '^Done' "$tmp/$name.again.out") >/dev/null \
        || fail "$name: status lines differ"
done

# Another seed gives another batch, so the comparison above can tell batches apart.
batch other --engine tandu --key "E major" --runs 2 --seed 1
batch other2 --engine tandu --key "E major" --runs 2 --seed 2
cmp -s <(fingerprint "$tmp/other") <(fingerprint "$tmp/other2") && fail "seeds 1 and 2 made the same batch"

# The largest seed is accepted and repeats as well.
batch top --engine brisko --seed 4294967295
batch top2 --engine brisko --seed 4294967295
cmp -s <(fingerprint "$tmp/top") <(fingerprint "$tmp/top2") || fail "seed 4294967295 did not repeat"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "seeded batches repeat"
