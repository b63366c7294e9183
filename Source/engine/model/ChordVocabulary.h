#pragma once

#include "model/GenerationRecords.h"

#include <array>
#include <cstdint>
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

/** How a quality word stacks its tones on a degree. */
struct ToneRecipe
{
    struct Tone
    {
        bool chromatic; // semitones above the root rather than scale steps above the degree
        std::int8_t amount;
    };

    std::array<Tone, 6> tones {};
    int count = 0;
    bool optionalSeventh = false; // the triad family: a seventh on a coin toss
};

/** The recipe of a quality word; a word the vocabulary does not stack is a diatonic seventh. */
const ToneRecipe& toneRecipeFor (const String& quality);

/** Every word with a recipe of its own. */
std::vector<const char*> stackedQualityWords();

/** The distinct pitch classes a recipe always stacks on a degree (without the triad
    family's coin-toss seventh), written to tones; returns how many. No draws. */
int stackedTones (const ScalePitchClasses& scale, int degree, const ToneRecipe& recipe, std::array<int, 8>& tones);

/** The diatonic seventh above a degree. */
int seventhTone (const ScalePitchClasses& scale, int degree);

/** Appends pc to the first count tones unless it is among them; returns the new count. */
int withTone (std::array<int, 8>& tones, int count, int pc);

/** The stacked tones completed: the triad family draws one uniform real from the shared generator
    and adds the seventh on a coin toss. Returns the new count. */
int withOptionalSeventh (const ScalePitchClasses& scale, int degree, const ToneRecipe& recipe, std::array<int, 8>& tones, int count);

/** The distinct pitch classes of a recipe on a degree, written to tones; returns how many.
    The triad family draws one uniform real from the shared generator. */
int chordTones (const ScalePitchClasses& scale, int degree, const ToneRecipe& recipe, std::array<int, 8>& tones);

/** Distinct pitch classes of a chord built diatonically on a degree; may draw from the shared generator. */
std::vector<int> chordPitchClasses (const ScalePitchClasses& scale, int degree, const String& quality);

/** The roman numeral of a chord token ("bVIIM" -> "VII"), possibly empty. */
String romanPart (const String& token);

/** 1-7 for "I".."VII" in either case, -1 otherwise. */
int degreeFromNumeral (const String& numeral);

} // namespace halvix
