/*
 * Tests how chord plans become voiced MIDI notes. nearestNote and its register shortcut are
 * checked against a brute-force search over octaves, planStartBeats against hand-worked start
 * beats, and renderTemplate against hand-voiced chords, names and velocity windows, plus the
 * ranges every voicing must keep over thousands of random plans. Voicing draws from the shared
 * generator, so each test seeds globalRng before rendering. seedForFirstTopOffset searches for a
 * seed that fixes the first draw, which lets a test know the top-voice target in advance.
 */
#include <gtest/gtest.h>

#include "GenerationEngine.h"

#include <algorithm>
#include <limits>

using namespace halvix;

namespace
{
// Parses key text and records a parse failure as a test failure carrying the parser's message; the
// default KeySpec is still returned, so the test goes on but is already failed.
KeySpec keyOf (const char* text)
{
    KeySpec key;
    String resolved, error;
    EXPECT_TRUE (parseKey (text, key, resolved, error)) << error;
    return key;
}

// Defaults give one 4-beat chord in bar 1, root position, foundation role, so each test names only
// what it varies.
ChordPlan plan (int degree, const char* quality, double beats = 4.0, int bar = 1, const char* function = "foundation", int inversion = 0)
{
    return { degree, quality, beats, bar, function, inversion };
}

// A seed whose first draw of uniform 0..12 (the opening top-voice offset) is the wanted value.
unsigned seedForFirstTopOffset (int wanted)
{
    // Tries seeds 1, 2, 3 and so on until the first uniformInt (0, 12) after seeding equals
    // wanted; for a value outside 0..12 it never returns. The matching draw has already been
    // consumed, so callers seed again with the returned seed before rendering.
    for (unsigned seed = 1;; ++seed)
    {
        globalRng().seed (seed);
        if (uniformInt (0, 12) == wanted)
            return seed;
    }
}
} // namespace

TEST (NearestNote, PlacesPitchClassesInsideTheRegister)
{
    struct Case
    {
        int pc, target, low, high, expected;
    };

    // First case: pitch class 4 with target 60 in 34..52 has candidates 40 and 52; 52 is 8 away
    // against 20, so 52 wins.
    const Case cases[] = {
        { 4, 60, 34, 52, 52 },
        { 0, 45, 34, 52, 48 },
        { 6, 48, 40, 50, 42 },
        { 0, 54, 34, 52, 48 },
        { 2, 56, 40, 70, 50 }, // 50 and 62 tie: the lower wins
        { 0, 60, 61, 70, 60 }, // nothing inside: 72 against 60
        { 0, 45, 52, 34, 48 }, // reversed bounds are ordered first
        { 11, 0, 34, 52, 35 },
        { 7, 127, 64, 95, 91 },
    };

    // Each case names its inputs on failure, since several cases share a register.
    for (const auto& c : cases)
        EXPECT_EQ (nearestNote (c.pc, c.target, c.low, c.high), c.expected)
            << "pc " << c.pc << " target " << c.target << " in " << c.low << "-" << c.high;
}

TEST (NearestNote, AgreesWithACandidateByCandidateSearch)
{
    // The plain reading: octaves -2 .. 10, closest inside the range, lower on a tie.
    auto reference = [] (int pc, int target, int lowBound, int highBound)
    {
        // Ordering the bounds first makes reversed registers behave like normal ones.
        const int low = std::min (lowBound, highBound);
        const int high = std::max (lowBound, highBound);
        int best = 0;
        int bestDistance = -1;
        // Scans octaves k = -2..10; the strict < keeps the earlier, lower candidate when two lie
        // at equal distance.
        for (int k = -2; k <= 10; ++k)
        {
            const int candidate = pc + 12 * k;
            if (candidate >= low && candidate <= high && (bestDistance < 0 || std::abs (candidate - target) < bestDistance))
            {
                best = candidate;
                bestDistance = std::abs (candidate - target);
            }
        }
        // bestDistance stays -1 only when no candidate lies inside the register.
        if (bestDistance >= 0)
            return best;
        // With nothing inside, above is the first pc + 12k at or over low and below the last at or
        // under high, and a tie goes to below. For pc 0 in 61..70: above = 12 * ((61 + 11) / 12) =
        // 72 and below = 12 * (70 / 12) = 60; for target 60, below wins.
        const int above = pc + 12 * ((low - pc + 11) / 12);
        const int below = pc + 12 * ((high - pc) / 12);
        return std::abs (above - target) < std::abs (below - target) ? above : below;
    };

    // Sweeps pitch classes outside 0..11, targets and bounds beyond the MIDI range, and negative
    // widths that reverse the bounds, so agreement holds beyond normal use.
    for (int pc = -3; pc <= 14; ++pc)
        for (int target = -30; target <= 160; target += 3)
            for (int low = -30; low <= 140; low += 7)
                for (int width : { -13, -5, 0, 4, 11, 12, 19, 40 })
                    ASSERT_EQ (nearestNote (pc, target, low, low + width), reference (pc, target, low, low + width))
                        << pc << " " << target << " " << low << " " << low + width;
}

// placeInRegister must give exactly nearestNote's answer for pitch classes 0..11 and every
// register with 0 <= low <= high < 120. Targets step by one while the register is under two
// octaves wide and by five otherwise, keeping the sweep affordable.
TEST (NearestNote, RegisterShortcutAgreesEverywhereVoicingUsesIt)
{
    // Every pitch class, register and target the shortcut may see, including registers
    // narrower than an octave that hold no candidate.
    for (int pc = 0; pc < 12; ++pc)
        for (int low = 0; low < 120; ++low)
            for (int high = low; high < 120; ++high)
                for (int target = -12; target <= 140; target += (high - low < 24 ? 1 : 5))
                    ASSERT_EQ (placeInRegister (pc, target, low, high), nearestNote (pc, target, low, high))
                        << pc << " " << target << " " << low << "-" << high;
}

TEST (PlanStartBeats, AccumulatesPerBarAndClampsBars)
{
    // The expected starts are 4 * (bar - 1) plus the beats already placed in that bar, with bar 0
    // clamped to 1 and bar 9 to 4. The first two chords share bar 1 and start at 0 and 4, the
    // bar-3 pair at 8 and 10, the bar-9 chord at 12, and the last bar-4 chord follows it at 13.
    const std::vector<ChordPlan> plans { plan (1, "triad", 4, 0), plan (1, "triad", 4, 1), plan (2, "triad", 2, 3), plan (3, "triad", 2, 3), plan (4, "triad", 1, 9), plan (5, "triad", 3, 4) };
    const std::vector<double> expected { 0, 4, 8, 10, 12, 13 };
    EXPECT_EQ (planStartBeats (plans), expected);
}

TEST (RenderTemplate, HandVoicedOpeningChords)
{
    const auto cMajor = keyOf ("C major");
    const auto scale = scalePitchClasses (cMajor);

    // Top target 72: B nearest 72 is 71; the voicing is narrower than two octaves, so the top moves up.
    globalRng().seed (seedForFirstTopOffset (0));
    auto maj7 = renderTemplate (cMajor, scale, { plan (1, "maj7") });
    ASSERT_EQ (maj7.size(), 1u);
    // C3 bass, then E and G, with B raised from 71 to 83.
    EXPECT_EQ (maj7[0].midiNotes, (std::vector<int> { 48, 64, 67, 83 }));
    EXPECT_EQ (maj7[0].name, "Cmaj7");
    // A foundation chord rendered alone gets the velocity window 72..94.
    EXPECT_EQ (maj7[0].velocityMin, 72);
    EXPECT_EQ (maj7[0].velocityMax, 94);

    // Six tones: D is missing from the five voices and is added near the upper middle.
    globalRng().seed (seedForFirstTopOffset (0));
    auto add11 = renderTemplate (cMajor, scale, { plan (1, "add11") });
    // All six tones C E G B D F sound, from bass 48 up to F at 77, with D at 74.
    EXPECT_EQ (add11[0].midiNotes, (std::vector<int> { 48, 64, 67, 71, 74, 77 }));
    EXPECT_EQ (add11[0].name, "Cmaj11"); // named from the notes: C E G B D F
}

TEST (RenderTemplate, DimChordOpensOnBassCAndTopFSharpNearTheDrawnTarget)
{
    const auto cMajor = keyOf ("C");
    const auto scale = scalePitchClasses (cMajor);

    // Offsets 0, 5 and 12 give top targets 72, 77 and 84; the expected top is the F# nearest each
    // target inside 64..95.
    for (int offset : { 0, 5, 12 })
    {
        globalRng().seed (seedForFirstTopOffset (offset));
        const auto renders = renderTemplate (cMajor, scale, { plan (1, "dim") });
        const auto& notes = renders[0].midiNotes;
        const int expectedTop = nearestNote (6, 72 + offset, 64, 95);

        EXPECT_EQ (renders[0].name, "C(b5)"); // the major third of the degree under a flat fifth
        EXPECT_TRUE (std::find (notes.begin(), notes.end(), 48) != notes.end()) << "bass C3 missing";
        // The top F# sounds, possibly an octave up when the chord was spread.
        EXPECT_TRUE (std::find (notes.begin(), notes.end(), expectedTop) != notes.end()
                     || notes.back() == expectedTop + 12);
        // Whichever octave was used, the highest note is F#.
        EXPECT_EQ (notes.back() % 12, 6);
    }
}

TEST (RenderTemplate, InversionWrapsAroundTheToneCount)
{
    const auto key = keyOf ("D minor");
    const auto scale = scalePitchClasses (key);

    // The same seed for both renders keeps every random choice equal, so only the inversion number
    // differs between them.
    globalRng().seed (77);
    const auto wrapped = renderTemplate (key, scale, { plan (2, "min7", 4, 1, "foundation", 5) });
    globalRng().seed (77);
    const auto once = renderTemplate (key, scale, { plan (2, "min7", 4, 1, "foundation", 1) });
    // Inversion 5 of a four-tone chord reduces to 5 mod 4 = 1, so both renders give the same
    // notes.
    EXPECT_EQ (wrapped[0].midiNotes, once[0].midiNotes);

    // First inversion of E G Bb D puts G (pc 7) in the bass.
    EXPECT_EQ (once[0].midiNotes.front() % 12, 7);
}

TEST (RenderTemplate, NamesAndVelocityRangesFollowQualityAndPosition)
{
    const auto cSharpMinor = keyOf ("C# minor");
    const auto ebMajor = keyOf ("Eb");

    globalRng().seed (3);
    const auto renders = renderTemplate (cSharpMinor,
                                         scalePitchClasses (cSharpMinor),
                                         { plan (1, "min7"), plan (1, "min7"), plan (1, "min7"), plan (1, "min7"), plan (3, "blue"), plan (6, "triad") });
    // Windows span 22 each and change with position and quality: the four identical min7 chords
    // get 68, 70, 72 and 68.
    const int expectedMin[] = { 68, 70, 72, 68, 72, 78 };
    const int expectedMax[] = { 90, 92, 94, 90, 94, 100 };
    for (size_t p = 0; p < renders.size(); ++p)
    {
        EXPECT_EQ (renders[p].velocityMin, expectedMin[p]) << p;
        EXPECT_EQ (renders[p].velocityMax, expectedMax[p]) << p;
    }
    EXPECT_EQ (renders[0].name, "C#m7");
    EXPECT_EQ (renders[4].name, "Emaj7"); // degree 3 of C# minor is E; unknown words stack a seventh chord
    // Degree 6 of C# minor is A, and "triad" adds nothing to the root letter.
    EXPECT_EQ (renders[5].name, "A");

    const auto flats = renderTemplate (ebMajor, scalePitchClasses (ebMajor), { plan (5, "sus4_add9") });
    EXPECT_EQ (flats[0].name, "Bb7sus4"); // Bb Eb F Ab: the word adds no ninth
}

TEST (RenderTemplate, RandomTemplatesAlwaysGiveValidVoicings)
{
    // The empty word and the upper-case "MAJ7" test how unknown quality text is handled.
    const char* qualities[] = { "triad", "maj", "min", "dim", "aug", "maj7", "min7", "dom7", "dim7", "m7b5", "add9", "9", "maj9", "min9", "dom9", "11", "add11", "13", "add13", "add6", "sus2", "sus4", "sus2_add9", "sus4_add9", "7sus4", "maj7_add9", "min7_add9", "blue", "", "MAJ7" };
    const char* functions[] = { "foundation", "movement", "lift", "resolve", "other" };
    const char* keys[] = { "C", "F# minor", "Bb", "Cb", "E minor", "G#m" };

    // Seeded so the 3000 random templates are the same on every run and a failure can be replayed.
    globalRng().seed (2024);
    for (int t = 0; t < 3000; ++t)
    {
        const auto key = keyOf (keys[t % 6]);
        const auto scale = scalePitchClasses (key);

        std::vector<ChordPlan> plans;
        const int length = uniformInt (1, 9);
        // Degrees -3..10 run below 1 and past 7, beats 0..4 in halves, bars -1..6 outside 1..4,
        // and inversions up to 9, so wrapping and clamping get exercised.
        for (int i = 0; i < length; ++i)
            plans.push_back (plan (uniformInt (-3, 10),
                                   qualities[uniformInt (0, 29)],
                                   uniformInt (0, 8) * 0.5,
                                   uniformInt (-1, 6),
                                   functions[uniformInt (0, 4)],
                                   uniformInt (0, 9)));

        const auto renders = renderTemplate (key, scale, plans);
        ASSERT_EQ (renders.size(), plans.size());
        const auto starts = planStartBeats (plans);

        for (size_t i = 0; i < renders.size(); ++i)
        {
            const auto& notes = renders[i].midiNotes;
            ASSERT_GE (notes.size(), 2u) << "template " << t << " chord " << i;
            ASSERT_LE (notes.size(), 7u) << "template " << t << " chord " << i;
            // greater_equal finds the first adjacent pair that does not rise, so any repeated or
            // descending note fails.
            ASSERT_TRUE (std::adjacent_find (notes.begin(), notes.end(), std::greater_equal<int>()) == notes.end())
                << "not strictly ascending, template " << t << " chord " << i;
            // Bass 34-52 and top 64-95, moved by at most one octave when a narrow chord is spread.
            EXPECT_GE (notes.front(), 28);
            EXPECT_LE (notes.front(), 52);
            EXPECT_GE (notes.back(), 64);
            EXPECT_LE (notes.back(), 96);

            const auto& render = renders[i];
            // Velocities stay within MIDI's 1..127, with min never above max.
            EXPECT_GE (render.velocityMin, 1);
            EXPECT_LE (render.velocityMin, 126);
            EXPECT_GE (render.velocityMax, render.velocityMin);
            EXPECT_LE (render.velocityMax, 127);
            EXPECT_EQ (render.startBeat, starts[i]);
            EXPECT_EQ (render.bar, plans[i].bar);
            EXPECT_EQ (render.durationBeats, plans[i].durationBeats);
            // The name starts with the root, taken from the degree with a non-negative modulo:
            // degree -3 gives ((-4) % 7 + 7) % 7 = 3, the fourth scale note.
            EXPECT_TRUE (render.name.startsWith (pitchClassName (scale[static_cast<size_t> (((plans[i].degree - 1) % 7 + 7) % 7)], key.useSharps)));
        }
    }
}

TEST (RenderTemplate, ExtremeDegreesAndInversionsReduceLikeSmallOnes)
{
    // Found by fuzzing: degree arithmetic overflowed for degrees near the int limits.
    constexpr int big = std::numeric_limits<int>::max(); // 7 * 306783378 + 1, so degree 1
    constexpr int small = std::numeric_limits<int>::min(); // -2 below a multiple of 7, so degree 5
    const auto key = keyOf ("C");
    const auto scale = scalePitchClasses (key);

    // Degrees at both int extremes must pick the same pitch classes as their small equivalents.
    EXPECT_EQ (chordPitchClasses (scale, big, "maj7"), chordPitchClasses (scale, 1, "maj7"));
    EXPECT_EQ (chordPitchClasses (scale, small, "dom9"), chordPitchClasses (scale, 5, "dom9"));

    // In C, degree 1 names as Cmaj7 and degree 5 as G7, because maj7 on degree 5 stacks the key's
    // own notes G B D F.
    for (const auto& [degree, root] : { std::pair { big, "C" }, std::pair { small, "G" } })
    {
        // Inversions at both int extremes must also reduce, still giving a named chord of at least
        // two notes.
        for (const auto inversion : { big, small, 0 })
        {
            const auto renders = renderTemplate (key, scale, { plan (degree, "maj7", 4.0, 1, "foundation", inversion) });
            ASSERT_EQ (renders.size(), 1u);
            EXPECT_TRUE (renders[0].name.startsWith (String (root) + (String (root) == "C" ? "maj7" : "7"))) << renders[0].name;
            EXPECT_GE (renders[0].midiNotes.size(), 2u);
        }
    }
}
