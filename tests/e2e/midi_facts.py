#!/usr/bin/python3
"""Prints what a DAW or a synthesiser must agree on, read with mido, one line per file:

    <notes> <end tick> <end in 1/1920 beat> <length in seconds> <path>

notes counts note-ons with a velocity above 0 in all tracks; the end is the tick where
the last note ends (a note-on with velocity 0 also ends a note); the length is mido's
playing time of the whole file, tempo changes included.
"""
import sys

try:
    import mido
except ImportError:
    print("mido is not installed for " + sys.executable, file=sys.stderr)
    sys.exit(3)


def facts(path):
    midi = mido.MidiFile(path)
    notes = 0
    end = 0
    for track in midi.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if message.type == "note_on" and message.velocity > 0:
                notes += 1
            elif message.type in ("note_off", "note_on"):
                end = max(end, tick)
    # Ardour counts in 1920 ticks per beat; scaled here so both sides compare as integers.
    fine = end * 1920 // midi.ticks_per_beat
    return f"{notes} {end} {fine} {midi.length:.3f} {path}"


for argument in sys.argv[1:]:
    print(facts(argument))
