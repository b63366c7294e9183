#pragma once

#include "model/ChordVocabulary.h"
#include "model/GenerationRecords.h"
#include "model/QualityCatalogue.h"

#include <array>
#include <cstdint>

#include <vector>

// Voicing: template plans into concrete MIDI chords.

namespace halvix
{

/** The octave placement of a pitch class nearest a target inside a register. */
int nearestNote (int pc, int target, int lowBound, int highBound);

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

/** Voices one chord of a template and moves the state on; draws from globalRng. */
void voiceChord (const ScalePitchClasses& scale,
                 int degree,
                 int inversion,
                 Role role,
                 const ToneRecipe& recipe,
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
