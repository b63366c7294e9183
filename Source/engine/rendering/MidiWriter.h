#pragma once

#include "model/ChordVocabulary.h"
#include "model/GenerationRecords.h"
#include "rendering/MidiEvents.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// One result as a Standard MIDI File: its frame, the fixed rhythm and its file name.

namespace halvix
{

/** Fixed-rhythm note events of a template (channel 1). */
void addFixedRhythm (juce::MidiMessageSequence& track,
                     const std::vector<ChordRender>& renders,
                     int templateIndex);

/** The file name of one result (fixed rhythm when profile is null). */
String midiFileName (const KeySpec& key,
                     const GenerationOptions& options,
                     int rank,
                     int templateIndex,
                     const BounceProfile* profile);

/** Writes one result as a Standard MIDI File into exportDir. A null profile means fixed rhythm. */
bool writeVariationMidi (const KeySpec& key,
                         const ScalePitchClasses& scale,
                         const GenerationOptions& options,
                         int bpm,
                         const File& exportDir,
                         int rank,
                         const std::vector<ChordRender>& renders,
                         int templateIndex,
                         const BounceProfile* profile,
                         File& writtenFile,
                         int& melodyNoteCount,
                         String& error);

} // namespace halvix
