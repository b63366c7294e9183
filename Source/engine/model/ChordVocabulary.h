#pragma once

#include "model/GenerationRecords.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

// Chord qualities, scales and roman-numeral degrees.

namespace halvix
{

using ScalePitchClasses = std::array<int, 7>;

extern const ScalePitchClasses majorScale;
extern const ScalePitchClasses minorScale;

struct ChordMeta
{
    String label;
    int velocityMin = 70;
    int velocityMax = 92;
};

extern const std::unordered_map<std::string, ChordMeta> chordMeta;

/** The chordMeta entry of a quality word, or the word itself as label with 70..92. */
ChordMeta chordMetaFor (const String& quality);

ScalePitchClasses scalePitchClasses (const KeySpec& key);

/** Distinct pitch classes of a chord built diatonically on a degree; may draw from globalRng. */
std::vector<int> chordPitchClasses (const ScalePitchClasses& scale, int degree, const String& quality);

/** The roman numeral of a chord token ("bVIIM" -> "VII"), possibly empty. */
String romanPart (const String& token);

/** 1-7 for "I".."VII" in either case, -1 otherwise. */
int degreeFromNumeral (const String& numeral);

} // namespace halvix
