#pragma once

#include "model/ChordVocabulary.h"
#include "model/GenerationRecords.h"
#include "model/QualityCatalogue.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>

#include <vector>

// Voicing: template plans into concrete MIDI chords.

namespace halvix
{

namespace detail
{
    inline int floorDiv12 (int value)
    {
        return value >= 0 ? value / 12 : -((11 - value) / 12);
    }
} // namespace detail

/** The octave placement of a pitch class nearest a target inside a register. Inline: every
    chord of every template places five to seven notes with it. */
inline int nearestNote (int pc, int target, int lowBound, int highBound)
{
    const int low = std::min (lowBound, highBound);
    const int high = std::max (lowBound, highBound);

    // Octaves k = -2 .. 10 of the pitch class that lie inside the register.
    const int lowest = std::max (-detail::floorDiv12 (pc - low), -2);
    const int highest = std::min (detail::floorDiv12 (high - pc), 10);

    if (lowest <= highest)
    {
        // Distance falls then rises with k, so the best octave sits just below or above the target.
        const int below = pc + 12 * juce::jlimit (lowest, highest, detail::floorDiv12 (target - pc));
        const int above = pc + 12 * juce::jlimit (lowest, highest, detail::floorDiv12 (target - pc) + 1);
        return std::abs (above - target) < std::abs (below - target) ? above : below;
    }

    const int above = pc + 12 * ((low - pc + 11) / 12);
    const int below = pc + 12 * ((high - pc) / 12);
    return std::abs (above - target) < std::abs (below - target) ? above : below;
}

/** nearestNote for the registers voicing uses (0 <= lowBound <= highBound < 120, pc 0-11,
    target above -108),
    where the octave limits never bind, in fewer steps: the candidates inside run from the
    lowest at or above the low bound to the highest at or below the high bound. */
int placeInRegister (int pc, int target, int lowBound, int highBound);

/** Start beats of a template's plans, by bar accumulators. */
std::vector<double> planStartBeats (const std::vector<ChordPlan>& plans);

/** What voicing carries from one chord of a template to the next. */
struct VoicingState
{
    bool hasPrevious = false;
    int previousLow = 0;
    int previousHigh = 0;
};

/** A voiced chord: its notes, ascending and distinct (eight at most). */
struct Voicing
{
    std::array<std::int8_t, 8> notes {};
    std::uint8_t count = 0;
};

/** Voices one chord of a template from its n distinct tones (chordTones) and moves the
    state on; draws from the shared generator. */
void voiceChord (const std::array<int, 8>& tones,
                 int n,
                 int inversion,
                 Role role,
                 VoicingState& state,
                 Voicing& voicing);

/** The render of a voiced chord at a position of its template. */
ChordRender chordRender (const Voicing& voicing, const QualityInfo& quality, int rootPc, bool useSharps, int position, double startBeat, double durationBeats, int bar);

/** The scale step of a degree (1 -> 0, 8 -> 0, 0 -> 6), for any int without overflow. */
inline size_t degreeIndex (int degree)
{
    return static_cast<size_t> (((degree % 7) + 6) % 7);
}

/** Voices every plan of one template; the voicing state starts fresh. */
std::vector<ChordRender> renderTemplate (const KeySpec& key,
                                         const ScalePitchClasses& scale,
                                         const std::vector<ChordPlan>& plans);

} // namespace halvix
