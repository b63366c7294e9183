#!/usr/bin/python3
"""The plug-in's state blob inside an Ardour session (LV2 state, JUCE's text form).

    lv2_state_blob.py put SESSION RUN_FOLDER BLOB_OUT
        writes a blob showing the run's three cards, key D minor, tempo 97 and RANDOM off
        into the plug-in's saved state, and the blob itself to BLOB_OUT
    lv2_state_blob.py get SESSION
        prints the blob of the state the session file refers to now
"""
import glob
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import juce_blob  # noqa: E402

STATE = re.compile(r'(halvix:StateString>\s*")([^"]*)(")')


def current_state_file(session):
    """The state.ttl of the state folder that the session file names for the plug-in."""
    with open(os.path.join(session, "halvix.ardour"), encoding="utf-8") as f:
        names = re.findall(r'state-dir="([^"]+)"', f.read())
    if len(names) != 1:
        sys.exit("the session names %d plug-in state folders: %s" % (len(names), names))
    found = glob.glob(os.path.join(session, "plugins", "*", names[0], "state.ttl"))
    if len(found) != 1:
        sys.exit("no single state.ttl for %s: %s" % (names[0], found))
    return found[0]


def blob_for(run_folder):
    with open(os.path.join(run_folder, "progressions.json"), encoding="utf-8") as f:
        run = json.load(f)
    cards = [{"rank": v["rank"], "template": v["template"], "midi_file": v["midi_file"],
              "chords": [{"chord_name": c["chord_name"], "midi_notes": c["midi_notes"],
                          "duration_beats": c["duration_beats"], "velocity_range": c["velocity_range"]}
                         for c in v["chords"]]}
             for v in run["variations_ranked"]]
    return {"total_generations": 1, "last_key": run["key"], "active_engine_model": run["engine_model"],
            "key": "D minor", "bpm": 97, "random_key": False, "variations": cards}


def main():
    mode, session = sys.argv[1], sys.argv[2]
    path = current_state_file(session)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    match = STATE.search(text)
    if match is None:
        sys.exit("no halvix state string in %s" % path)
    if mode == "get":
        print(juce_blob.decode(match.group(2)).decode("utf-8"))
        return
    blob = blob_for(sys.argv[3])
    data = json.dumps(blob).encode("utf-8")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:match.start(2)] + juce_blob.encode(data) + text[match.end(2):])
    with open(sys.argv[4], "w", encoding="utf-8") as f:
        json.dump(blob, f)


if __name__ == "__main__":
    main()
