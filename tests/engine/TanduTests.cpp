/*
 * Checks the Tandu generator: its two seed lists and how they parse into tokens, degrees and
 * moods, the quality picked for each chord token, and the template tables built from the seeds.
 * Quality draws and the template walk both take numbers from the shared globalRng(), so each test
 * reseeds it before calling the engine; without that, the tables and qualities would differ from
 * run to run. Template names carry a 1-based walk value. walkValueOf turns that back into the
 * 0-based value, which splits into a seed index (value / kVariants) and a variant (value %
 * kVariants).
 */
#include <gtest/gtest.h>

#include "GenerationEngine.h"

#include <numeric>
#include <set>

using namespace halvix;

namespace
{
// Variants per seed. The walk space of a mode is seed count times this, e.g. 190 × 1024 = 194560
// for major.
constexpr int kVariants = 1024;

// The walk value X of a template, read back from its name "Tandu MODE 00XXXX[ - mood]".
int walkValueOf (const String& name)
{
    // Skips past "Tandu ", then past the mode word, reads the six padded digits and subtracts one
    // because names count from 1. For example, "Tandu MINOR 000001 - Nostalgic Dark" gives
    // "000001", then 1, then 0.
    return name.fromFirstOccurrenceOf ("Tandu ", false, false).fromFirstOccurrenceOf (" ", false, false).substring (0, 6).getIntValue() - 1;
}

// Only complexity and tension are set; every other field keeps its default.
GenerationOptions optionsWith (int complexity, int tension)
{
    GenerationOptions options;
    options.complexity = complexity;
    options.tension = tension;
    return options;
}
} // namespace

TEST (TanduSeeds, ListsAndParsedExamples)
{
    // The raw lists hold tokens separated by spaces, and a mood may follow after "=".
    EXPECT_STREQ (tandu::kMajorProgressions.front(), "I I IM-5 IM-5 IV IV V Vsus2");
    EXPECT_STREQ (tandu::kMajorProgressions.back(), "vi vii V vi #IVdim V");
    EXPECT_STREQ (tandu::kMinorProgressions.front(), "IVM v iim i III IVM");
    EXPECT_STREQ (tandu::kMinorProgressions.back(), "vi viim V vi #IVdim V =Nostalgic Dark");

    const auto& major = tanduSeedsForMode ("major");
    const auto& minor = tanduSeedsForMode ("minor");
    ASSERT_EQ (major.size(), 190u);
    ASSERT_EQ (minor.size(), 203u);
    // The lookup matches only the exact lower-case "minor". "Minor" and "dorian" get the very same
    // major table object, which is why addresses are compared.
    EXPECT_EQ (&tanduSeedsForMode ("Minor"), &major);
    EXPECT_EQ (&tanduSeedsForMode ("dorian"), &major);

    // The token "IM-5" still parses to degree 1, and a line without "=" leaves the mood empty.
    EXPECT_EQ (major[0].degrees, (std::vector<int> { 1, 1, 1, 1, 4, 4, 5, 5 }));
    EXPECT_EQ (major[0].mood, "");
    EXPECT_EQ (major[1].degrees, major[0].degrees);
    EXPECT_EQ (major[1].mood, "Joyful Triumphant");
    // A leading "b" and a trailing "M" do not shift the degree: "bVIIM" is still 7.
    EXPECT_EQ (major[22].tokens, (StringArray { "I", "IV", "V", "bVIIM" }));
    EXPECT_EQ (major[22].degrees, (std::vector<int> { 1, 4, 5, 7 }));
    EXPECT_EQ (minor.back().degrees, (std::vector<int> { 6, 7, 5, 6, 4, 5 }));
    EXPECT_EQ (minor.back().tokens[4], "#IVdim");
    EXPECT_EQ (minor.back().mood, "Nostalgic Dark");

    // Every token of every seed is accepted.
    for (size_t i = 0; i < major.size(); ++i)
    {
        StringArray pieces;
        // Rebuilds the expected tokens by cutting the text at "=" and splitting on spaces, so mood
        // words never become tokens.
        pieces.addTokens (String (tandu::kMajorProgressions[i]).upToFirstOccurrenceOf ("=", false, false).trim(), " ", "");
        ASSERT_EQ (major[i].tokens, pieces) << i;
    }
}

// The first assertion checks the quality for every token with an explicit suffix in both modes.
// The second compares the generator's next output with a fresh std::mt19937 on the same seed,
// which proves the lookup drew no random number.
TEST (TanduQuality, TokenRules)
{
    struct Case
    {
        const char* token;
        const char* quality;
    };
    const Case cases[] = {
        { "viidim7", "dim7" },
        { "#IVdim", "dim" },
        { "IIIaug", "aug" },
        { "iim7b5", "m7b5" },
        { "Vdom7", "dom7" },
        { "Vdom9", "dom9" },
        { "Isus4add9", "sus4_add9" },
        { "Vsus49", "sus4_add9" },
        { "Isus2add9", "sus2_add9" },
        { "V7sus4", "7sus4" },
        { "Vsus4", "sus4" },
        { "Vsus2", "sus2" },
        { "Iadd9", "add9" },
        { "viadd9", "add9" },
        { "IVadd6", "add6" },
        { "Iadd13", "add6" },
        { "ii11", "add11" },
        { "I13", "add6" },
        { "I9", "9" },
        { "IM7", "min7" }, // lower-cased "im7" holds "m7"
        { "bIIM7", "min7" }, // the flat is a lower-case first character
        { "ii7", "min7" },
        { "IVmin7", "min7" },
        { "Imaj7", "maj7" },
        { "I7", "maj7" },
        { "IM-5", "triad" },
        { "V5", "triad" },
    };
    for (const auto& c : cases)
        for (const auto* mode : { "major", "minor" })
        {
            constexpr std::uint32_t seed = 5;
            globalRng().seed (seed);
            EXPECT_EQ (tanduQualityForToken (c.token, mode, "movement"), c.quality) << c.token << " in " << mode;
            std::mt19937 fresh { seed };
            EXPECT_EQ (globalRng()(), fresh()) << c.token << " drew from the generator";
        }
}

// Tokens with no quality suffix draw their quality. Upper-case "IIIM" gives "maj7" about 30 % of
// the time and otherwise a lift-palette entry. The minor-looking tokens fall back to "min7" and
// the empty token to "maj7", each also allowed a palette entry.
TEST (TanduQuality, TokensWithoutQualityDrawFromThePalette)
{
    globalRng().seed (11);
    const StringArray lift { "9", "maj7_add9", "sus4_add9", "add9", "sus2", "add6" };
    int upperFallback = 0;
    constexpr int draws = 4000;
    for (int i = 0; i < draws; ++i)
    {
        const auto upper = tanduQualityForToken ("IIIM", "major", "lift");
        if (upper == "maj7")
            ++upperFallback;
        else
            ASSERT_TRUE (lift.contains (upper)) << upper;

        for (const auto* token : { "bVIIm", "iim", "", "ivm6" })
        {
            const auto lower = tanduQualityForToken (token, "major", "lift");
            ASSERT_TRUE (lower == (String (token).isEmpty() ? "maj7" : "min7") || lift.contains (lower)) << token << ": " << lower;
        }
    }
    // 4000 draws keep the observed share within 0.03 of 0.3 for this seed.
    EXPECT_NEAR (upperFallback / double (draws), 0.3, 0.03);
}

TEST (TanduTemplates, SizeFollowsComplexityTensionAndMode)
{
    globalRng().seed (1);
    // Default options give 6016 templates in major and 7040 in minor. Higher complexity and
    // tension grow the table, and values far out of range are accepted.
    EXPECT_EQ (buildTanduTemplates ("major", {}).size(), 6016u);
    EXPECT_EQ (buildTanduTemplates ("minor", {}).size(), 7040u);
    EXPECT_EQ (buildTanduTemplates ("minor", optionsWith (100, 100)).size(), 9296u);
    EXPECT_EQ (buildTanduTemplates ("major", optionsWith (-40, -1)).size(), 3072u); // clamped to 0
    EXPECT_EQ (buildTanduTemplates ("major", optionsWith (1000, 250)).size(), 8272u);
}

TEST (TanduTemplates, EveryTemplateHasSixPlansOverFourFullBars)
{
    globalRng().seed (2);
    // Uses the largest minor setting so that as many walk values as possible are checked.
    const auto table = buildTanduTemplates ("minor", optionsWith (100, 100));
    ASSERT_EQ (table.size(), 9296u);
    const auto& seeds = tanduSeedsForMode ("minor");
    static const char* functions[] = { "foundation", "movement", "lift", "resolve" };

    std::set<int> walked;
    for (const auto& [name, plans] : table)
    {
        SCOPED_TRACE (name);
        const int x = walkValueOf (name);
        // A walk value seen twice would mean the walk revisited a template.
        ASSERT_TRUE (walked.insert (x).second) << "visited twice";
        const auto& seed = seeds[static_cast<size_t> (x / kVariants)];
        // Rebuilds the expected name as the mode in capitals, the 1-based walk value padded to six
        // digits, then " - mood" only when the seed has one.
        const auto expectedName = "Tandu MINOR " + String (x + 1).paddedLeft ('0', 6) + (seed.mood.isNotEmpty() ? " - " + seed.mood : String());
        ASSERT_EQ (name, expectedName);

        ASSERT_EQ (plans.size(), 6u);
        std::array<double, 4> beatsPerBar {};
        int previousBar = 1;
        for (const auto& p : plans)
        {
            // Bars never go back and stay in 1..4. The four bars must each sum to 4 beats, and
            // each bar carries the function named by its position.
            ASSERT_TRUE (p.bar >= previousBar && p.bar <= 4);
            previousBar = p.bar;
            beatsPerBar[static_cast<size_t> (p.bar - 1)] += p.durationBeats;
            ASSERT_EQ (p.function, functions[p.bar - 1]);
            ASSERT_TRUE (p.inversion >= 0 && p.inversion <= 7);
            // Every planned degree must come from the seed the name points to.
            ASSERT_NE (std::find (seed.degrees.begin(), seed.degrees.end(), p.degree), seed.degrees.end());
        }
        ASSERT_EQ (beatsPerBar, (std::array<double, 4> { 4, 4, 4, 4 }));
    }
}

// Replays the walk's first two draws. The start is uniform over the space. The stride is uniform
// over 1..space-1 and is then raised until it is coprime with the space, wrapping space-1 to 1. A
// coprime stride means start + i·stride mod space cannot repeat before the whole space is visited.
// For space 194560 = 2^11·5·19, a drawn 4 moves to 5 (shares 5) and then 6 (even), and settles on
// 7.
TEST (TanduTemplates, WalkStartsAnywhereWithACoprimeStride)
{
    const int space = 190 * kVariants;
    int adjustedStrides = 0;

    for (std::uint32_t seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE (seed);
        globalRng().seed (seed);
        const auto table = buildTanduTemplates ("major", {});

        // The walk's first two draws, replayed.
        globalRng().seed (seed);
        const int start = uniformInt (0, space - 1);
        const int drawn = uniformInt (1, space - 1);
        int stride = drawn;
        while (std::gcd (stride, space) > 1)
            stride = stride == space - 1 ? 1 : stride + 1;
        adjustedStrides += stride != drawn ? 1 : 0;

        ASSERT_EQ (table.size(), 6016u);
        for (size_t i = 0; i < table.size(); ++i)
            ASSERT_EQ (walkValueOf (table[i].first), static_cast<int> ((start + static_cast<std::int64_t> (stride) * static_cast<std::int64_t> (i)) % space)) << i;
    }
    // At least one of the eight seeds must have hit the gcd adjustment; otherwise that branch goes
    // untested.
    EXPECT_GT (adjustedStrides, 0) << "no drawn stride needed adjusting; pick other seeds";
}

TEST (TanduTemplates, FirstChordAvoidsTheTonicUnlessTheVariantAllowsIt)
{
    for (const auto* mode : { "major", "minor" })
    {
        SCOPED_TRACE (mode);
        // Minor moves the first chord two seed places and lets the tonic open on every third (seed
        // + variant) sum; major moves it one place and allows every fourth.
        const bool minor = String (mode) == "minor";
        const size_t offset = minor ? 2 : 1;
        const int period = minor ? 3 : 4;

        globalRng().seed (4);
        const auto table = buildTanduTemplates (mode, optionsWith (100, 100));
        const auto& seeds = tanduSeedsForMode (mode);

        int tonicOpeningsAllowed = 0;
        for (const auto& [name, plans] : table)
        {
            const int x = walkValueOf (name);
            const int q = x / kVariants;
            const int v = x % kVariants;
            const auto& d = seeds[static_cast<size_t> (q)].degrees;

            // In these allowed variants an opening tonic is counted, not forbidden.
            if ((q + v) % period == 0)
            {
                tonicOpeningsAllowed += plans[0].degree == 1 ? 1 : 0;
                continue;
            }

            // A moved first chord is only still the tonic when the seed has 1 again `offset` places later.
            if (plans[0].degree == 1)
            {
                bool possible = false;
                for (size_t p = 0; p < d.size(); ++p)
                    possible = possible || (d[p] == 1 && d[(p + offset) % d.size()] == 1);
                ASSERT_TRUE (possible) << name;
            }
        }
        // The allowed case must actually occur at least once for this seed.
        EXPECT_GT (tonicOpeningsAllowed, 0);
    }
}

TEST (TanduTemplates, SameSeedSameTable)
{
    // The same seed must rebuild an identical table: the same names in the same order, and the
    // same quality and inversion for each of the six plans.
    globalRng().seed (77);
    const auto a = buildTanduTemplates ("major", {});
    globalRng().seed (77);
    const auto b = buildTanduTemplates ("major", {});
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ (a[i].first, b[i].first);
        for (size_t k = 0; k < 6; ++k)
        {
            ASSERT_EQ (a[i].second[k].quality, b[i].second[k].quality);
            ASSERT_EQ (a[i].second[k].inversion, b[i].second[k].inversion);
        }
    }
}
