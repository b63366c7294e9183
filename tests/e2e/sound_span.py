#!/usr/bin/python3
"""Checks that a rendered WAV sounds for as long as its MIDI file plays:

    sound_span.py <file.mid> <file.wav>

The expected length L is mido's playing time of the MIDI file (up to its last event).
The sound, taken as samples above -50 dBFS, must start within 0.1 s, last until L (a
quarter of a second of slack for a decaying note) and fade out within 1.5 s after it (an
instrument's release); the file must not be shorter than L and must not clip.
Prints one line of figures, and a FAIL line per fault; the exit status is 1 on a fault.
"""
import array
import sys
import wave

try:
    import mido
except ImportError:
    print("mido is not installed for " + sys.executable, file=sys.stderr)
    sys.exit(3)

THRESHOLD_DB = -50.0
START_WITHIN = 0.1
ENDS_NOT_BEFORE = 0.25  # a decaying note may fade under the threshold just before its end
RELEASE_WITHIN = 1.5


def sound_span(path):
    with wave.open(path) as w:
        if w.getsampwidth() != 2:
            raise ValueError(f"{path}: {8 * w.getsampwidth()}-bit samples, expected 16")
        channels, rate, frames = w.getnchannels(), w.getframerate(), w.getnframes()
        samples = array.array("h", w.readframes(frames))
    if sys.byteorder != "little":
        samples.byteswap()
    threshold = 32768 * 10 ** (THRESHOLD_DB / 20)
    first = next((i for i, v in enumerate(samples) if abs(v) > threshold), None)
    last = next((i for i in range(len(samples) - 1, -1, -1) if abs(samples[i]) > threshold), None)
    peak = max((abs(v) for v in samples), default=0)
    to_seconds = lambda i: None if i is None else i // channels / rate
    return to_seconds(first), to_seconds(last), peak, frames / rate


def main(midi_path, wav_path):
    expected = mido.MidiFile(midi_path).length
    start, end, peak, duration = sound_span(wav_path)
    heard = "silent" if start is None else f"sound from {start:.3f} s to {end:.3f} s"
    print(f"{wav_path}: MIDI plays {expected:.3f} s; file {duration:.3f} s; {heard}; peak {peak}")
    faults = []
    if start is None:
        faults.append("silent")
    else:
        if start > START_WITHIN:
            faults.append(f"sound starts late, at {start:.3f} s")
        if end < expected - ENDS_NOT_BEFORE:
            faults.append(f"sound stops at {end:.3f} s, before the music ends at {expected:.3f} s")
        if end > expected + RELEASE_WITHIN:
            faults.append(f"sound goes on to {end:.3f} s, more than {RELEASE_WITHIN} s after the music ends")
    if duration < expected:
        faults.append(f"the file is {duration:.3f} s long, shorter than the music")
    if peak >= 32767:
        faults.append("clips")
    for fault in faults:
        print(f"FAIL: {wav_path}: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
