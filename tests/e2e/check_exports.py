#!/usr/bin/python3
"""Checks an export folder that several processes have shared.

usage: check_exports.py EXPORTS [--archive-exact] [--all-totals] [STATUS_OUTPUT...]

Every run folder holding "progressions.json" is a completed run: its summary names three
MIDI files in that folder, each of which must parse with mido. The stored counter must
equal the number of completed runs, and no temporary file may be left anywhere. The
"Total runs N" numbers printed in the given command-line outputs must all differ;
with --all-totals they must be exactly 1..counter. With --archive-exact the archive
holds exactly three files per completed run and nothing else.
"""
import json
import os
import re
import sys

import mido

args = sys.argv[1:]
exports = args.pop(0)
archive_exact = "--archive-exact" in args
all_totals = "--all-totals" in args
outputs = [a for a in args if not a.startswith("--")]
problems = []

runs = []
for name in sorted(os.listdir(exports)):
    path = os.path.join(exports, name)
    if name != "all_midis" and os.path.isdir(path) and os.path.isfile(os.path.join(path, "progressions.json")):
        runs.append(name)

state = json.load(open(os.path.join(exports, ".halvix_state.json")))
if state["total_generations"] != len(runs):
    problems.append("counter %d, completed runs %d" % (state["total_generations"], len(runs)))

for run in runs:
    folder = os.path.join(exports, run)
    summary = json.load(open(os.path.join(folder, "progressions.json")))
    files = [v["midi_file"] for v in summary["variations_ranked"]]
    if len(files) != 3:
        problems.append("%s: %d variations" % (run, len(files)))
    for path in files:
        if os.path.dirname(path) != folder:
            problems.append("%s: file outside its folder: %s" % (run, path))
        try:
            mido.MidiFile(path)
        except Exception as error:
            problems.append("%s: %s does not parse: %s" % (run, path, error))

archive = os.listdir(os.path.join(exports, "all_midis"))
if archive_exact:
    if len(archive) != 3 * len(runs):
        problems.append("archive holds %d files for %d runs" % (len(archive), len(runs)))
    for run in runs:
        if len([a for a in archive if a.startswith(run + "_")]) != 3:
            problems.append("%s: not three archive copies" % run)

leftovers = []
for root, dirs, names in os.walk(exports):
    leftovers += [os.path.join(root, n) for n in names + dirs if "_temp" in n]
temporaries = os.path.join(exports, ".halvix_tmp")
if os.path.isdir(temporaries):
    leftovers += [os.path.join(temporaries, n) for n in os.listdir(temporaries)]
if leftovers:
    problems.append("temporaries left: " + ", ".join(sorted(set(leftovers))[:10]))

totals = []
for output in outputs:
    totals += [int(n) for n in re.findall(r"\| Total runs (\d+)$", open(output).read(), re.M)]
if len(totals) != len(set(totals)):
    problems.append("a \"Total runs\" number was printed twice: " + str(sorted(t for t in set(totals) if totals.count(t) > 1)))
if all_totals and sorted(totals) != list(range(1, len(runs) + 1)):
    problems.append("printed totals are not 1..%d" % len(runs))

for problem in problems:
    print("FAIL: " + problem)
print("%d completed runs, %d problems" % (len(runs), len(problems)))
sys.exit(1 if problems else 0)
