#pragma once

#include "model/ChordVocabulary.h"
#include "model/GenerationRecords.h"

#include <vector>

// Voicing: template plans into concrete MIDI chords.

namespace halvix
{

/** The octave placement of a pitch class nearest a target inside a register. */
int nearestNote (int pc, int target, int lowBound, int highBound);

/** Start beats of a template's plans, by bar accumulators. */
std::vector<double> planStartBeats (const std::vector<ChordPlan>& plans);

/** Voices every plan of one template; the voicing state starts fresh. */
std::vector<ChordRender> renderTemplate (const KeySpec& key,
                                         const ScalePitchClasses& scale,
                                         const std::vector<ChordPlan>& plans);

} // namespace halvix
