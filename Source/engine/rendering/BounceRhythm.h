#pragma once

#include "model/ChordVocabulary.h"
#include "model/GenerationRecords.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace halvix
{

/** Bounce-rhythm chord events plus the melody (channel 2); returns the melody note count. */
int addBounceRhythm (juce::MidiMessageSequence& track,
                     const std::vector<ChordRender>& renders,
                     const ScalePitchClasses& scale,
                     const BounceProfile& profile,
                     const GenerationOptions& options);

} // namespace halvix
