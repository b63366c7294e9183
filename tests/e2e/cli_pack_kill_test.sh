#!/usr/bin/env bash
# halvix-cli pack killed with SIGKILL at random moments (100 times by default): after
# every kill each file outside the pack's .halvix_tmp is whole, the manifest lists exactly
# the finished runs' files (the run in progress may have left whole files of its own),
# and --resume takes the pack on, keeping the finished runs' files as they were.
#   cli_pack_kill_test.sh halvix-cli [kills]
set -u
cli="$1"
kills="${2:-100}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/cli_scratch.sh"
python="${HALVIX_PYTHON-/usr/bin/python3}"
[ -n "$python" ] && "$python" -c 'import mido' 2>/dev/null || { echo "no Python with mido ('$python') to check the packs"; exit 77; }

field() { "$python" -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }
# The files the manifest lists, with a digest each: what a later resume must leave alone.
listed() {
    "$python" -c 'import hashlib, json, os, sys
path = os.path.join(sys.argv[1], "manifest.json")
for f in json.load(open(path))["files"] if os.path.exists(path) else []:
    print(hashlib.sha256(open(os.path.join(sys.argv[1], f["file"]), "rb").read()).hexdigest(), f["file"])' "$1"
}
# Every file listed before is still listed, with the same bytes.
kept() { listed "$out" >"$tmp/listed.new"; ! grep -vxFf "$tmp/listed.new" "$tmp/listed" | grep -q .; }
options=(--keys "C major,A minor" --engines zentri,brisko --runs-per 2 --seed 23)

# How long a whole pack takes here: kills fall anywhere within that.
start=$(date +%s%N)
"$cli" pack --out "$tmp/reference" "${options[@]}" >/dev/null 2>"$tmp/reference.err" || { echo "FAIL: reference pack: $(cat "$tmp/reference.err")"; exit 1; }
span_ms=$((($(date +%s%N) - start) / 1000000))

packs=0
out="$tmp/pack0"
: >"$tmp/listed"
for kill in $(seq "$kills"); do
    "$cli" pack --out "$out" "${options[@]}" --resume >"$tmp/last.out" 2>"$tmp/last.err" &
    pid=$!
    # A random moment is the point of this test, so this wait is a drawn one, not a guess.
    sleep "$(awk -v r="$RANDOM" -v s="$span_ms" 'BEGIN { printf "%.3f", (r / 32768) * s / 1000 }')"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rc=$?

    if [ "$rc" -eq 0 ]; then
        # Finished before the kill: whole, exact and complete.
        counts=$("$python" "$here/pack_check.py" "$out") || { fail "kill $kill: the finished pack and its manifest disagree"; break; }
        [ "$(field "$counts" complete)" = True ] || fail "kill $kill: finished but not complete: $counts"
        kept || fail "kill $kill: a finished run's file changed or went"
        packs=$((packs + 1))
        out="$tmp/pack$packs"
        : >"$tmp/listed"
        continue
    fi

    [ "$rc" -eq 137 ] || { fail "kill $kill: exit $rc: $(tail -2 "$tmp/last.err")"; break; }
    "$python" "$here/pack_check.py" "$out" --killed >/dev/null 2>"$tmp/check.err" || { fail "kill $kill: $(tail -3 "$tmp/check.err")"; break; }
    kept || { fail "kill $kill: a finished run's file changed or went"; break; }
    mv "$tmp/listed.new" "$tmp/listed"
done

# The last one, finished without a kill.
"$cli" pack --out "$out" "${options[@]}" --resume >/dev/null 2>"$tmp/last.err" || fail "the last resume: $(tail -2 "$tmp/last.err")"
counts=$("$python" "$here/pack_check.py" "$out") || fail "the last resumed pack and its manifest disagree"
[ "$(field "$counts" complete)" = True ] || fail "the last resumed pack: $counts"
kept || fail "the last resume changed a finished run's file"
echo "$kills kills over $((packs + 1)) packs of ${span_ms} ms"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "killed packs keep whole files and a manifest of them, and resume"
