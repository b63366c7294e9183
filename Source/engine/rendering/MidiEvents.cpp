/*
 * Turns beats into MIDI ticks and adds clamped note-on/note-off pairs to a sequence.
 */
#include "rendering/MidiEvents.h"

#include <algorithm>
#include <cmath>

namespace halvix
{

int beatsToTicks (double beats)
{
    const auto ticks = beats * kTicksPerBeat;
    // NaN or infinite beats give tick 0, not an undefined cast.
    if (! std::isfinite (ticks))
        return 0;
    return static_cast<int> (std::nearbyint (juce::jlimit (-1.0e7, 1.0e7, ticks)));
}

void addNote (juce::MidiMessageSequence& track, int channel, int note, int velocity, int onTick, int offTick)
{
    // Masking wraps out-of-range notes: 130 becomes 2.
    const auto number = note & 0x7f;
    const auto level = static_cast<juce::uint8> (juce::jlimit (1, 127, velocity));
    track.addEvent (juce::MidiMessage::noteOn (channel, number, level), std::max (onTick, 0));
    track.addEvent (juce::MidiMessage::noteOff (channel, number, static_cast<juce::uint8> (0)), std::max (offTick, 0));
}

} // namespace halvix
