#!/usr/bin/python3
"""Checks a pack folder against its manifests; prints the manifest's counts as JSON.

Usage: pack_check.py PACK [--killed]
Every MIDI file in the pack is listed once in manifest.json and manifest.csv and nothing
else is there (no temporary or half-written files); every listed file loads with mido,
lies at <engine>/<key slug>/<NNN>_rank<r>_<template slug>.mid, and has the same bytes
as the rank file in its run folder, whose summary agrees on template, score and chords.
A pack with no MIDI file may have no manifest yet (a full disk refused the first one).
With --killed (a pack killed at a random moment): .halvix_tmp is left aside, and the run
in progress may have left whole files that manifest.json does not list yet (nor, unless
the kill fell between the two manifests' renames, manifest.csv), all of one run.
"""
import csv
import json
import os
import re
import sys

import mido

pack = sys.argv[1]
killed = "--killed" in sys.argv[2:]


def walk():
    found = set()
    for root, dirs, names in os.walk(pack):
        if killed and os.path.relpath(root, pack) == ".":
            dirs[:] = [d for d in dirs if d != ".halvix_tmp"]
        for name in names:
            rel = os.path.relpath(os.path.join(root, name), pack)
            if rel not in ("manifest.json", "manifest.csv"):
                found.add(rel)
    return found


if not os.path.exists(os.path.join(pack, "manifest.json")):
    assert not os.path.exists(os.path.join(pack, "manifest.csv")), "a CSV manifest without its JSON"
    assert walk() == set(), ("files without a manifest", walk())
    print(json.dumps({"runs_planned": None, "runs_finished": 0, "complete": False, "seed": None, "files": 0, "unlisted": 0}))
    sys.exit(0)

manifest = json.load(open(os.path.join(pack, "manifest.json"), encoding="utf-8"))
rows = list(csv.DictReader(open(os.path.join(pack, "manifest.csv"), encoding="utf-8", newline="")))
files = manifest["files"]

fields = ["engine", "key", "bpm", "run_folder", "rank", "template", "emotional_score", "chord_names", "file"]
assert rows == [] or list(rows[0].keys()) == fields, list(rows[0].keys())
if killed and len(rows) > len(files):
    # Killed between the two renames: the CSV, replaced first, already lists the run in
    # progress, whose files are all in place.
    extra = rows[len(files):]
    assert len({re.sub(r"_rank\d_.*", "", r["file"]) for r in extra}) == 1, ("the CSV is ahead by more than a run", extra)
    for r in extra:
        mido.MidiFile(os.path.join(pack, r["file"]))
    rows = rows[:len(files)]
assert len(rows) == len(files), (len(rows), len(files))

on_disk = walk()
listed = [f["file"] for f in files]
assert len(set(listed)) == len(listed), "a file listed twice"
unlisted = on_disk - set(listed)
if killed:
    # The unfinished run's files: whole, and of one run only.
    assert len({re.sub(r"_rank\d_.*", "", f) for f in unlisted}) <= 1, ("unlisted files of several runs", unlisted)
    for f in unlisted:
        mido.MidiFile(os.path.join(pack, f))
    unlisted = set()
assert set(listed) <= on_disk and not unlisted, ("listed but missing", set(listed) - on_disk, "present but not listed", unlisted)


def slug(text):
    text = text.lower()
    for c in " /\\:;,.|+()[]{}":
        text = text.replace(c, "_")
    text = "".join(c for c in text if c in "abcdefghijklmnopqrstuvwxyz0123456789_-").strip("_")
    return text or "item"


summaries = {}
for entry, row in zip(files, rows):
    assert row["file"] == entry["file"] and row["template"] == entry["template"], (row, entry)
    assert row["chord_names"] == " ".join(entry["chord_names"]), (row, entry)
    assert float(row["emotional_score"]) == entry["emotional_score"], (row, entry)
    m = re.fullmatch(r"([a-z]+)/([a-z]+s?_(?:major|minor))/(\d{3,})_rank(\d)_(.+)\.mid", entry["file"])
    assert m, entry["file"]
    assert m.group(1) == entry["engine"].lower() and int(m.group(4)) == entry["rank"], entry
    assert m.group(5) == slug(entry["template"]), entry
    assert entry["bpm"] == manifest["bpm"], entry

    path = os.path.join(pack, entry["file"])
    mido.MidiFile(path)
    run_file = os.path.join(entry["run_folder"], "rank_%d_%s.mid" % (entry["rank"], slug(entry["template"])))
    assert open(path, "rb").read() == open(run_file, "rb").read(), (path, run_file)

    summary = summaries.setdefault(entry["run_folder"], json.load(open(os.path.join(entry["run_folder"], "progressions.json"), encoding="utf-8")))
    assert summary["key"] == entry["key"] and summary["engine_model"] == entry["engine"], (summary["key"], entry)
    variation = summary["variations_ranked"][entry["rank"] - 1]
    assert variation["template"] == entry["template"], entry
    assert round(variation["emotional_score"], 3) == entry["emotional_score"], entry
    assert [c["chord_name"] for c in variation["chords"]] == entry["chord_names"], entry

# Whole runs only: every finished run contributes all three ranks.
assert len(files) == 3 * manifest["runs_finished"], (len(files), manifest["runs_finished"])
assert len(summaries) == manifest["runs_finished"]
assert manifest["complete"] == (manifest["runs_finished"] == manifest["runs_planned"])
print(json.dumps({k: manifest[k] for k in ("runs_planned", "runs_finished", "complete", "seed")} | {"files": len(files), "unlisted": len(on_disk) - len(listed)}))
