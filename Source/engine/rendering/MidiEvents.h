#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The small MIDI helpers both rhythms write with.

namespace halvix
{

/** Ticks per beat of every file written. */
constexpr int kTicksPerBeat = 480;

/** Nearest tick, ties to even; absurd beat values are held to a range an int can carry. */
int beatsToTicks (double beats);

/** A note-on/note-off pair; the velocity is held to 1-127 and ticks before 0 start at 0. */
void addNote (juce::MidiMessageSequence& track, int channel, int note, int velocity, int onTick, int offTick);

} // namespace halvix
