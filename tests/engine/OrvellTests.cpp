/*
 * Checks the Orvell chord vocabulary and its precomputed template tables through the engine's
 * public functions. The palette tests pin which quality list each mode and role selects, how
 * unknown mode or role text falls back, and that random picks spread evenly over a palette. The
 * template tests pin the table sizes, the zero-padded naming scheme, the exact first and last
 * major entries, and the structural rules every template must keep. Two local helpers compare
 * chord plans field by field, so a failure reports which chord of a template differs.
 */
#include <gtest/gtest.h>

#include "GenerationEngine.h"

#include <map>

using namespace halvix;

namespace
{
// One expected chord in compact form; the role name is not stored because expectSteps derives it
// from the bar.
struct Step
{
    int degree;
    const char* quality;
    double beats;
    int bar;
    int inversion;
};

// Asserts that plans match steps chord by chord; the size check is a fatal ASSERT, so the loop
// never indexes past the shorter vector.
void expectSteps (const std::vector<ChordPlan>& plans, const std::vector<Step>& steps)
{
    ASSERT_EQ (plans.size(), steps.size());
    // The bar picks the role: bar 1 is foundation through bar 4 resolve, so every step's bar must
    // lie in 1..4 or the index leaves this array.
    static const char* functions[] = { "foundation", "movement", "lift", "resolve" };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE ("chord " + std::to_string (i));
        EXPECT_EQ (plans[i].degree, steps[i].degree);
        EXPECT_EQ (plans[i].quality, steps[i].quality);
        // Exact double comparison holds because the beat counts used here are small whole numbers,
        // which doubles represent exactly.
        EXPECT_EQ (plans[i].durationBeats, steps[i].beats);
        EXPECT_EQ (plans[i].bar, steps[i].bar);
        EXPECT_EQ (plans[i].function, functions[steps[i].bar - 1]);
        EXPECT_EQ (plans[i].inversion, steps[i].inversion);
    }
}

// Field-by-field equality of two plan lists, role included; returns false on differing lengths or
// at the first differing chord.
bool samePlans (const std::vector<ChordPlan>& a, const std::vector<ChordPlan>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].degree != b[i].degree || a[i].quality != b[i].quality || a[i].durationBeats != b[i].durationBeats
            || a[i].bar != b[i].bar || a[i].function != b[i].function || a[i].inversion != b[i].inversion)
            return false;
    return true;
}
} // namespace

TEST (Palettes, PickFromPaletteChoosesTheEntryAndCoversItEvenly)
{
    // A fixed seed makes the draws repeatable, so the evenness bounds below cannot fail
    // intermittently.
    globalRng().seed (7);

    const StringArray majorFoundation { "maj7_add9", "maj7", "add9", "sus2", "sus4_add9", "add6" };
    const StringArray minorLift { "min7_add9", "9", "sus4_add9", "add9", "add6" };

    std::map<String, int> counts;
    // With 6000 draws over six entries each is expected 1000 times; the tolerance is 15% of that,
    // 150, so every count must fall within 850..1150.
    constexpr int draws = 6000;
    for (int i = 0; i < draws; ++i)
    {
        // Only exactly "minor" picks the minor palette; an unknown role falls back to "foundation".
        const auto q = pickFromPalette ("Minor", "bridge");
        ASSERT_TRUE (majorFoundation.contains (q)) << q;
        ++counts[q];
        ASSERT_TRUE (minorLift.contains (pickFromPalette ("minor", "lift")));
    }

    // All six entries must appear; with the contains check above, the picks cover the palette
    // exactly.
    ASSERT_EQ (counts.size(), 6u);
    for (const auto& [quality, n] : counts)
        EXPECT_NEAR (n, draws / 6, draws / 6 * 0.15) << quality;
}

TEST (Palettes, OrvellPoolsByModeAndRole)
{
    // StringArray equality compares element by element, so these pin both the contents and the
    // order of each pool.
    EXPECT_EQ (orvellPaletteFor ("major", "foundation"), (StringArray { "maj7_add9", "add9", "maj7", "sus2", "sus4_add9" }));
    EXPECT_EQ (orvellPaletteFor ("minor", "movement"), (StringArray { "maj7", "min7_add9", "sus2_add9", "add9", "9" }));
    EXPECT_EQ (orvellPaletteFor ("minor", "lift"), (StringArray { "maj7_add9", "9", "sus4_add9", "add9", "sus2" }));
    EXPECT_EQ (orvellPaletteFor ("minor", "resolve"), (StringArray { "min7_add9", "sus4_add9", "add9", "min7", "sus2" }));
    // Any other role is "resolve"; any other mode text is major.
    EXPECT_EQ (&orvellPaletteFor ("major", "bridge"), &orvellPaletteFor ("major", "resolve"));
    EXPECT_EQ (&orvellPaletteFor ("Minor", "lift"), &orvellPaletteFor ("major", "lift"));
}

TEST (OrvellTemplates, TableSizesAndNames)
{
    const auto& major = orvellMajorTemplates();
    const auto& minor = orvellMinorTemplates();
    // The major table holds 1472 templates and the minor one 615.
    ASSERT_EQ (major.size(), 1472u);
    ASSERT_EQ (minor.size(), 615u);

    for (size_t i = 0; i < major.size(); ++i)
        ASSERT_EQ (major[i].first, "Orvell Major " + String (static_cast<int> (i) + 1).paddedLeft ('0', 4));
    for (size_t i = 0; i < minor.size(); ++i)
        ASSERT_EQ (minor[i].first, "Orvell Minor " + String (static_cast<int> (i) + 1).paddedLeft ('0', 4));

    EXPECT_EQ (buildOrvellTemplatesForMode ("Minor").size(), 1472u); // only exactly "minor" is minor
}

TEST (OrvellTemplates, FirstAndLastMajorTemplates)
{
    const auto& major = orvellMajorTemplates();
    // Six chords over four bars: bars 1 and 3 hold two 2-beat chords each, bars 2 and 4 a single
    // 4-beat chord.
    expectSteps (major.front().second,
                 { { 1, "sus4_add9", 2, 1, 0 },
                   { 1, "sus2", 2, 1, 2 },
                   { 2, "sus2_add9", 4, 2, 1 },
                   { 3, "add9", 2, 3, 2 },
                   { 5, "add9", 2, 3, 1 },
                   { 1, "sus4_add9", 4, 4, 1 } });

    EXPECT_EQ (major.back().first, "Orvell Major 1472");
    // Here bars 1 and 2 each hold two 2-beat chords, and bars 3 and 4 one 4-beat chord each.
    expectSteps (major.back().second,
                 { { 4, "maj7_add9", 2, 1, 0 },
                   { 2, "sus2", 2, 1, 1 },
                   { 5, "maj7", 2, 2, 1 },
                   { 2, "maj7", 2, 2, 1 },
                   { 6, "maj7_add9", 4, 3, 1 },
                   { 1, "sus2", 4, 4, 3 } });
}

TEST (OrvellTemplates, EveryTemplateKeepsTheRules)
{
    for (const auto* mode : { "major", "minor" })
    {
        SCOPED_TRACE (mode);
        // Table and per-position degree slots are chosen by exact mode text, the same rule the
        // palette and table tests pin.
        const auto& table = String (mode) == "minor" ? orvellMinorTemplates() : orvellMajorTemplates();
        const auto& slots = String (mode) == "minor" ? minorDegreeSlots() : majorDegreeSlots();

        for (const auto& [name, plans] : table)
        {
            SCOPED_TRACE (name);
            // Every template has exactly six chords, so slots can be indexed by chord position
            // 0..5.
            ASSERT_EQ (plans.size(), 6u);

            std::array<double, 4> beatsPerBar {};
            int previousBar = 1;
            for (size_t k = 0; k < plans.size(); ++k)
            {
                const auto& p = plans[k];
                // Bars never go backwards; previousBar starts at 1, so the first chord may sit in
                // bar 1 or later.
                ASSERT_GE (p.bar, previousBar);
                ASSERT_TRUE (p.bar >= 1 && p.bar <= 4);
                previousBar = p.bar;
                // The index is bar - 1, within 0..3 because the line above already stopped on any
                // bar outside 1..4.
                beatsPerBar[static_cast<size_t> (p.bar - 1)] += p.durationBeats;
                // Each quality must come from the palette for its own role in this mode.
                ASSERT_TRUE (orvellPaletteFor (mode, p.function).contains (p.quality));
                const auto& slot = slots[k];
                // The degree at position k must be one of the degrees allowed for that position.
                ASSERT_NE (std::find (slot.begin(), slot.end(), p.degree), slot.end());
                ASSERT_TRUE (p.inversion >= 0 && p.inversion <= 3);
            }
            // Each of the four bars must hold exactly four beats, so no bar is left short or
            // overfull.
            for (auto beats : beatsPerBar)
                ASSERT_EQ (beats, 4.0);

            // No degree three times in a row; degrees 1, 1, 1 at any three consecutive positions
            // fail.
            for (size_t k = 2; k < plans.size(); ++k)
                ASSERT_FALSE (plans[k].degree == plans[k - 1].degree && plans[k].degree == plans[k - 2].degree);
            // Chords 4 and 5 may not repeat the degrees of chords 1 and 2 as a pair; for example
            // 1, 5, x, 1, 5 fails.
            ASSERT_FALSE (plans[3].degree == plans[0].degree && plans[4].degree == plans[1].degree);

            if (String (mode) == "minor")
            {
                // Minor templates must end on degree 1.
                ASSERT_EQ (plans.back().degree, 1);
            }
        }
    }
}

TEST (OrvellTemplates, BuildingAgainGivesTheSameTable)
{
    // A fresh build must reproduce the cached table in names, order and plans, so building is
    // deterministic and the cache holds what a build makes.
    const auto again = buildOrvellTemplatesForMode ("minor");
    const auto& cached = orvellMinorTemplates();
    ASSERT_EQ (again.size(), cached.size());
    for (size_t i = 0; i < again.size(); ++i)
    {
        ASSERT_EQ (again[i].first, cached[i].first);
        ASSERT_TRUE (samePlans (again[i].second, cached[i].second)) << again[i].first;
    }
}
