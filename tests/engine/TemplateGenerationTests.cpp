/*
 * Exercises the shared template path: the emotional score, the lottery weight, and
 * generateWithTemplates, which scores a template table, picks results and writes one MIDI file per
 * result. With a fixed rhythm the picks are the top of the ranking. Otherwise a bounce profile is
 * used and picks are drawn by weighted lottery from a pool, then topped up from the best templates
 * left. Results come back as VariationData in rank order, along with telemetry about the pool and
 * the melody. Tests reseed globalRng() to compare two runs, and where the mido reader is available
 * they check the written files' notes, channels and hanging notes.
 */
#include <gtest/gtest.h>

#include "GenerationEngine.h"
#include "MidiTestSupport.h"

#include <algorithm>
#include <set>

using namespace halvix;
using halvix::testing::readWithMido;
using halvix::testing::ScratchFolder;

namespace
{
// A parse failure is recorded without stopping the test, and the default KeySpec is returned.
KeySpec keyOf (const char* text)
{
    KeySpec key;
    String resolved, error;
    EXPECT_TRUE (parseKey (text, key, resolved, error)) << error;
    return key;
}

// One hand-built chord for scoring. top is the MIDI note placed highest in the render.
struct Step
{
    int degree;
    const char* quality;
    int inversion;
    int bar;
    int top;
};

// Plans and renders for a score: only the top note, bar, quality, inversion and degree matter.
double scoreOf (const std::vector<Step>& steps)
{
    std::vector<ChordPlan> plans;
    std::vector<ChordRender> renders;
    for (const auto& s : steps)
    {
        // Every plan gets 2 beats and the "movement" function, and every render puts a fixed 40
        // under the chosen top note.
        plans.push_back ({ s.degree, s.quality, 2.0, s.bar, "movement", s.inversion });
        ChordRender render;
        render.midiNotes = { 40, s.top };
        render.bar = s.bar;
        renders.push_back (render);
    }
    return emotionalScore (plans, renders);
}

// Bundles one call's success flag, error text, telemetry and results.
struct Run
{
    bool ok = false;
    String error;
    GenerationTelemetry telemetry;
    std::vector<VariationData> results;
};

Run generate (const KeySpec& key,
              const File& folder,
              const TemplateTable& table,
              const GenerationOptions& options,
              const BounceProfile* profile,
              bool fixedRhythm)
{
    Run run;
    // The value -7 can never be a real count, so a test that still sees it knows the run left the
    // telemetry untouched. Failed runs do this.
    run.telemetry.templatePoolSize = -7; // shows whether the run touched it
    run.telemetry.melodyNoteCount = -7;
    run.ok = generateWithTemplates (key, 120, folder, table, options, profile, fixedRhythm, run.telemetry, run.results, run.error);
    return run;
}

// A count of 0 or less, or more than the table holds, asks for every template; melody defaults to
// on.
GenerationOptions optionsFor (const char* engine, int count, bool melody = true)
{
    GenerationOptions options;
    options.engineId = engine;
    options.variationCount = count;
    options.melody = melody;
    return options;
}

// Many small templates with varied openings, for the lottery.
TemplateTable syntheticTable (int count)
{
    const char* qualities[] = { "triad", "maj7", "add9", "sus2", "min7_add9", "9" };
    TemplateTable table;
    for (int i = 0; i < count; ++i)
    {
        std::vector<ChordPlan> plans;
        for (int c = 0; c < 2; ++c)
            plans.push_back ({ 1 + (i * 3 + c * 5) % 7, qualities[(i + c) % 6], 2.0, 1 + c * 2, c == 0 ? "foundation" : "lift", (i + c) % 3 });
        table.emplace_back ("T" + String (i), plans);
    }
    return table;
}

int indexInTable (const TemplateTable& table, const String& name)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].first == name)
            return static_cast<int> (i);
    return -1;
}
} // namespace

TEST (EmotionalScore, HandComputedTemplates)
{
    // Leaps of 2, equal bar 1 and bar 3 tops, plain chords, ending on the tonic: 7 - 2.
    EXPECT_DOUBLE_EQ (scoreOf ({ { 1, "triad", 0, 1, 60 }, { 4, "triad", 0, 2, 62 }, { 5, "triad", 0, 3, 60 }, { 1, "triad", 0, 4, 62 } }), 5.0);
    // The same ending on the dominant earns the open ending.
    EXPECT_DOUBLE_EQ (scoreOf ({ { 1, "triad", 0, 1, 60 }, { 4, "triad", 0, 2, 62 }, { 5, "triad", 0, 3, 60 }, { 5, "triad", 0, 4, 62 } }), 5.4);
    // 5 (leaps 2, 3, 1) + colour 1.8 + 2.6 + 1.8 + inversions 1.4 + lift 0.35 * (65 - 61) + ending 0.4.
    EXPECT_DOUBLE_EQ (scoreOf ({ { 1, "add9", 1, 1, 60 }, { 4, "sus2_add9", 0, 1, 62 }, { 5, "maj7", 2, 3, 65 }, { 6, "9", 0, 4, 64 } }), 14.4);
    // Only "sus" words, "add9" anywhere and the bare "9" colour a chord.
    EXPECT_DOUBLE_EQ (scoreOf ({ { 1, "sus4", 0, 2, 60 }, { 1, "maj9", 0, 2, 60 }, { 1, "min7_add9", 0, 2, 60 } }), 7.0 + 0.8 + 1.8);
    // A falling top line from bar 1 to bar 3 adds nothing; huge leaps bottom out at 0.
    EXPECT_DOUBLE_EQ (scoreOf ({ { 1, "triad", 0, 1, 90 }, { 1, "triad", 0, 3, 40 } }), 0.0);
    EXPECT_DOUBLE_EQ (emotionalScore ({}, {}), 0.0);
}

// The expected values are 7 minus the mean leap between successive top notes, rounded to
// thousandths; none of these cases adds colour, inversion, lift or an open ending.
TEST (EmotionalScore, RoundsToThreeDecimalsTiesToEven)
{
    // Mean leap 1/3.
    EXPECT_DOUBLE_EQ (scoreOf ({ { 1, "triad", 0, 2, 60 }, { 1, "triad", 0, 2, 61 }, { 1, "triad", 0, 2, 61 }, { 1, "triad", 0, 2, 61 } }), 6.667);

    // Seventeen chords whose mean leap is k / 16 put the score exactly halfway between thousandths.
    auto withLeaps = [] (int ones)
    {
        // Sixteen leaps follow the first chord. The first ones of them rise by 1 and the rest by
        // 0, so the mean is ones / 16. Sixteenths are exact in binary, which makes the halfway
        // cases real ties: 6.0625 rounds down to the even 6.062, but 6.1875 rounds up to the even
        // 6.188.
        std::vector<Step> steps { { 1, "triad", 0, 2, 60 } };
        for (int i = 0; i < 16; ++i)
            steps.push_back ({ 1, "triad", 0, 2, steps.back().top + (i < ones ? 1 : 0) });
        return scoreOf (steps);
    };
    EXPECT_DOUBLE_EQ (withLeaps (15), 6.062); // 6.0625
    EXPECT_DOUBLE_EQ (withLeaps (11), 6.312); // 6.3125
    EXPECT_DOUBLE_EQ (withLeaps (13), 6.188); // 6.1875
}

TEST (Lottery, WeightFactors)
{
    const std::vector<int> none;
    const std::vector<String> noNames;

    // With a second argument of 4.0, scores of 5, 4 and 3 weigh 1.08, 0.08 and 0.02. A weak
    // template keeps a small chance instead of none.
    EXPECT_DOUBLE_EQ (lotteryWeight (5.0, 4.0, false, 2, "Dm", none, noNames, false), 1.08);
    EXPECT_DOUBLE_EQ (lotteryWeight (3.0, 4.0, false, 2, "Dm", none, noNames, false), 0.02);
    EXPECT_DOUBLE_EQ (lotteryWeight (4.0, 4.0, false, 2, "Dm", none, noNames, false), 0.08);

    struct FirstPick
    {
        int degree;
        bool minor;
        double factor;
    };
    // For the first pick only, the weight is scaled by the opening degree, with separate factors
    // for major and minor. Degrees not listed here, such as 5 in major and 7 in minor, keep factor
    // 1.
    const FirstPick firstPicks[] = { { 1, false, 0.92 }, { 1, true, 0.88 }, { 4, false, 1.04 }, { 4, true, 1.06 }, { 6, false, 1.08 }, { 6, true, 1.12 }, { 5, false, 1.0 }, { 7, true, 1.0 } };
    for (const auto& p : firstPicks)
    {
        EXPECT_DOUBLE_EQ (lotteryWeight (5.0, 4.0, p.minor, p.degree, "X", none, noNames, false), 1.08 * p.factor) << p.degree;
        // Once something is chosen the opening-degree nudge is gone.
        EXPECT_DOUBLE_EQ (lotteryWeight (5.0, 4.0, p.minor, p.degree, "X", { 3 }, { "Y" }, true), 1.08) << p.degree;
    }

    // Among earlier picks, a matching opening degree scales the weight by 0.34 and a matching
    // opening chord name by 0.26. Both together multiply.
    EXPECT_DOUBLE_EQ (lotteryWeight (5.0, 4.0, false, 2, "Dm", { 2 }, { "Em" }, true), 1.08 * 0.34);
    EXPECT_DOUBLE_EQ (lotteryWeight (5.0, 4.0, false, 2, "Dm", { 5 }, { "Dm" }, true), 1.08 * 0.26);
    EXPECT_DOUBLE_EQ (lotteryWeight (5.0, 4.0, false, 2, "Dm", { 5, 2 }, { "C", "Dm" }, true), 1.08 * 0.34 * 0.26);
}

// Both keys run twice on the same seed. The full run (count 0, into the "all" subfolder) gives the
// ranking, and the three-result run must match its top three exactly.
TEST (GenerateWithTemplates, ZentriRunsWriteThreeRankedFiles)
{
    for (const auto* keyText : { "F major", "C# minor" })
    {
        ScratchFolder scratch;
        const auto key = keyOf (keyText);
        const auto& table = key.mode == "minor" ? zentriMinorTemplates : zentriMajorTemplates;

        globalRng().seed (31);
        const auto all = generate (key, scratch.folder.getChildFile ("all"), table, optionsFor ("Zentri", 0, false), nullptr, true);
        globalRng().seed (31);
        const auto run = generate (key, scratch.folder, table, optionsFor ("Zentri", 3, false), nullptr, true);

        ASSERT_TRUE (run.ok) << run.error;
        ASSERT_EQ (run.results.size(), 3u);
        ASSERT_EQ (all.results.size(), 9u);
        // The pool covers the whole nine-template Zentri table, and with melody off no melody
        // notes are counted.
        EXPECT_EQ (run.telemetry.templatePoolSize, 9);
        EXPECT_EQ (run.telemetry.melodyNoteCount, 0);
        EXPECT_FALSE (run.telemetry.melodyAdded);

        for (size_t r = 0; r < 3; ++r)
        {
            const auto& v = run.results[r];
            // Fixed rhythm takes exactly the top of the ranking.
            EXPECT_EQ (v.templateName, all.results[r].templateName);
            EXPECT_EQ (v.emotionalScore, all.results[r].emotionalScore);
            EXPECT_EQ (v.rank, (int) r + 1);
            if (r > 0)
            {
                EXPECT_GE (run.results[r - 1].emotionalScore, v.emotionalScore);
            }

            const int index = indexInTable (table, v.templateName);
            ASSERT_GE (index, 0);
            // The expected name is built with melody left on while the run had it off, so the file
            // name must not depend on the melody flag. The name does encode the rank and the
            // template's table index.
            EXPECT_EQ (v.midiFile, scratch.folder.getChildFile (midiFileName (key, optionsFor ("Zentri", 3), (int) r + 1, index, nullptr)));
            EXPECT_TRUE (v.midiFile.existsAsFile());

            const auto& plans = table[(size_t) index].second;
            const auto starts = planStartBeats (plans);
            ASSERT_EQ (v.chords.size(), 6u);
            for (size_t c = 0; c < 6; ++c)
            {
                const auto& chord = v.chords[c];
                // Chord timings come straight from the template, with start beats from
                // planStartBeats. Each chord name begins with the key's scale note for the plan's
                // degree.
                EXPECT_EQ (chord.startBeat, starts[c]);
                EXPECT_EQ (chord.durationBeats, plans[c].durationBeats);
                EXPECT_TRUE (chord.chordName.startsWith (pitchClassName (scalePitchClasses (key)[(size_t) plans[c].degree - 1], key.useSharps)));
                EXPECT_GE (chord.midiNotes.size(), 2);
                EXPECT_LE (chord.midiNotes.size(), 7);
                EXPECT_LE (chord.velocityMin, chord.velocityMax);
            }

            // Everything after this needs the mido reader, which parses the written file.
            HALVIX_SKIP_WITHOUT_MIDO();

            String problem;
            const auto dump = readWithMido (v.midiFile, problem);
            ASSERT_TRUE (dump.isObject()) << problem;
            EXPECT_EQ ((int) dump["format"], 1);
            // A format-1 file with no hanging notes. Its note count must equal the notes listed in
            // the result's chords, all on channel 1, since melody is off.
            EXPECT_EQ ((int) dump["hanging"], 0);

            int notes = 0;
            for (const auto& chord : v.chords)
                notes += chord.midiNotes.size();
            EXPECT_EQ (dump["notes"].size(), notes);
            for (const auto& n : *dump["notes"].getArray())
                EXPECT_EQ ((int) n["channel"], 1);
        }

        // The whole folder holds the three results and the full run's folder, nothing else.
        EXPECT_EQ (scratch.folder.getNumberOfChildFiles (File::findFiles), 3);
    }
}

TEST (GenerateWithTemplates, NoteNamesFollowTheKeysSpelling)
{
    // Roots, slash basses and note names take the key signature's accidental (a "#" or "b"
    // inside a symbol's alterations, as in "sus#4" or "(b9)", is not a note name).
    for (const auto& [text, flats] : { std::pair { "Eb", true }, { "F major", true }, { "C minor", true }, { "E major", false }, { "F# minor", false } })
    {
        ScratchFolder scratch;
        globalRng().seed (12);
        // The major Zentri table is used for minor keys too; only the spelling is checked here.
        const auto run = generate (keyOf (text), scratch.folder, zentriMajorTemplates, optionsFor ("Zentri", 0, false), nullptr, true);
        ASSERT_TRUE (run.ok) << run.error;
        // Flat keys must show no "#", and sharp keys no "b". name[1] is the character right after
        // the root letter, which holds any accidental of the root.
        const auto wrong = flats ? '#' : 'b';
        for (const auto& v : run.results)
            for (const auto& chord : v.chords)
            {
                const auto& name = chord.chordName;
                EXPECT_NE (name[1], wrong) << text << ": " << name;
                const auto bass = name.containsChar ('/') ? name.fromLastOccurrenceOf ("/", false, false) : String();
                EXPECT_FALSE (bass.containsChar (wrong)) << text << ": " << name;
                for (const auto& note : chord.midiNotes)
                    EXPECT_FALSE (note.containsChar (wrong)) << text << ": " << note;
            }
    }
}

TEST (GenerateWithTemplates, ReseededRunsWriteIdenticalFiles)
{
    const auto key = keyOf ("A minor");
    // Tandu is run with bounce profile 31 on a synthetic table, so the lottery and bounce paths
    // are covered alongside the fixed Zentri path.
    const auto& profile = tanduBounceProfiles()[31];
    const auto table = syntheticTable (60);

    struct Mode
    {
        const TemplateTable* table;
        const char* engine;
        const BounceProfile* profile;
        bool fixed;
    };
    const Mode modes[] = { { &zentriMinorTemplates, "Zentri", nullptr, true }, { &table, "Tandu", &profile, false } };

    for (const auto& mode : modes)
    {
        ScratchFolder first, second;
        globalRng().seed (555);
        const auto a = generate (key, first.folder, *mode.table, optionsFor (mode.engine, 3), mode.profile, mode.fixed);
        globalRng().seed (555);
        const auto b = generate (key, second.folder, *mode.table, optionsFor (mode.engine, 3), mode.profile, mode.fixed);
        ASSERT_TRUE (a.ok && b.ok);
        ASSERT_EQ (a.results.size(), 3u);
        ASSERT_EQ (b.results.size(), 3u);

        for (size_t r = 0; r < 3; ++r)
        {
            EXPECT_EQ (a.results[r].templateName, b.results[r].templateName);
            EXPECT_EQ (a.results[r].midiFile.getFileName(), b.results[r].midiFile.getFileName());
            juce::MemoryBlock bytesA, bytesB;
            ASSERT_TRUE (a.results[r].midiFile.loadFileAsData (bytesA));
            ASSERT_TRUE (b.results[r].midiFile.loadFileAsData (bytesB));
            EXPECT_GT (bytesA.getSize(), 0u);
            // Byte-for-byte equality shows every random choice, including melody and voicing,
            // comes from the reseeded generator.
            EXPECT_TRUE (bytesA == bytesB) << mode.engine << " rank " << r + 1;
        }
        EXPECT_EQ (a.telemetry.melodyNoteCount, b.telemetry.melodyNoteCount);
    }
}

TEST (GenerateWithTemplates, HowManyResults)
{
    const auto key = keyOf ("G");
    const TemplateTable four (zentriMajorTemplates.begin(), zentriMajorTemplates.begin() + 4);
    const auto& profile = orvellBounceProfiles()[5];

    struct Case
    {
        int requested, expected;
    };
    // Zero, negative and too-large requests all return the whole four-template table; smaller
    // requests return exactly that many.
    const Case cases[] = { { 0, 4 }, { -3, 4 }, { 10, 4 }, { 2, 2 }, { 1, 1 } };

    for (const bool fixed : { true, false })
        for (const auto& c : cases)
        {
            ScratchFolder scratch;
            globalRng().seed (9);
            const auto run = generate (key, scratch.folder, four, optionsFor (fixed ? "Zentri" : "Orvell", c.requested), fixed ? nullptr : &profile, fixed);
            ASSERT_TRUE (run.ok) << run.error;
            ASSERT_EQ ((int) run.results.size(), c.expected) << c.requested << (fixed ? " fixed" : " bounce");
            EXPECT_EQ (scratch.folder.getNumberOfChildFiles (File::findFiles), c.expected);

            std::set<String> names;
            for (const auto& v : run.results)
                names.insert (v.templateName);
            // The bounce lottery never draws a template twice, and neither does the fixed ranking.
            EXPECT_EQ ((int) names.size(), c.expected) << "a template was chosen twice";
        }

    // A bounce run without a profile uses a neutral one rather than failing.
    ScratchFolder scratch;
    const auto run = generate (key, scratch.folder, four, optionsFor ("Orvell", 1), nullptr, false);
    ASSERT_TRUE (run.ok);
    // The "b" part of the file name carries the bounce profile number; profile 5 gives "b005"
    // further down, and no profile gives "b000".
    EXPECT_EQ (run.results[0].midiFile.getFileName(), "g_major_orvell_b000_rank_1.mid");
}

TEST (GenerateWithTemplates, EqualScoresRankInTableOrder)
{
    // One-chord templates score by their ending alone (7.4 off the tonic, 7.0 on it),
    // whatever the voicing draws; enough of them that the sort partitions.
    TemplateTable table;
    std::vector<String> expected, tonicEndings;
    for (int i = 0; i < 60; ++i)
    {
        // Every third template ends off the tonic and scores higher. The expected order is that
        // group in table order, then the tonic group in table order, so ties must keep table
        // order.
        const bool offTonic = i % 3 == 0;
        table.emplace_back ("T" + String (i), std::vector<ChordPlan> { { offTonic ? 2 : 1, "maj7", 4.0, 1, "foundation", 0 } });
        (offTonic ? expected : tonicEndings).push_back ("T" + String (i));
    }
    expected.insert (expected.end(), tonicEndings.begin(), tonicEndings.end());

    ScratchFolder scratch;
    const auto run = generate (keyOf ("C"), scratch.folder, table, optionsFor ("Zentri", 0), nullptr, true);
    ASSERT_TRUE (run.ok) << run.error;

    std::vector<String> ranked;
    for (const auto& v : run.results)
        ranked.push_back (v.templateName);
    EXPECT_EQ (ranked, expected);
}

TEST (GenerateWithTemplates, SingleResultIsAlwaysTheBest)
{
    const auto key = keyOf ("D minor");
    const auto table = syntheticTable (60);

    for (const auto* engine : { "Zentri", "Orvell", "Brisko", "Tandu" })
        for (unsigned seed : { 1u, 2u, 3u })
        {
            ScratchFolder scratch;
            globalRng().seed (seed);
            // The full ranking is built with a fixed rhythm for every engine, while the single
            // pick uses that engine's own path. For non-Zentri engines this means a Brisko bounce
            // profile.
            const auto all = generate (key, scratch.folder.getChildFile ("all"), table, optionsFor (engine, 0, false), nullptr, true);
            globalRng().seed (seed);
            const bool fixed = String (engine) == "Zentri";
            const auto one = generate (key, scratch.folder, table, optionsFor (engine, 1), fixed ? nullptr : &briskoBounceProfiles()[0], fixed);
            ASSERT_TRUE (one.ok);
            ASSERT_EQ (one.results.size(), 1u);
            // Even the lottery engines must return the best-scored template when only one result
            // is asked for.
            EXPECT_EQ (one.results[0].emotionalScore, all.results[0].emotionalScore) << engine;
        }
}

TEST (GenerateWithTemplates, LotteryPicksFromThePoolThenTheBestLeft)
{
    // Orvell draws from the best 320; asking for more takes the next best in rank order.
    const auto key = keyOf ("E");
    // 330 templates exceed the 320-template Orvell pool, and asking for 325 forces five top-ups.
    const auto table = syntheticTable (330);
    ScratchFolder scratch;
    globalRng().seed (77);
    const auto run = generate (key, scratch.folder, table, optionsFor ("Orvell", 325, false), &orvellBounceProfiles()[1], false);
    ASSERT_TRUE (run.ok) << run.error;
    ASSERT_EQ (run.results.size(), 325u);

    std::set<String> names;
    double lowestDrawn = 1.0e9, highestTopUp = -1.0e9;
    for (size_t r = 0; r < run.results.size(); ++r)
    {
        names.insert (run.results[r].templateName);
        EXPECT_EQ (run.results[r].rank, (int) r + 1);
        if (r < 320)
            lowestDrawn = std::min (lowestDrawn, run.results[r].emotionalScore);
        else
            highestTopUp = std::max (highestTopUp, run.results[r].emotionalScore);
    }
    EXPECT_EQ (names.size(), 325u);
    // Every lottery pick must score at least as well as every top-up, since top-ups come from the
    // templates ranked below the pool.
    EXPECT_GE (lowestDrawn, highestTopUp);
    // The loop starts at 321 so that the comparison of r - 1 with r also covers the last drawn
    // pick against the first top-up.
    for (size_t r = 321; r < 325; ++r)
        EXPECT_GE (run.results[r - 1].emotionalScore, run.results[r].emotionalScore);
}

TEST (GenerateWithTemplates, LotteryPrefersVarietyInOpenings)
{
    // Two equally scored groups; after the first pick, a repeat of its opening weighs 0.34 * 0.26.
    const auto key = keyOf ("C");
    TemplateTable table;
    for (int i = 0; i < 40; ++i)
        table.emplace_back ("T" + String (i), std::vector<ChordPlan> { { i < 20 ? 2 : 5, "dim", 4.0, 1, "foundation", 0 } });

    int repeats = 0, trials = 0;
    for (unsigned seed = 1; seed <= 60; ++seed)
    {
        ScratchFolder scratch;
        globalRng().seed (seed);
        const auto run = generate (key, scratch.folder, table, optionsFor ("Orvell", 2, false), &orvellBounceProfiles()[0], false);
        ASSERT_TRUE (run.ok);
        ASSERT_EQ (run.results.size(), 2u);
        // The name's trailing number says which group a pick came from: below 20 means degree 2.
        const bool firstLow = run.results[0].templateName.getTrailingIntValue() < 20;
        const bool secondLow = run.results[1].templateName.getTrailingIntValue() < 20;
        repeats += firstLow == secondLow ? 1 : 0;
        ++trials;
    }
    // Without the penalties about half would repeat the opening; with them about 8 %.
    EXPECT_LT (repeats, trials / 4);
}

TEST (GenerateWithTemplates, EmptyTableSucceedsWithNothing)
{
    ScratchFolder scratch;
    // The results vector starts with two entries, so the test also sees that generateWithTemplates
    // clears it.
    std::vector<VariationData> results (2);
    GenerationTelemetry telemetry;
    String error;
    const auto folder = scratch.folder.getChildFile ("run");
    // An empty table is a success: no results, no error, a pool size of 0, no melody and no files
    // written.
    EXPECT_TRUE (generateWithTemplates (keyOf ("C"), 120, folder, {}, optionsFor ("Tandu", 3), &tanduBounceProfiles()[0], false, telemetry, results, error));
    EXPECT_TRUE (results.empty());
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (telemetry.templatePoolSize, 0);
    EXPECT_FALSE (telemetry.melodyAdded);
    EXPECT_FALSE (folder.exists() && folder.getNumberOfChildFiles (File::findFiles) > 0);
}

TEST (GenerateWithTemplates, WritingFailuresStopTheRunAndKeepEarlierFiles)
{
    const auto key = keyOf ("C");
    const auto& profile = orvellBounceProfiles()[5];

    {
        ScratchFolder scratch;
        // A regular file sits where the run's parent folder should be, so the run folder cannot be
        // made and rank 1 is the first write to fail.
        const auto blocker = scratch.folder.getChildFile ("not_a_folder");
        ASSERT_TRUE (blocker.replaceWithText ("x"));
        const auto folder = blocker.getChildFile ("run");
        const auto run = generate (key, folder, zentriMajorTemplates, optionsFor ("Zentri", 3, false), nullptr, true);
        EXPECT_FALSE (run.ok);
        EXPECT_TRUE (run.error.startsWith ("Failed to open MIDI file for writing: " + folder.getFullPathName() + "/c_major_zentri_rank_1_"));
        EXPECT_TRUE (run.results.empty());
        // A failed run leaves the telemetry untouched, even when an earlier file was written.
        EXPECT_EQ (run.telemetry.templatePoolSize, -7);
    }

    {
        // Rank 2's name is taken by a folder; rank 1 is written first and stays.
        ScratchFolder scratch;
        const auto taken = scratch.folder.getChildFile ("c_major_orvell_b005_rank_2.mid");
        ASSERT_TRUE (taken.createDirectory());

        // Fixed seed 3 keeps the lottery's picks repeatable, while the failure depends only on the
        // rank-2 name.
        globalRng().seed (3);
        const auto run = generate (key, scratch.folder, zentriMajorTemplates, optionsFor ("Orvell", 3), &profile, false);
        EXPECT_FALSE (run.ok);
        EXPECT_EQ (run.error, "Failed to open MIDI file for writing: " + taken.getFullPathName());
        ASSERT_EQ (run.results.size(), 1u);
        EXPECT_EQ (run.results[0].midiFile, scratch.folder.getChildFile ("c_major_orvell_b005_rank_1.mid"));
        EXPECT_EQ (run.telemetry.templatePoolSize, -7);
        EXPECT_EQ (run.telemetry.melodyNoteCount, -7);

        HALVIX_SKIP_WITHOUT_MIDO();

        String problem;
        const auto dump = readWithMido (run.results[0].midiFile, problem);
        ASSERT_TRUE (dump.isObject()) << problem;
        EXPECT_GT (dump["notes"].size(), 0);
        // Writing stops at the first failure, so rank 3 is never attempted.
        EXPECT_FALSE (scratch.folder.getChildFile ("c_major_orvell_b005_rank_3.mid").exists());
    }
}

TEST (GenerateWithTemplates, TelemetryCountsTheMelodyOfEveryFile)
{
    const auto key = keyOf ("Bb minor");
    const auto table = syntheticTable (50);
    const auto& profile = briskoBounceProfiles()[7];

    for (const bool melody : { true, false })
    {
        ScratchFolder scratch;
        globalRng().seed (21);
        const auto run = generate (key, scratch.folder, table, optionsFor ("Brisko", 3, melody), &profile, false);
        ASSERT_TRUE (run.ok) << run.error;
        // The pool size counts the whole 50-template table.
        EXPECT_EQ (run.telemetry.templatePoolSize, 50);

        int channelTwo = 0;
        for (const auto& v : run.results)
        {
            EXPECT_TRUE (v.midiFile.getFileName().startsWith ("bb_minor_brisko_b007_rank_"));
            HALVIX_SKIP_WITHOUT_MIDO();
            String problem;
            const auto dump = readWithMido (v.midiFile, problem);
            ASSERT_TRUE (dump.isObject()) << problem;
            for (const auto& n : *dump["notes"].getArray())
                channelTwo += (int) n["channel"] == 2 ? 1 : 0;
        }
        EXPECT_EQ (run.telemetry.melodyNoteCount, channelTwo);
        EXPECT_EQ (run.telemetry.melodyAdded, channelTwo > 0);
        // Melody notes appear only when the melody option is on, and the telemetry must report
        // exactly the count found in the files.
        EXPECT_EQ (channelTwo > 0, melody);
    }
}
