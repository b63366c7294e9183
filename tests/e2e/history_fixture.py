#!/usr/bin/python3
"""Fills an export folder for the history test, next to the real runs already in it.

Usage: history_fixture.py EXPORTS COPIES
Adds COPIES runs cloned from a real summary (keys and engines varied, dated 2024), one
run in a folder renamed by hand (dated by its summary's time, 2030), one summary with a
byte-order mark and one with escaped non-ASCII text, and folders whose summaries are
missing, unreadable, too large or not ours. Each summary is given the time its folder's
name says, as a real run's has. Prints the expected counts as JSON.
"""
import json
import os
import sys
import time

exports, copies = sys.argv[1], int(sys.argv[2])
real = sorted(d for d in os.listdir(exports) if d[:1].isdigit())
with open(os.path.join(exports, real[0], "progressions.json"), encoding="utf-8") as f:
    template = json.load(f)

keys = ["C# minor", "Db minor", "E major", "A minor"]
engines = ["Zentri", "Orvell", "Brisko", "Tandu"]


def run_folder(name, summary=None, raw=None):
    folder = os.path.join(exports, name)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "progressions.json")
    if summary is not None:
        raw = json.dumps(summary).encode("utf-8")
    if raw is not None:
        with open(path, "wb") as f:
            f.write(raw)
        if name[:8].isdigit():
            moment = time.mktime(time.strptime(name[:15], "%Y%m%d_%H%M%S")) + int(name[16:19]) / 1000
            os.utime(path, (moment, moment))
    return path


expected = {"runs": len(real), "cs_minor": 0, "tandu": 0}
for d in real:
    with open(os.path.join(exports, d, "progressions.json"), encoding="utf-8") as f:
        s = json.load(f)
    expected["cs_minor"] += s["key"] in ("C# minor", "Db minor")
    expected["tandu"] += s["engine_model"] == "Tandu"

for i in range(copies):
    s = dict(template)
    s["key"] = keys[i % 4]
    s["engine_model"] = engines[(i // 4) % 4]
    day, second = 1 + i % 28, i % 60
    run_folder("202401%02d_1200%02d_%03d_%03d_x" % (day, second, i % 1000, i % 7), s)
    expected["runs"] += 1
    expected["cs_minor"] += s["key"] in ("C# minor", "Db minor")
    expected["tandu"] += s["engine_model"] == "Tandu"

# Renamed by hand: no date in the name, so the summary's time dates it (the newest run).
renamed = run_folder("my favourite run", dict(template, key="E major", engine_model="Zentri"))
os.utime(renamed, (1893456000, 1893456000))  # 2030-01-01
expected["runs"] += 1
expected["newest_folder"] = "my favourite run"

run_folder("20231111_111111_111_111_bom", raw=b"\xef\xbb\xbf" + json.dumps(template).encode())
accented = dict(template, variations_ranked=[dict(template["variations_ranked"][0], template="Caf\u00e9 \U0001F3B9 \"Noir\"")])
run_folder("20231111_111111_222_222_accents", raw=json.dumps(accented, ensure_ascii=True).encode())
expected["runs"] += 2
expected["accented_template"] = "Caf\u00e9 \U0001F3B9 \"Noir\""
expected["cs_minor"] += 2 * (template["key"] in ("C# minor", "Db minor"))
expected["tandu"] += 2 * (template["engine_model"] == "Tandu")

# Missing: an empty run folder (a failed run leaves one) and a dangling link.
run_folder("20230101_000000_000_000_c_minor")
os.symlink("/nonexistent/progressions.json", run_folder("20230101_000000_000_001_c_minor"))
expected["missing"] = 2

# Unreadable: a folder, a pipe (a blocking read would hang) and a device in its place.
os.makedirs(run_folder("20230102_000000_000_000_c_minor"))
os.mkfifo(run_folder("20230102_000000_000_001_c_minor"))
os.symlink("/dev/zero", run_folder("20230102_000000_000_002_c_minor"))
expected["unreadable"] = 3

# Too large: a real summary padded far past any real one.
run_folder("20230103_000000_000_000_c_minor", raw=json.dumps(template).encode() + b" " * (3 * 1024 * 1024))
expected["too_large"] = 1

not_ours = [
    b"",
    b"{}",
    b"[1, 2, 3]",
    b"\x00\x01\x02 binary",
    b"{\"key\": \"C minor\"}",
    json.dumps(template).encode()[:-40],                          # cut off
    json.dumps(template).encode() + b" trailing",
    json.dumps(dict(template, variations_ranked=[])).encode(),
    json.dumps(dict(template, engine_model=5)).encode(),
    json.dumps(dict(template, variations_ranked=[dict(template["variations_ranked"][0], rank="1")])).encode(),
    json.dumps(template).encode().replace(b"\"key\": \"", b"\"key\": \"\xff", 1),  # not UTF-8
    json.dumps(template).encode().replace(b"\"chords\": [", b"\"chords\": [\"\\ud800\", ", 1),  # lone surrogate
    b"[" * 200000,
    b"{\"key\": \"C minor\", \"chords\": " + b"[" * 200000,             # nesting to overflow a recursive reader
    b"{\"key\": " + b"9" * 5000 + b"}",
]
for i, raw in enumerate(not_ours):
    run_folder("20230104_000000_000_%03d_c_minor" % i, raw=raw)
expected["not_ours"] = len(not_ours)

# Not run folders at all: the archive, hidden folders, loose files.
os.makedirs(os.path.join(exports, ".cache", "x"), exist_ok=True)
run_folder(".cache/x", template)
with open(os.path.join(exports, "notes.txt"), "w") as f:
    f.write("not a folder\n")

print(json.dumps(expected))
