/*
 * Builds chords on scale degrees: a key's root and mode give seven pitch classes, a quality word
 * picks a recipe of scale steps or fixed semitones, and the recipe is stacked on a degree into
 * distinct pitch classes. chordPitchClasses runs the whole path through toneRecipeFor and
 * chordTones. Only the triad family touches the shared generator, with one draw per chord, so
 * seeded runs repeat only if chords are built in the same order. The roman-numeral helpers turn
 * chord tokens into the 1-7 degrees these functions take.
 */
#include "model/ChordVocabulary.h"

#include "model/Random.h"

#include <cstring>

namespace halvix
{

const ScalePitchClasses majorScale { 0, 2, 4, 5, 7, 9, 11 };
const ScalePitchClasses minorScale { 0, 2, 3, 5, 7, 8, 10 };

// The label is the text that follows the root in chord names, so triad's empty label leaves a
// plain root name; words missing here fall back in chordMetaFor.
const std::unordered_map<std::string, ChordMeta> chordMeta {
    { "maj7", { "maj7", 72, 94 } },
    { "min7", { "min7", 68, 90 } },
    { "add9", { "add9", 70, 92 } },
    { "9", { "9", 72, 96 } },
    { "sus2", { "sus2", 66, 88 } },
    { "sus4", { "sus4", 68, 90 } },
    { "maj7_add9", { "maj7(add9)", 70, 92 } },
    { "min7_add9", { "min7(add9)", 68, 90 } },
    { "sus2_add9", { "sus2(add9)", 68, 90 } },
    { "sus4_add9", { "sus4(add9)", 68, 90 } },
    { "dom7", { "dom7", 74, 96 } },
    { "dim", { "dim", 60, 80 } },
    { "dim7", { "dim7", 58, 78 } },
    { "m7b5", { "m7b5", 62, 82 } },
    { "aug", { "aug", 66, 86 } },
    { "add11", { "add11", 68, 88 } },
    { "add6", { "add6", 70, 90 } },
    { "triad", { "", 74, 96 } },
};

ChordMeta chordMetaFor (const String& quality)
{
    const auto found = chordMeta.find (quality.toStdString());
    if (found != chordMeta.end())
        return found->second;
    // Unknown words keep their own text as label, with the same range as ChordMeta's defaults.
    return { quality, 70, 92 };
}

ScalePitchClasses scalePitchClasses (const KeySpec& key)
{
    // Any mode other than exactly "minor" uses the major steps; the double modulo keeps the result
    // in 0-11, e.g. rootPc 9 in minor gives 9, 11, 0, 2, 4, 5, 7.
    const auto& steps = key.mode == "minor" ? minorScale : majorScale;
    ScalePitchClasses result {};
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = (((key.rootPc + steps[i]) % 12) + 12) % 12;
    return result;
}

namespace
{
    using Tone = ToneRecipe::Tone;

    // Tones are scale steps above the degree (Tone::step) or semitones above the root
    // (Tone::semitones); the chord's own root comes first.
    constexpr Tone step (int k)
    {
        return { false, static_cast<std::int8_t> (k) };
    }
    constexpr Tone semis (int k)
    {
        return { true, static_cast<std::int8_t> (k) };
    }

    constexpr ToneRecipe recipe (std::initializer_list<Tone> tones, bool optionalSeventh = false)
    {
        ToneRecipe r {};
        for (auto t : tones)
            r.tones[static_cast<size_t> (r.count++)] = t;
        r.optionalSeventh = optionalSeventh;
        return r;
    }

    // Only kTriad sets optionalSeventh, so triad, maj and min are the words that may grow a
    // seventh; kNinth puts the ninth (step 1) after the seventh.
    constexpr auto kTriad = recipe ({ step (0), step (2), step (4) }, true);
    constexpr auto kSeventh = recipe ({ step (0), step (2), step (4), step (6) });
    constexpr auto kNinth = recipe ({ step (0), step (2), step (4), step (6), step (1) });
    constexpr auto kEleventh = recipe ({ step (0), step (2), step (4), step (6), step (1), step (3) });
    constexpr auto kSixth = recipe ({ step (0), step (2), step (4), step (6), step (5) });
    constexpr auto kSus2 = recipe ({ step (0), step (1), step (4), step (6) });
    constexpr auto kSus4 = recipe ({ step (0), step (3), step (4), step (6) });

    struct WordRecipe
    {
        const char* word;
        ToneRecipe recipe;
    };

    // Every word the vocabulary stacks in its own way; any other word is a diatonic seventh.
    const std::array<WordRecipe, 27> kWordRecipes { {
        { "triad", kTriad },
        { "maj", kTriad },
        { "min", kTriad },
        { "dim", recipe ({ step (0), step (2), semis (6) }) },
        { "aug", recipe ({ step (0), step (2), semis (8) }) },
        { "maj7", kSeventh },
        { "min7", kSeventh },
        { "dom7", recipe ({ step (0), step (2), step (4), semis (10) }) },
        { "dim7", recipe ({ step (0), step (2), semis (6), semis (9) }) },
        { "m7b5", recipe ({ step (0), step (2), semis (6), step (6) }) },
        { "add9", kNinth },
        { "9", kNinth },
        { "maj9", kNinth },
        { "min9", kNinth },
        { "maj7_add9", kNinth },
        { "min7_add9", kNinth },
        { "dom9", recipe ({ step (0), step (2), step (4), semis (10), step (1) }) },
        { "11", kEleventh },
        { "add11", kEleventh },
        { "13", kSixth },
        { "add13", kSixth },
        { "add6", kSixth },
        { "sus2", kSus2 },
        { "sus2_add9", kSus2 },
        { "sus4", kSus4 },
        { "sus4_add9", kSus4 },
        { "7sus4", kSus4 },
    } };
} // namespace

// A linear strcmp scan over the table; the reference points into static storage. maj7 and min7
// share one recipe, so the key's scale, not the word, decides the third and seventh.
const ToneRecipe& toneRecipeFor (const String& quality)
{
    const auto* word = quality.toRawUTF8();
    for (const auto& entry : kWordRecipes)
        if (std::strcmp (entry.word, word) == 0)
            return entry.recipe;
    return kSeventh;
}

std::vector<const char*> stackedQualityWords()
{
    std::vector<const char*> words;
    for (const auto& entry : kWordRecipes)
        words.push_back (entry.word);
    return words;
}

int stackedTones (const ScalePitchClasses& scale, int degree, const ToneRecipe& recipe, std::array<int, 8>& tones)
{
    // Tone k steps above the degree, counted in the key's own scale.
    // Reduced first, so that any int degree works without overflowing.
    const int degreeIndex = ((degree % 7) + 6) % 7;
    // Degree 1 maps to index 0 and degree 7 to 6, while 0 wraps to 6 and 8 to 0. Example: C major,
    // degree 2, kSeventh: root D, and steps 2, 4, 6 land on indices 3, 5, 0, giving 2, 5, 9, 0.
    const int root = scale[static_cast<size_t> (degreeIndex)];

    int count = 0;
    for (int i = 0; i < recipe.count; ++i)
    {
        const auto t = recipe.tones[static_cast<size_t> (i)];
        // Chromatic tones count from the chord root, so dim's semis (6) gives a flat fifth even
        // where the scale's fifth is perfect; withTone drops repeats, so count may end below
        // recipe.count.
        count = withTone (tones, count, t.chromatic ? (root + t.amount) % 12 : scale[static_cast<size_t> ((degreeIndex + t.amount) % 7)]);
    }
    return count;
}

int seventhTone (const ScalePitchClasses& scale, int degree)
{
    // The same reduction as stackedTones, then six more scale steps: degree 1 in C major gives
    // index 6, pitch class 11.
    return scale[static_cast<size_t> ((((degree % 7) + 6) % 7 + 6) % 7)];
}

int withTone (std::array<int, 8>& tones, int count, int pc)
{
    // Duplicates removed, first occurrence kept.
    for (int i = 0; i < count; ++i)
        if (tones[static_cast<size_t> (i)] == pc)
            return count;
    // Callers keep count below 8: recipes hold at most six tones and the optional seventh adds
    // one.
    tones[static_cast<size_t> (count)] = pc;
    return count + 1;
}

int withOptionalSeventh (const ScalePitchClasses& scale, int degree, const ToneRecipe& recipe, std::array<int, 8>& tones, int count)
{
    // The triad family adds its seventh on a coin toss.
    if (recipe.optionalSeventh && uniformReal() < 0.5)
        return withTone (tones, count, seventhTone (scale, degree));
    return count;
}

int chordTones (const ScalePitchClasses& scale, int degree, const ToneRecipe& recipe, std::array<int, 8>& tones)
{
    // The stacked count is passed on, so an added seventh always comes last.
    return withOptionalSeventh (scale, degree, recipe, tones, stackedTones (scale, degree, recipe, tones));
}

std::vector<int> chordPitchClasses (const ScalePitchClasses& scale, int degree, const String& quality)
{
    std::array<int, 8> tones {};
    const int count = chordTones (scale, degree, toneRecipeFor (quality), tones);
    return { tones.begin(), tones.begin() + count };
}

String romanPart (const String& token)
{
    auto t = token.trim();
    int i = 0;
    while (i < t.length() && (t[i] == 'b' || t[i] == '#'))
        ++i;

    // Only I, V and their lower-case forms count: "bVIIM" skips b, keeps VII and stops at M, and a
    // token starting with a digit gives an empty result.
    int end = i;
    while (end < t.length() && (t[end] == 'I' || t[end] == 'V' || t[end] == 'i' || t[end] == 'v'))
        ++end;

    return t.substring (i, end);
}

int degreeFromNumeral (const String& numeral)
{
    // Exact match after upper-casing: "iv" gives 4, while "IIII" and "X" give -1.
    static const std::array<const char*, 7> numerals { "I", "II", "III", "IV", "V", "VI", "VII" };
    const auto upper = numeral.toUpperCase();
    for (size_t i = 0; i < numerals.size(); ++i)
        if (upper == numerals[i])
            return static_cast<int> (i) + 1;
    return -1;
}

} // namespace halvix
