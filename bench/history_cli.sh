#!/usr/bin/env bash
# How long `halvix-cli history` takes over an export folder of 20 000 runs, with the
# files in the page cache (after warm-up runs). Target: at most 1 s, text or JSON.
# The runs are one real Tandu run's summary cloned into 20 000 run folders.
#
#   bench/history_cli.sh [halvix-cli] [runs]
set -euo pipefail

cli=${1:-"$(dirname "$0")/../build/halvix-cli"}
count=${2:-20000}
target_seconds=1.0

[[ -x "$cli" ]] || { echo "no halvix-cli at $cli (build it first)" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 2; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# Its own export folder, never the user's (a Mac takes home from CFFIXED_USER_HOME).
export HOME="$home" CFFIXED_USER_HOME="$home" HALVIX_EXPORT_ROOT="$home/halvix_exports"
python="${HALVIX_PYTHON:-python3}"
unset DISPLAY

"$cli" generate --engine tandu --key "C# minor" --seed 1 >/dev/null
"$python" - "$home/halvix_exports" "$count" <<'PY'
import os, sys
exports, count = sys.argv[1], int(sys.argv[2])
real = next(d for d in os.listdir(exports) if d[:1].isdigit())
summary = open(os.path.join(exports, real, "progressions.json"), "rb").read()
for i in range(count - 1):
    folder = os.path.join(exports, "2025%02d%02d_%02d%02d%02d_%03d_%03d_cs_minor" % (
        1 + i % 12, 1 + i % 28, i % 24, i % 60, (i // 60) % 60, i % 1000, i % 997))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "progressions.json"), "wb") as f:
        f.write(summary)
PY

listed=$("$cli" history | wc -l)
echo "export folder: $listed runs, $(du -sh "$home/halvix_exports" | cut -f1)"

hyperfine --warmup 3 --runs 10 --export-json "$home/times.json" \
    "$cli history >/dev/null" "$cli history --json >/dev/null" "$cli history --last 10 --key c#m >/dev/null"

"$python" - "$home/times.json" "$target_seconds" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
target = float(sys.argv[2])
worst = max(r["mean"] for r in results)
for r in results:
    print("%-45s mean %.3f s  max %.3f s" % (r["command"].split(" >")[0].split("/")[-1], r["mean"], r["max"]))
print("slowest mean %.3f s: %s the %.1f s target" % (worst, "within" if worst <= target else "OVER", target))
sys.exit(0 if worst <= target else 1)
PY
