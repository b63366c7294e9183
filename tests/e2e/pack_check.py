#!/usr/bin/python3
"""Checks a pack folder against its manifests; prints the manifest's counts as JSON.

Usage: pack_check.py PACK
Every MIDI file in the pack is listed once in manifest.json and manifest.csv and nothing
else is there (no temporary or half-written files); every listed file loads with mido,
lies at <engine>/<key slug>/<NNN>_rank<r>_<template slug>.mid, and has the same bytes
as the rank file in its run folder, whose summary agrees on template, score and chords.
"""
import csv
import json
import os
import re
import sys

import mido

pack = sys.argv[1]
manifest = json.load(open(os.path.join(pack, "manifest.json"), encoding="utf-8"))
rows = list(csv.DictReader(open(os.path.join(pack, "manifest.csv"), encoding="utf-8", newline="")))
files = manifest["files"]

fields = ["engine", "key", "bpm", "run_folder", "rank", "template", "emotional_score", "chord_names", "file"]
assert rows == [] or list(rows[0].keys()) == fields, list(rows[0].keys())
assert len(rows) == len(files), (len(rows), len(files))

on_disk = set()
for root, dirs, names in os.walk(pack):
    for name in names:
        rel = os.path.relpath(os.path.join(root, name), pack)
        if rel not in ("manifest.json", "manifest.csv"):
            on_disk.add(rel)
listed = [f["file"] for f in files]
assert len(set(listed)) == len(listed), "a file listed twice"
assert set(listed) == on_disk, ("listed but missing", set(listed) - on_disk, "present but not listed", on_disk - set(listed))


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
print(json.dumps({k: manifest[k] for k in ("runs_planned", "runs_finished", "complete", "seed")} | {"files": len(files)}))
