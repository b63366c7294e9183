/*
 * Checks key parsing, note and pitch-class naming, key slugs, UTF-8 cleaning of untrusted bytes
 * and the random key picker. parseKey fills a KeySpec plus a resolved key name, or else an error
 * text. The naming and slug helpers take the KeySpec it produced, so most tests parse first. A
 * failing parse must leave every output untouched. The random key tests check the spread of drawn
 * keys, and that seeding the key generator leaves the engine's globalRng alone.
 */
#include <gtest/gtest.h>

#include "GenerationEngine.h"
#include "model/Utf8Text.h"

#include <cstring>
#include <limits>

using namespace halvix;

namespace
{
// One parse expectation: pc is the tonic's pitch class (0 to 11) and sharps is the expected
// useSharps. resolvedOrError holds the resolved name on success or the error text on failure.
struct KeyCase
{
    const char* text;
    bool ok;
    int pc;
    const char* tonic;
    const char* mode;
    bool sharps;
    const char* resolvedOrError;
};

// The rows fix the accepted spellings. Whitespace and letter case are ignored, and B#, Cb and Fb
// wrap to pitch classes 0, 11 and 4. A lone token ending in m right after the tonic ("dbm", "AM")
// means minor. Otherwise minor needs a second word starting with min, as in "minimal", so "Cmin",
// "E m", "E dorian" and "F#m extra words" stay major. Errors name the upper-cased start of the
// text, so "x" reports X.
const KeyCase keyCases[] = {
    { "  c\xe2\x99\xaf   minor  ", true, 1, "C#", "minor", true, "C# minor" },
    { "dbm", true, 1, "Db", "minor", false, "Db minor" },
    { "B#", true, 0, "B#", "major", true, "B# major" },
    { "Cb", true, 11, "Cb", "major", false, "Cb major" },
    { "Fb", true, 4, "Fb", "major", false, "Fb major" },
    { "E dorian", true, 4, "E", "major", true, "E major" },
    { "E m", true, 4, "E", "major", true, "E major" },
    { "E Minor", true, 4, "E", "minor", true, "E minor" },
    { "AM", true, 9, "A", "minor", true, "A minor" },
    { "Cmin", true, 0, "C", "major", true, "C major" },
    { "C#m", true, 1, "C#", "minor", true, "C# minor" },
    { "Cmaj", true, 0, "C", "major", true, "C major" },
    { "Bb7", true, 10, "Bb", "major", false, "Bb major" },
    { "e\xe2\x99\xad minimal", true, 3, "Eb", "minor", false, "Eb minor" },
    { "F#m extra words", true, 6, "F#", "major", true, "F# major" },
    { "", false, 0, "", "", false, "Key is empty." },
    { "    ", false, 0, "", "", false, "Key is empty." },
    { "H minor", false, 0, "", "", false, "Unsupported key: H" },
    { "x", false, 0, "", "", false, "Unsupported key: X" },
    { "m", false, 0, "", "", false, "Unsupported key: M" },
    { "#", false, 0, "", "", false, "Unsupported key: #" },
};
} // namespace

// Tonic and resolved both start as "untouched", so the test can show that a failing parse leaves
// them alone.
TEST (Keys, ParsesTextsAndReportsFailures)
{
    for (const auto& c : keyCases)
    {
        // Converting with fromUTF8 makes rows holding multi-byte text print readably in the trace.
        SCOPED_TRACE (juce::String::fromUTF8 (c.text).toStdString());
        KeySpec key;
        key.tonic = "untouched";
        String resolved = "untouched", error;
        const bool ok = parseKey (String::fromUTF8 (c.text), key, resolved, error);
        ASSERT_EQ (ok, c.ok);
        if (c.ok)
        {
            EXPECT_EQ (key.rootPc, c.pc);
            EXPECT_EQ (key.tonic, String (c.tonic));
            EXPECT_EQ (key.mode, String (c.mode));
            EXPECT_EQ (key.useSharps, c.sharps);
            EXPECT_EQ (resolved, String (c.resolvedOrError));
        }
        else
        {
            EXPECT_EQ (error, String (c.resolvedOrError));
            EXPECT_EQ (resolved, String ("untouched"));
            EXPECT_EQ (key.tonic, String ("untouched"));
        }
    }
}

TEST (Keys, SpellsEveryKeyByItsSignature)
{
    // Flats where the key signature has flats, sharps otherwise, whatever the tonic's own
    // spelling says; the scale's black keys show it.
    struct Case
    {
        const char* key;
        const char* scale;
    };
    // F# and C# major write E# and B# as F and C, and Gb major and Eb minor write Cb as B. Each
    // pitch class has only one sharp name and one flat name.
    const Case cases[] = {
        { "C major", "C D E F G A B" },
        { "G major", "G A B C D E F#" },
        { "D major", "D E F# G A B C#" },
        { "A major", "A B C# D E F# G#" },
        { "E major", "E F# G# A B C# D#" },
        { "B major", "B C# D# E F# G# A#" },
        { "F# major", "F# G# A# B C# D# F" }, // E# is spelled F: one name per pitch class
        { "C# major", "C# D# F F# G# A# C" },
        { "F major", "F G A Bb C D E" },
        { "Bb major", "Bb C D Eb F G A" },
        { "Eb major", "Eb F G Ab Bb C D" },
        { "Ab major", "Ab Bb C Db Eb F G" },
        { "Db major", "Db Eb F Gb Ab Bb C" },
        { "Gb major", "Gb Ab Bb B Db Eb F" },
        { "A minor", "A B C D E F G" },
        { "E minor", "E F# G A B C D" },
        { "B minor", "B C# D E F# G A" },
        { "F# minor", "F# G# A B C# D E" },
        { "C# minor", "C# D# E F# G# A B" },
        { "G# minor", "G# A# B C# D# E F#" },
        { "D# minor", "D# F F# G# A# B C#" },
        { "D minor", "D E F G A Bb C" },
        { "G minor", "G A Bb C D Eb F" },
        { "C minor", "C D Eb F G Ab Bb" },
        { "F minor", "F G Ab Bb C Db Eb" },
        { "Bb minor", "Bb C Db Eb F Gb Ab" },
        { "Eb minor", "Eb F Gb Ab Bb B Db" },
        { "dm", "D E F G A Bb C" },
        { "f", "F G A Bb C D E" },
    };

    for (const auto& c : cases)
    {
        KeySpec key;
        String resolved, error;
        ASSERT_TRUE (parseKey (c.key, key, resolved, error)) << c.key;
        StringArray names;
        // scalePitchClasses gives the seven degrees in order from the tonic, and each is named
        // with the key's own sharp or flat choice.
        for (auto pc : scalePitchClasses (key))
            names.add (pitchClassName (pc, key.useSharps));
        EXPECT_EQ (names.joinIntoString (" "), String (c.scale)) << c.key;
    }
}

// Octave numbers put note 60 in octave 4, following octave = floor(note / 12) - 1; so note 11 is B
// in octave -1. pitchClassName first wraps any integer into 0 to 11: -14 + 24 = 10, which is Bb.
TEST (Keys, NamesNotesAcrossOctaves)
{
    EXPECT_EQ (midiNoteName (60, true), String ("C4"));
    EXPECT_EQ (midiNoteName (61, true), String ("C#4"));
    EXPECT_EQ (midiNoteName (61, false), String ("Db4"));
    EXPECT_EQ (midiNoteName (69, true), String ("A4"));
    EXPECT_EQ (midiNoteName (11, true), String ("B-1"));
    EXPECT_EQ (midiNoteName (0, false), String ("C-1"));
    EXPECT_EQ (midiNoteName (46, false), String ("Bb2"));
    EXPECT_EQ (midiNoteName (127, true), String ("G9"));
    EXPECT_EQ (pitchClassName (-1, true), String ("B"));
    EXPECT_EQ (pitchClassName (13, false), String ("Db"));
    EXPECT_EQ (pitchClassName (-14, false), String ("Bb"));

    // Octaves floor toward minus infinity, the int limits included (found by fuzzing).
    EXPECT_EQ (midiNoteName (-1, true), String ("B-2"));
    EXPECT_EQ (midiNoteName (-12, true), String ("C-2"));
    EXPECT_EQ (midiNoteName (-13, true), String ("B-3"));
    // Traced through the floor rule: INT_MIN / 12 floors to -178956971, minus one gives
    // -178956972, and the remainder INT_MIN + 178956971 * 12 = 4 names E. INT_MAX / 12 floors to
    // 178956970, giving octave 178956969 and remainder 7, which names G.
    EXPECT_EQ (midiNoteName (std::numeric_limits<int>::min(), true), String ("E-178956972"));
    EXPECT_EQ (midiNoteName (std::numeric_limits<int>::max(), true), String ("G178956969"));
}

TEST (Keys, MalformedUtf8BecomesReplacementCharactersAndFailsClearly)
{
    // JUCE takes a lead byte followed by any byte as one character, so "\xd8 " hid the space
    // from it; splitting the key text at that space then read past the end of a piece.
    struct Case
    {
        const char* bytes;
        bool wellFormed;
    };
    const Case cases[] = {
        { "C# minor", true },
        { "c\xe2\x99\xaf minor", true },
        { "\xf0\x9f\x8e\xb9", true },
        { "\xd8 ", false }, // lead byte, then no continuation byte
        { "\xc0\xaf", false }, // overlong
        { "\xed\xa0\x80", false }, // surrogate
        { "\xf4\x90\x80\x80", false }, // past U+10FFFF
        { "\xe2\x99", false }, // cut off
        { "\xff", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        // Well-formedness must match the table. The cleaned text must then contain the replacement
        // character U+FFFD exactly for the malformed rows.
        EXPECT_EQ (isWellFormedUtf8 (c.bytes, std::strlen (c.bytes)), c.wellFormed);
        const auto text = textFromUntrustedUtf8 (c.bytes, std::strlen (c.bytes));
        EXPECT_EQ (text.containsChar ((juce::juce_wchar) 0xfffd), ! c.wellFormed);
        // Whatever the input bytes were, the cleaned text must pass JUCE's own UTF-8 validity
        // check.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()));
    }

    // The bad lead byte alone becomes one replacement character; the space and C after it survive
    // instead of being taken as its continuation.
    EXPECT_EQ (textFromUntrustedUtf8 ("\xd8 C", 3), String::fromUTF8 ("\xef\xbf\xbd C"));

    KeySpec key;
    String resolved, error;
    // Parsing that cleaned text fails with a plain error that names the replacement character as
    // the unsupported tonic.
    EXPECT_FALSE (parseKey (textFromUntrustedUtf8 ("\xd8 (", 3), key, resolved, error));
    EXPECT_EQ (error, String::fromUTF8 ("Unsupported key: \xef\xbf\xbd"));
}

// Slugs lower-case the tonic, write a sharp as s and keep b for flat, then join the mode word with
// an underscore.
TEST (Keys, Slugs)
{
    auto slugOf = [] (const char* text)
    {
        KeySpec key;
        String resolved, error;
        EXPECT_TRUE (parseKey (text, key, resolved, error));
        return keySlug (key);
    };
    EXPECT_EQ (slugOf ("C# minor"), String ("cs_minor"));
    EXPECT_EQ (slugOf ("Bb major"), String ("bb_major"));
    EXPECT_EQ (slugOf ("F major"), String ("f_major"));
    EXPECT_EQ (slugOf ("F# major"), String ("fs_major"));
    EXPECT_EQ (slugOf ("dbm"), String ("db_minor"));
}

// Each pass draws 24000 keys. Without a minor preference about half are minor; with it about 73
// percent are, each within three points. All twelve tonics must appear, each near 1/12 (2000
// draws) within two points, and each must be an entry of keyPool.
TEST (Keys, RandomKeyDistribution)
{
    constexpr int draws = 24000;
    for (bool preferMinor : { false, true })
    {
        int minor = 0;
        std::map<juce::String, int> tonics;
        for (int i = 0; i < draws; ++i)
        {
            const auto text = GenerationEngine::randomKeyName (preferMinor);
            KeySpec key;
            String resolved, error;
            ASSERT_TRUE (parseKey (text, key, resolved, error)) << text;
            // randomKeyName must already return the canonical spelling that parseKey resolves to.
            ASSERT_EQ (resolved, text);
            minor += key.mode == "minor" ? 1 : 0;
            ++tonics[key.tonic];
        }
        const double share = minor / (double) draws;
        EXPECT_NEAR (share, preferMinor ? 0.73 : 0.5, 0.03);
        ASSERT_EQ (tonics.size(), 12u);
        for (const auto& entry : tonics)
        {
            // A plain reference: lambdas capture structured bindings only from C++20 on.
            const auto& tonic = entry.first;
            EXPECT_NEAR (entry.second / (double) draws, 1.0 / 12.0, 0.02) << tonic;
            EXPECT_TRUE (std::any_of (keyPool.begin(), keyPool.end(), [&] (const char* t)
                                      { return tonic == t; }));
        }
    }
}

// seedRandomKeyName makes the sequence of random keys repeat for a given seed, using a generator
// kept apart from globalRng.
TEST (Keys, SeededRandomKeysRepeatWithoutTouchingTheEngineGenerator)
{
    const auto draw = [] (std::uint32_t seed)
    {
        GenerationEngine::seedRandomKeyName (seed);
        juce::StringArray keys;
        for (int i = 0; i < 32; ++i)
            keys.add (GenerationEngine::randomKeyName (i % 2 == 0));
        return keys;
    };

    // globalRng is reseeded to the same value before each draw, so the next engine draw matches
    // only if drawing keys consumed nothing from it.
    globalRng().seed (5);
    const auto first = draw (42);
    const auto engineDraw = globalRng()();

    globalRng().seed (5);
    EXPECT_EQ (draw (42), first);
    EXPECT_EQ (globalRng()(), engineDraw); // the key's generator is its own
    // A different seed must give a different 32-key sequence.
    EXPECT_NE (draw (43), first);
}
