#include <gtest/gtest.h>

#include "GenerationEngine.h"
#include "model/ChordSymbols.h"
#include "model/QualityCatalogue.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace halvix;

// Chord symbols are read back here by a parser of their own, which knows nothing of how the
// engine names chords: a symbol must sound exactly its pitch classes. The reading rules:
// - the fifth may be left out of any chord that does not alter it;
// - an 11 chord may leave out its 9; a 13 chord its 9 and 11 (charts rarely voice them all);
// - a tone in parentheses replaces the natural one of its degree (b9 the 9, #11 the 11,
//   b13 the 13, b5 and #5 the fifth); "add11" adds a fourth above a chord without a seventh;
// - "sus4", "sus2", "susb2" and "sus#4" put that tone where the third would be;
// - the slash names the lowest note; without one the root is lowest.

namespace
{
struct Reading
{
    std::set<int> required; // intervals above the root that must sound
    std::set<int> optional; // that may sound
    int root = -1;
    int bass = -1;
    std::string body;
    std::string error;
};

int letterPc (const std::string& text, size_t& at, bool& sharp, bool& flat)
{
    static const std::map<char, int> letters { { 'C', 0 }, { 'D', 2 }, { 'E', 4 }, { 'F', 5 }, { 'G', 7 }, { 'A', 9 }, { 'B', 11 } };
    if (at >= text.size() || letters.count (text[at]) == 0)
        return -1;
    int pc = letters.at (text[at++]);
    if (at < text.size() && text[at] == '#')
    {
        sharp = true;
        ++pc, ++at;
    }
    else if (at < text.size() && text[at] == 'b')
    {
        flat = true;
        --pc, ++at;
    }
    return (pc + 12) % 12;
}

bool eat (const std::string& text, size_t& at, const char* token)
{
    const std::string t (token);
    if (text.compare (at, t.size(), t) != 0)
        return false;
    at += t.size();
    return true;
}

/** Reads a symbol; sharp and flat tell whether any note name used "#" or "b". */
Reading readSymbol (const std::string& text, bool& sharp, bool& flat)
{
    Reading r;
    size_t at = 0;
    r.root = letterPc (text, at, sharp, flat);
    if (r.root < 0)
        return r.error = "no root", r;

    const auto bodyStart = at;
    int third = 4;
    int fifth = 7;
    bool fifthAltered = false;
    std::set<int> tones;
    std::set<int> maybe;
    int seventh = -1;

    if (eat (text, at, "mMaj"))
        third = 3, seventh = 11;
    else if (eat (text, at, "maj"))
        seventh = 11;
    else if (eat (text, at, "dim7"))
        third = 3, fifth = 6, fifthAltered = true, seventh = 9;
    else if (eat (text, at, "dim"))
        third = 3, fifth = 6, fifthAltered = true;
    else if (eat (text, at, "aug"))
        fifth = 8, fifthAltered = true;
    else if (eat (text, at, "m"))
        third = 3;

    auto needSeventh = [&]
    {
        if (seventh < 0)
            seventh = 10;
    };
    if (eat (text, at, "13"))
        needSeventh(), tones.insert (9), maybe.insert ({ 2, 5 });
    else if (eat (text, at, "11"))
        needSeventh(), tones.insert (5), maybe.insert (2);
    else if (eat (text, at, "9"))
        needSeventh(), tones.insert (2);
    else if (eat (text, at, "7"))
        needSeventh();
    else if (eat (text, at, "6/9"))
        tones.insert ({ 9, 2 });
    else if (eat (text, at, "6"))
        tones.insert (9);
    else if (seventh == 11)
        return r.error = "maj without a number", r;

    if (third == 3 && seventh == 10 && eat (text, at, "b5"))
        fifth = 6, fifthAltered = true;

    for (const auto& [word, tone] : std::map<std::string, int> { { "sus4", 5 }, { "sus2", 2 }, { "susb2", 1 }, { "sus#4", 6 } })
        if (eat (text, at, word.c_str()))
        {
            if (third == 3)
                return r.error = "minor and suspended", r;
            third = tone;
            break;
        }
    if (eat (text, at, "add9"))
        tones.insert (2);

    r.body = text.substr (bodyStart, at - bodyStart);

    if (eat (text, at, "("))
    {
        const auto close = text.find (')', at);
        if (close == std::string::npos)
            return r.error = "unclosed parenthesis", r;
        juce::StringArray items;
        items.addTokens (juce::String (text.substr (at, close - at)), ",", "");
        at = close + 1;
        for (const auto& item : items)
        {
            // tone, and the natural tone it stands for
            static const std::map<juce::String, std::pair<int, int>> alterations {
                { "b5", { 6, 7 } }, { "#5", { 8, 7 } }, { "b9", { 1, 2 } }, { "#9", { 3, 2 } }, { "add11", { 5, -1 } }, { "#11", { 6, 5 } }, { "b13", { 8, 9 } }
            };
            const auto found = alterations.find (item);
            if (found == alterations.end())
                return r.error = "unknown alteration " + item.toStdString(), r;
            tones.insert (found->second.first);
            tones.erase (found->second.second);
            maybe.erase (found->second.second);
            if (found->second.second == 7)
                fifthAltered = true, fifth = found->second.first;
        }
    }

    r.bass = r.root;
    if (eat (text, at, "/"))
    {
        r.bass = letterPc (text, at, sharp, flat);
        if (r.bass < 0 || r.bass == r.root)
            return r.error = "bad slash bass", r;
    }
    if (at != text.size())
        return r.error = "unread text at " + std::to_string (at), r;

    r.required = tones;
    r.required.insert ({ 0, third });
    if (seventh >= 0)
        r.required.insert (seventh);
    r.optional = maybe;
    (fifthAltered ? r.required : r.optional).insert (fifth);
    return r;
}

// The brief vocabulary of chord charts, plus the few compounds of its parts that the
// engines' chords need (a seventh over a suspension, the maj11, the ninths and elevenths
// of a half-diminished chord).
const std::set<std::string> vocabulary {
    "",
    "m",
    "dim",
    "aug",
    "sus2",
    "sus4",
    "6",
    "m6",
    "6/9",
    "m6/9",
    "7",
    "maj7",
    "m7",
    "mMaj7",
    "m7b5",
    "dim7",
    "7sus4",
    "add9",
    "madd9",
    "9",
    "maj9",
    "m9",
    "11",
    "m11",
    "13",
    "maj13",
    "m13",
    "7sus2",
    "maj7sus2",
    "maj7sus4",
    "7susb2",
    "maj7sus#4",
    "9sus4",
    "13sus4",
    "maj11",
    "m9b5",
    "m11b5",
    "mMaj9"
};

/** Checks a symbol against the notes it names; returns the failure, empty when it fits. */
std::string mismatch (const String& symbol, const std::vector<int>& notes, bool useSharps)
{
    bool sharp = false, flat = false;
    const auto r = readSymbol (symbol.toStdString(), sharp, flat);
    if (! r.error.empty())
        return r.error;
    if (vocabulary.count (r.body) == 0)
        return "body \"" + r.body + "\" is not in the vocabulary";
    if ((useSharps && flat) || (! useSharps && sharp))
        return "spelled against the key";

    std::set<int> sounding;
    for (auto n : notes)
        sounding.insert (((n - r.root) % 12 + 12) % 12);
    for (auto i : r.required)
        if (sounding.count (i) == 0)
            return "interval " + std::to_string (i) + " named but not played";
    for (auto i : sounding)
        if (r.required.count (i) == 0 && r.optional.count (i) == 0)
            return "interval " + std::to_string (i) + " played but not named";
    if (notes.empty() || notes.front() % 12 != r.bass)
        return "the named bass is not the lowest note";
    return {};
}

KeySpec keyOf (const String& text)
{
    KeySpec key;
    String resolved, error;
    EXPECT_TRUE (parseKey (text, key, resolved, error)) << error;
    return key;
}
} // namespace

TEST (ChordSymbols, HandCheckedVoicings)
{
    struct Case
    {
        const char* key;
        int root;
        std::vector<int> notes;
        const char* symbol;
    };

    const Case cases[] = {
        { "C major", 5, { 41, 57, 60, 64 }, "Fmaj7" }, // F A C E
        { "C major", 2, { 38, 53, 57, 60, 64 }, "Dm9" }, // D F A C E
        { "C major", 4, { 40, 55, 59, 62, 65 }, "Em7(b9)" }, // E G B D F
        { "C major", 0, { 48, 64, 67, 71, 74 }, "Cmaj9" }, // C E G B D
        { "C major", 4, { 40, 57, 59, 62 }, "E7sus4" }, // E A B D
        { "C major", 0, { 48, 65, 67, 71 }, "Cmaj7sus4" }, // C F G B: a major seventh over a fourth, no ninth
        { "C major", 9, { 45, 59, 64, 67 }, "A7sus2" }, // A B E G: a ninth in the third's place, minor seventh
        { "E minor", 9, { 45, 60, 64, 67, 71 }, "Am9" }, // A C E G B
        { "C major", 0, { 52, 55, 59, 60, 62 }, "Cmaj9/E" },
        { "C major", 7, { 43, 59, 62, 65 }, "G7" },
        { "C major", 0, { 48, 64, 67, 69 }, "C6" },
        { "C major", 0, { 48, 63, 67, 69 }, "Cm6" },
        { "C major", 0, { 48, 62, 64, 67, 69 }, "C6/9" },
        { "C major", 0, { 48, 62, 64, 67 }, "Cadd9" },
        { "C major", 0, { 48, 62, 63, 67 }, "Cmadd9" },
        { "C major", 0, { 48, 63, 67, 71 }, "CmMaj7" },
        { "C major", 11, { 47, 62, 65, 69 }, "Bm7b5" },
        { "C major", 11, { 47, 62, 65, 68 }, "Bdim7" },
        { "C major", 11, { 47, 62, 65 }, "Bdim" },
        { "C major", 0, { 48, 64, 68 }, "Caug" },
        { "C major", 0, { 48, 62, 67 }, "Csus2" },
        { "C major", 0, { 48, 65, 67 }, "Csus4" },
        { "C major", 7, { 43, 57, 59, 60, 62, 65 }, "G11" },
        { "C major", 2, { 38, 53, 55, 57, 60, 64 }, "Dm11" },
        { "C major", 7, { 43, 59, 64, 65, 69 }, "G13" }, // the 11 left out, as charts do
        { "C major", 0, { 48, 64, 67, 69, 71 }, "Cmaj13" },
        { "C major", 2, { 38, 53, 57, 59, 60 }, "Dm13" },
        { "C major", 5, { 41, 55, 57, 59, 60, 64 }, "Fmaj9(#11)" }, // F G A B C E: the add11 of the fourth degree
        { "C major", 7, { 43, 56, 59, 62, 65 }, "G7(b9)" },
        { "C major", 7, { 43, 58, 59, 62, 65 }, "G7(#9)" },
        { "C major", 7, { 43, 59, 62, 63, 65 }, "G7(b13)" },
        { "C major", 0, { 48, 64, 66, 67, 71 }, "Cmaj7(#11)" },
        { "C major", 4, { 40, 55, 59, 60, 62 }, "Em7(b13)" }, // E G B C D: the sixth recipe on the third degree
        { "C major", 11, { 47, 60, 62, 64, 65, 69 }, "Bm11b5(b9)" }, // the add11 of the seventh degree
        { "C major", 4, { 40, 53, 59, 62 }, "E7susb2" }, // E F B D: sus2 on the Phrygian degree
        { "C major", 5, { 41, 59, 60, 64 }, "Fmaj7sus#4" }, // F B C E: sus4 on the Lydian degree
        { "C major", 0, { 48, 64, 66 }, "C(b5)" }, // "dim" on a major degree stacks the major third
        { "A minor", 5, { 41, 57, 60, 64 }, "Fmaj7" },
        { "F major", 10, { 46, 62, 65, 69 }, "Bbmaj7" },
        { "C minor", 3, { 51, 55, 58, 62 }, "Ebmaj7" },
        { "C minor", 8, { 44, 60, 63, 67, 70 }, "Abmaj9" },
        { "E major", 1, { 49, 64, 68, 71, 75 }, "C#m9" },
        { "E major", 4, { 44, 52, 59, 62 }, "E7/G#" },
        { "F major", 10, { 38, 46, 53, 57 }, "Bbmaj7/D" },
        { "D minor", 10, { 41, 46, 50, 57 }, "Bbmaj7/F" },
    };

    for (const auto& c : cases)
    {
        const auto key = keyOf (c.key);
        const auto symbol = chordSymbolOfNotes (c.root, c.notes.data(), static_cast<int> (c.notes.size()), key.useSharps);
        EXPECT_EQ (symbol, c.symbol) << c.key;
        EXPECT_EQ (mismatch (c.symbol, c.notes, key.useSharps), "") << c.symbol;
    }
}

TEST (ChordSymbols, TheReaderCatchesWrongSymbols)
{
    // The reader is the other half of the enumeration below: it must refuse these.
    const std::vector<int> fMaj7 { 41, 57, 60, 64 };
    EXPECT_NE (mismatch ("Fmin7", fMaj7, true), "");
    EXPECT_NE (mismatch ("Fm7", fMaj7, true), "");
    EXPECT_NE (mismatch ("F7", fMaj7, true), "");
    EXPECT_NE (mismatch ("Fmaj9", fMaj7, true), "");
    EXPECT_NE (mismatch ("Fmaj7/A", fMaj7, true), "");
    EXPECT_NE (mismatch ("Dadd9", { 38, 53, 57, 60, 64 }, true), "");
    EXPECT_NE (mismatch ("Csus4(add9)", { 48, 65, 67, 71 }, true), "");
    EXPECT_NE (mismatch ("A#maj7", { 46, 62, 65, 69 }, false), "");
    EXPECT_EQ (mismatch ("Fmaj7", fMaj7, true), "");
}

TEST (ChordSymbols, EveryChordTheEnginesVoiceInEveryKeyReadsBackAsItsNotes)
{
    // Every quality word the vocabulary stacks (and one it does not, which stacks a
    // seventh chord), on every degree, in every inversion, with and without the triad
    // family's seventh, voiced as the engines voice it, in all 24 keys. The engines' tables
    // only choose among these words and degrees.
    StringArray words;
    for (const auto& [word, meta] : chordMeta)
        words.add (String (word));
    for (const auto* word : stackedQualityWords())
        words.add (word);
    words.add ("blue");

    // The engines' tables use no other word (Tandu's from one drawn table per mode; its
    // words come from the same palettes every time).
    for (const auto& engine : engineRegistry())
        for (bool minor : { false, true })
        {
            GenerationOptions options;
            options.engineId = engine.name;
            TemplateTable scratch;
            for (const auto& [name, plans] : engine.tableFor (minor, options, scratch))
                for (const auto& p : plans)
                    ASSERT_TRUE (words.contains (p.quality)) << engine.name << " " << name << ": " << p.quality;
        }

    const char* tonics[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    QualityCatalogue catalogue;
    int checked = 0;
    std::set<std::string> failures;

    for (const auto* tonic : tonics)
        for (const char* mode : { "major", "minor" })
        {
            const auto key = keyOf (String (tonic) + " " + mode);
            const auto scale = scalePitchClasses (key);

            for (const auto& word : words)
            {
                const auto& quality = catalogue[catalogue.idOf (word)];
                for (int degree = 1; degree <= 7; ++degree)
                    for (bool withSeventh : { false, true })
                    {
                        if (withSeventh && ! quality.recipe.optionalSeventh)
                            continue;
                        std::array<int, 8> tones {};
                        int n = stackedTones (scale, degree, quality.recipe, tones);
                        if (withSeventh)
                            n = withTone (tones, n, seventhTone (scale, degree));

                        for (int inversion = 0; inversion < n; ++inversion)
                            for (int previousLow : { 0, 36, 50 })
                            {
                                VoicingState state;
                                state.hasPrevious = previousLow > 0;
                                state.previousLow = previousLow;
                                state.previousHigh = previousLow + 40;
                                Voicing voicing;
                                voiceChord (tones, n, inversion, Role::movement, state, voicing);
                                const auto render = chordRender (voicing, quality, scale[degreeIndex (degree)], key.useSharps, 0, 0.0, 4.0, 1);

                                const std::vector<int> notes (voicing.notes.begin(), voicing.notes.begin() + voicing.count);
                                const auto problem = mismatch (render.name, notes, key.useSharps);
                                if (! problem.empty())
                                    failures.insert (key.tonic.toStdString() + " " + mode + " " + word.toStdString() + " on " + std::to_string (degree)
                                                     + ": " + render.name.toStdString() + ": " + problem);
                                ++checked;
                            }
                    }
            }
        }

    EXPECT_GT (checked, 10000);
    EXPECT_TRUE (failures.empty()) << failures.size() << " failures, first: " << *failures.begin();
}
