#!/usr/bin/env bash
# Seeded runs of every engine write exactly the MIDI files kept in fixtures/seeded_midi:
# the same templates picked (the rank files' names), the same engine file names and the
# same bytes. Writing the fixture again (HALVIX_FIXTURE_WRITE=1) is for an intended change
# of what a seed plays, and says why in the commit.
set -u
cli="$1"
here=$(cd "$(dirname "$0")" && pwd)
fixture="$here/fixtures/seeded_midi"
. "$here/cli_scratch.sh"

# engine|key as typed|seed
cases=(
    "zentri|C major|11"
    "zentri|c#m|3"
    "orvell|F major|11"
    "orvell|D minor|5"
    "brisko|Bb major|7"
    "brisko|F#m|2"
    "tandu|E major|11"
    "tandu|C minor|4"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r engine key seed <<<"$entry"
    name="${engine}_$(printf '%s' "$key" | tr '# ' 's_')_$seed"
    root="$tmp/$name"
    HALVIX_EXPORT_ROOT="$root" "$cli" generate --engine "$engine" --key "$key" --seed "$seed" >"$root.out" 2>"$root.err" \
        || { fail "$name: exit $?: $(head -3 "$root.err")"; continue; }
    folders=("$root"/2*/)
    [ "${#folders[@]}" = 1 ] && [ -d "${folders[0]}" ] || { fail "$name: expected one run folder"; continue; }

    if [ -n "${HALVIX_FIXTURE_WRITE:-}" ]; then
        rm -rf "${fixture:?}/$name" && mkdir -p "$fixture/$name" && cp "${folders[0]}"*.mid "$fixture/$name/"
        continue
    fi

    [ -d "$fixture/$name" ] || { fail "$name: no fixture"; continue; }
    expected=$(cd "$fixture/$name" && ls *.mid)
    got=$(cd "${folders[0]}" && ls *.mid)
    [ "$expected" = "$got" ] || { fail "$name: other files (templates or profiles): $(diff <(echo "$expected") <(echo "$got") | head -4)"; continue; }
    for file in $expected; do
        cmp -s "$fixture/$name/$file" "${folders[0]}$file" || fail "$name: $file differs from the fixture"
    done
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "seeded runs write the fixture's MIDI files byte for byte"
