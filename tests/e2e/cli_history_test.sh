#!/usr/bin/env bash
# halvix-cli history over an export folder of many runs, real and cloned, with broken,
# foreign and huge summaries among them: newest first, filters, JSON, the skipped
# folders counted on stderr, and no hang on a pipe where a summary should be.
set -u
cli="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/cli_scratch.sh"
python="${HALVIX_PYTHON-/usr/bin/python3}"
[ -n "$python" ] && "$python" -c 'import json' 2>/dev/null || { echo "no Python ('$python') to make the export folder"; exit 77; }

# history <name> <args...>: bounded in time, so a hang fails instead of stalling the suite.
history() {
    local name="$1"; shift
    "$python" "$here/bounded.py" 60 "$cli" history "$@" >"$tmp/$name.out" 2>"$tmp/$name.err"
    local rc=$?
    [ "$rc" -eq 0 ] || fail "history $*: exit $rc: $(head -3 "$tmp/$name.err")"
}

# With no export folder yet: nothing listed, nothing created.
history none
[ -s "$tmp/none.out" ] && fail "history without runs printed: $(cat "$tmp/none.out")"
[ -e "$exports" ] && fail "history created the export folder"
history none_json --json
[ "$(tr -d ' \n' <"$tmp/none_json.out")" = "[]" ] || fail "history --json without runs: $(cat "$tmp/none_json.out")"

"$cli" generate --engine zentri --key "C# minor" --seed 1 >/dev/null || fail "zentri run"
"$cli" generate --engine tandu --key "Db minor" --runs 2 --seed 2 >/dev/null || fail "tandu runs"
expected=$("$python" "$here/history_fixture.py" "$exports" 600) || { echo "FAIL: fixture"; exit 1; }
want() { "$python" -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$expected" "$1"; }

# Every name, size and time below the export folder, to show that history writes nothing.
snapshot() {
    "$python" -c 'import os, sys
for root, dirs, files in sorted(os.walk(sys.argv[1])):
    for name in sorted(dirs + files):
        st = os.lstat(os.path.join(root, name))
        print(os.path.join(root, name), st.st_size, st.st_mtime_ns)' "$exports"
}
before=$(snapshot)

history all
[ "$(wc -l <"$tmp/all.out")" -eq "$(want runs)" ] || fail "listed $(wc -l <"$tmp/all.out") runs, expected $(want runs)"
skipped=$(($(want missing) + $(want unreadable) + $(want too_large) + $(want not_ours)))
grep -qx "halvix-cli: skipped $skipped run folders: $(want missing) without a summary, $(want unreadable) unreadable, $(want too_large) too large, $(want not_ours) not a run summary" "$tmp/all.err" \
    || fail "skip report: $(cat "$tmp/all.err")"
case "$(head -1 "$tmp/all.out")" in
    "2030-01-01 "*" | E major | Zentri | Bounce "*" | $exports/$(want newest_folder)") ;;
    *) fail "newest first: $(head -1 "$tmp/all.out")" ;;
esac
# Date, key, engine, profile, three templates with scores, folder.
grep -Eq "^20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \| C# minor \| Zentri \| Bounce Classic Locked \| 1 .+ \([0-9.]+\) \| 2 .+ \| 3 .+ \| $exports/[0-9_]+_cs_minor$" "$tmp/all.out" \
    || fail "no line for the real Zentri run"
grep -qF " | 1 Café 🎹 \"Noir\" (" "$tmp/all.out" || fail "escaped text not decoded"

history last --last 7
[ "$(cat "$tmp/last.out")" = "$(head -7 "$tmp/all.out")" ] || fail "--last 7 is not the newest seven"

history key --key "c#m"
[ "$(wc -l <"$tmp/key.out")" -eq "$(want cs_minor)" ] || fail "--key c#m: $(wc -l <"$tmp/key.out") runs, expected $(want cs_minor) (C# and Db minor)"
grep -Ev '^[^|]+\| (C# minor|Db minor) \|' "$tmp/key.out" | head -1 | grep -q . && fail "--key let another key through"

history engine --engine TANDU
[ "$(wc -l <"$tmp/engine.out")" -eq "$(want tandu)" ] || fail "--engine TANDU: $(wc -l <"$tmp/engine.out"), expected $(want tandu)"

history both --key "Db minor" --engine tandu --last 3
[ "$(wc -l <"$tmp/both.out")" -eq 3 ] || fail "--key --engine --last 3: $(cat "$tmp/both.out")"
grep -v '| Tandu |' "$tmp/both.out" | grep -q . && fail "--key --engine let another engine through"

# JSON: the same runs in the same order, with the documented fields.
history json --json
"$python" - "$tmp/json.out" "$tmp/all.out" <<'PY' || fail "history --json"
import json, sys
runs = json.load(open(sys.argv[1], encoding="utf-8"))
lines = open(sys.argv[2], encoding="utf-8").read().splitlines()
assert len(runs) == len(lines), (len(runs), len(lines))
for run, line in zip(runs, lines):
    assert set(run) == {"date_time", "key", "engine_model", "bounce_profile", "templates", "run_folder"}, run
    assert line.startswith(run["date_time"].replace("T", " ") + " | " + run["key"] + " | " + run["engine_model"]), (run, line)
    assert line.endswith(" | " + run["run_folder"]), (run, line)
    assert [t["rank"] for t in run["templates"]] == list(range(1, len(run["templates"]) + 1)), run
    assert all(isinstance(t["emotional_score"], float) and isinstance(t["template"], str) for t in run["templates"]), run
dates = [r["date_time"] for r in runs]
assert dates == sorted(dates, reverse=True), "not newest first"
PY

after=$(snapshot)
[ "$before" = "$after" ] || fail "history changed the export folder"

# Newest first means the moment a run was made, not its folder's local-time name: a run
# made at UTC+14, then one made after the clock moved to UTC (its name 14 hours earlier),
# and a folder whose name lies (dated 2099, written in 2001). Names stay what is shown.
order="$tmp/order"
HALVIX_EXPORT_ROOT="$order" TZ=Pacific/Kiritimati "$cli" generate --key "C minor" --seed 3 >/dev/null || fail "run at UTC+14"
HALVIX_EXPORT_ROOT="$order" TZ=UTC "$cli" generate --key "D minor" --seed 4 >/dev/null || fail "run at UTC"
liar="$order/20991231_235959_999_999_e_minor"
mkdir "$liar" && cp "$(ls -d "$order"/2*_c_minor)/progressions.json" "$liar/" && touch -d "2001-01-01 00:00:00 UTC" "$liar/progressions.json"
for zone in UTC Pacific/Kiritimati America/Los_Angeles; do
    HALVIX_EXPORT_ROOT="$order" TZ="$zone" "$python" "$here/bounded.py" 60 "$cli" history >"$tmp/order.out" 2>&1 || fail "history in $zone"
    keys=$(cut -d'|' -f2 "$tmp/order.out" | tr -d ' ' | tr '\n' ' ')
    [ "$keys" = "Dminor Cminor Cminor " ] || fail "history in $zone: not in the order made: $(cat "$tmp/order.out")"
    tail -1 "$tmp/order.out" | grep -q "^2099-12-31 23:59:59 | C minor | .*/20991231_235959_999_999_e_minor$" || fail "the misnamed run: $(tail -1 "$tmp/order.out")"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "history lists what is there"
