#!/usr/bin/env bash
# Several halvix-cli processes on one export folder: runs at once, hard kills, and a lock
# left by a dead process or held by a stuck one. Nothing may be counted twice, overwritten
# or left behind.
set -u
cli="$1"
here=$(dirname "$0")
python="${HALVIX_PYTHON-/usr/bin/python3}"
"$python" -c 'import mido' 2>/dev/null || { echo "mido is not installed for $python"; exit 77; }

tmp=$(mktemp -d)
holder=""
cleanup() {
    [ -n "$holder" ] && kill -9 "$holder" 2>/dev/null
    for job in $(jobs -p); do kill -9 "$job" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT
export HOME="$tmp/home" CFFIXED_USER_HOME="$tmp/home"
mkdir -p "$HOME"
exports="$tmp/exports"
export HALVIX_EXPORT_ROOT="$exports"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 1. Four processes of 50 runs each, one engine each, all at once.
pids=()
for engine in Zentri Orvell Brisko Tandu; do
    "$cli" generate --engine "$engine" --runs 50 >"$tmp/$engine.out" 2>"$tmp/$engine.err" &
    pids+=($!)
done
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || fail "process $i exited with $?"
done
for engine in Zentri Orvell Brisko Tandu; do
    [ -s "$tmp/$engine.err" ] && fail "$engine: stderr: $(head -3 "$tmp/$engine.err")"
    [ "$(grep -c '^Done | ' "$tmp/$engine.out")" -eq 50 ] || fail "$engine: not 50 status lines"
done
"$python" "$here/check_exports.py" "$exports" --archive-exact --all-totals "$tmp"/{Zentri,Orvell,Brisko,Tandu}.out \
    || fail "after the runs at once"
[ "$(grep -o '"total_generations": [0-9]*' "$exports/.halvix_state.json")" = '"total_generations": 200' ] \
    || fail "counter after 200 runs: $(cat "$exports/.halvix_state.json")"

# 2. Hard kills at random moments, two processes at a time.
for round in $(seq 1 12); do
    "$cli" generate --engine Zentri --runs 100000 >/dev/null 2>&1 &
    first=$!
    "$cli" generate --random --runs 100000 >/dev/null 2>&1 &
    second=$!
    sleep "0.$((RANDOM % 5))$((RANDOM % 10))"
    kill -9 "$first" "$second"
    wait "$first" "$second" 2>/dev/null
done
echo "temporaries left by the kills: $(find "$exports" -name '*_temp*' | wc -l)"

# The next start clears what the killed processes left, and counts every whole run.
"$cli" generate --engine Orvell >"$tmp/after_kills.out" 2>"$tmp/after_kills.err" || fail "run after the kills failed"
[ -s "$tmp/after_kills.err" ] && fail "after the kills: stderr: $(cat "$tmp/after_kills.err")"
"$python" "$here/check_exports.py" "$exports" "$tmp/after_kills.out" || fail "after the kills"
# A number, not wc's text: the BSD wc pads it with spaces.
summaries=$(($(find "$exports" -mindepth 2 -maxdepth 2 -name progressions.json -not -path '*/all_midis/*' | wc -l)))
grep -q "| Total runs $summaries\$" "$tmp/after_kills.out" || fail "after the kills: $summaries summaries, but: $(cat "$tmp/after_kills.out")"

# 3. A process that dies while holding the lock blocks nobody.
hold_lock() { # hold_lock <file>: takes the lock as an instance does and keeps it until killed
    "$python" -c 'import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT)
fcntl.flock(fd, fcntl.LOCK_EX)
print("locked", flush=True)
time.sleep(600)' "$1" >"$tmp/holder.out" &
    holder=$!
    for _ in $(seq 1 100); do
        grep -q locked "$tmp/holder.out" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "the lock holder never got the lock"
}

hold_lock "$exports/.halvix_lock"
kill -9 "$holder"
wait "$holder" 2>/dev/null
holder=""
[ -e "$exports/.halvix_lock" ] || fail "no lock file to test with"
"$python" "$here/bounded.py" 60 "$cli" generate --engine Tandu >"$tmp/dead.out" 2>"$tmp/dead.err" || fail "run after a dead holder failed"
[ -s "$tmp/dead.err" ] && fail "dead holder: stderr: $(cat "$tmp/dead.err")"
grep -q "| Total runs $((summaries + 1))\$" "$tmp/dead.out" || fail "dead holder: $(cat "$tmp/dead.out")"

# 4. A holder that never lets go: the run waits a bounded time, then goes on and says so.
hold_lock "$exports/.halvix_lock"
"$python" "$here/bounded.py" 60 "$cli" generate --engine Brisko >"$tmp/stuck.out" 2>"$tmp/stuck.err"
rc=$?
kill -9 "$holder"
wait "$holder" 2>/dev/null
holder=""
[ "$rc" -eq 0 ] || fail "stuck holder: exit code $rc"
grep -q "stayed locked by another instance" "$tmp/stuck.err" || fail "stuck holder: no note on stderr: $(cat "$tmp/stuck.err")"
grep -q "| Total runs $((summaries + 2)) | Counted without the export folder's lock\$" "$tmp/stuck.out" \
    || fail "stuck holder: $(cat "$tmp/stuck.out")"
"$python" "$here/check_exports.py" "$exports" || fail "after the lock tests"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "one export folder, many processes: nothing lost, nothing doubled, nothing left"
