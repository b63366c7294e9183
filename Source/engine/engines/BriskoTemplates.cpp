/*
 * Turns seed progression texts into lists of degrees and tokens, then expands each seed into 64
 * four-bar, six-chord templates. Each template comes from an arithmetic walk over the seed's
 * degrees that picks the bar shape, start, step and inversion. Chord quality comes from the
 * token's text, but plain triad tokens may draw from the shared random generator. Each mode's
 * table is built once and cached, so its random picks are fixed by the generator state at that
 * first call.
 */
#include "engines/BriskoTemplates.h"

#include "engines/BarFunctions.h"
#include "engines/Palettes.h"
#include "model/ChordVocabulary.h"
#include "model/Random.h"

namespace halvix
{

namespace
{
    // Each shape totals six chords. Entries 6 and 7 repeat entries 0 and 1, so those two shapes
    // are chosen more often by the (seedIndex + u) % 8 lookup.
    constexpr std::array<BarShape, 8> kBriskoBarShapes { {
        { 1, 2, 2, 1 },
        { 2, 1, 2, 1 },
        { 1, 2, 1, 2 },
        { 2, 1, 1, 2 },
        { 1, 1, 2, 2 },
        { 2, 2, 1, 1 },
        { 1, 2, 2, 1 },
        { 2, 1, 2, 1 },
    } };

    // Picked by (5 * y + 3 * b + templateNumber) % 6 for each chord.
    constexpr std::array<int, 6> kBriskoInversions { 1, 2, 1, 0, 3, 1 };

    constexpr int kVariantsPerSeed = 64;

    // Plain ASCII range test, independent of locale.
    bool isAsciiLower (juce::juce_wchar c)
    {
        return c >= 'a' && c <= 'z';
    }

} // namespace

// Text after the first '=' becomes the mood. Pieces with no Roman numeral, or whose degree falls
// outside 1 to 7, are dropped, so tokens[i] and degrees[i] always describe the same chord.
BriskoSeedProgression parseBriskoSeed (const String& text)
{
    BriskoSeedProgression seed;

    const auto trimmed = text.trim();
    auto body = trimmed;
    const auto equals = trimmed.indexOfChar ('=');
    if (equals >= 0)
    {
        seed.mood = trimmed.substring (equals + 1).trim();
        body = trimmed.substring (0, equals).trim();
    }

    StringArray pieces;
    // Splitting on single spaces yields empty pieces for repeated spaces; the trim check skips
    // them.
    pieces.addTokens (body, " ", "");

    for (const auto& piece : pieces)
    {
        if (piece.trim().isEmpty())
            continue;

        const auto numeral = romanPart (piece);
        if (numeral.isEmpty())
            continue;

        const auto degree = degreeFromNumeral (numeral);
        if (degree < 1 || degree > 7)
            continue;

        seed.tokens.add (piece);
        seed.degrees.push_back (degree);
    }

    return seed;
}

// Seeds with three degrees or fewer cannot be walked into six-chord templates.
std::vector<BriskoSeedProgression> parseSeedList (const char* const* texts, size_t count)
{
    std::vector<BriskoSeedProgression> seeds;
    seeds.reserve (count);
    for (size_t i = 0; i < count; ++i)
    {
        auto seed = parseBriskoSeed (texts[i]);
        // The template walk uses q - 1 as a modulus, so a seed needs at least two degrees; this
        // keeps only seeds with four or more.
        if (seed.degrees.size() > 3)
            seeds.push_back (std::move (seed));
    }
    return seeds;
}

const std::vector<BriskoSeedProgression>& briskoSeedsForMode (const String& mode)
{
    // Both modes' lists are parsed together on the first call and reused after it.
    struct Lists
    {
        std::vector<BriskoSeedProgression> major = parseSeedList (brisko::kMajorProgressions.data(), brisko::kMajorProgressions.size());
        std::vector<BriskoSeedProgression> minor = parseSeedList (brisko::kMinorProgressions.data(), brisko::kMinorProgressions.size());
    };
    static const Lists lists;
    // Any mode string other than "minor" gets the major list.
    return mode == "minor" ? lists.minor : lists.major;
}

// A lowercase numeral means minor. A token with "maj", "dom" or no 'm' counts as minor only in
// minor mode when it has a '7' and no "maj", so "V7" is minor there. Other tokens containing 'm'
// count as minor.
bool briskoTokenIsMinor (const String& token, const String& mode)
{
    const auto t = token.toLowerCase();
    const auto numeral = romanPart (token);

    if (numeral.isNotEmpty() && isAsciiLower (numeral[0]))
        return true;

    if (t.contains ("maj") || t.contains ("dom") || ! t.containsChar ('m'))
        return mode == "minor" && t.containsChar ('7') && ! t.contains ("maj");

    return true;
}

// Order matters: "dim7" is tested before "dim", combined sus/add9 forms before plain sus, and add9
// or "69" before the bare '9'. For example, "IVadd9" in major mode gives "maj7_add9".
String briskoQualityForToken (const String& token, const String& mode, const String& function)
{
    const auto t = token.toLowerCase();

    if (t.contains ("dim7"))
        return "dim7";
    if (t.contains ("dim"))
        return "dim";
    if (t.contains ("aug"))
        return "aug";
    if (t.contains ("m7b5"))
        return "m7b5";
    if (t.contains ("dom7"))
        return "dom7";
    if (t.contains ("dom9"))
        return "9";
    if (t.contains ("sus4") && t.contains ("add9"))
        return "sus4_add9";
    if (t.contains ("sus2") && t.contains ("add9"))
        return "sus2_add9";
    if (t.contains ("sus4")) // also covers "7sus4"
        return "sus4";
    if (t.contains ("sus2"))
        return "sus2";
    if (t.contains ("add9") || t.contains ("69"))
        return briskoTokenIsMinor (token, mode) ? "min7_add9" : "maj7_add9";
    if (t.contains ("add6") || t.contains ("add13"))
        return "add6";
    if (t.contains ("11"))
        return "add11";
    if (t.contains ("13"))
        return "add6";
    if (t.containsChar ('9'))
        return "9";

    // A token with no '7' and no "dom" takes a palette quality for its bar function 70% of the
    // time; otherwise it falls through to min7 or maj7.
    if (! t.containsChar ('7') && ! t.contains ("dom") && randomBool (0.7))
        return pickFromPalette (mode, function);

    return briskoTokenIsMinor (token, mode) ? "min7" : "maj7";
}

TemplateTable buildBriskoTemplatesForMode (const String& mode)
{
    const auto& seeds = briskoSeedsForMode (mode);
    // Names read like "Brisko MAJOR 00001 - Mood"; the suffix is left off when the seed has no
    // mood.
    const auto namePrefix = "Brisko " + mode.toUpperCase() + " ";

    TemplateTable table;
    table.reserve (seeds.size() * kVariantsPerSeed);

    int templateNumber = 0;

    for (size_t i = 0; i < seeds.size(); ++i)
    {
        const auto& seed = seeds[i];
        const int q = static_cast<int> (seed.degrees.size());
        const int seedIndex = static_cast<int> (i);
        const auto nameSuffix = seed.mood.isNotEmpty() ? " - " + seed.mood : String();

        for (int u = 0; u < kVariantsPerSeed; ++u)
        {
            // With seedIndex 0, u 0 and q 4: shape {1,2,2,1}, start 0, step 1, and p over the six
            // chords is 1, 3, 2, 2, 2, 1.
            const auto& shape = kBriskoBarShapes[static_cast<size_t> ((seedIndex + u) % 8)];
            const int start = (13 * seedIndex + 7 * u) % q;
            // Step lies in 1 to q - 1.
            const int step = ((seedIndex + 2 * u) % (q - 1)) + 1;

            std::vector<ChordPlan> plans;
            plans.reserve (6);
            int y = 0;

            for (int b = 1; b <= 4; ++b)
            {
                const int chordsInBar = shape[static_cast<size_t> (b - 1)];
                const String function = kBarFunctions[static_cast<size_t> (b - 1)];

                for (int c = 0; c < chordsInBar; ++c, ++y)
                {
                    const auto p = static_cast<size_t> ((start + y * step + b * (c + 1)) % q);

                    ChordPlan plan;
                    plan.degree = seed.degrees[p];
                    plan.quality = briskoQualityForToken (seed.tokens[static_cast<int> (p)], mode, function);
                    // One chord fills a 4-beat bar and two chords split it 2 + 2, so every bar
                    // totals four beats.
                    plan.durationBeats = chordsInBar == 1 ? 4.0 : 2.0;
                    plan.bar = b;
                    plan.function = function;
                    plan.inversion = kBriskoInversions[static_cast<size_t> ((5 * y + 3 * b + templateNumber) % 6)];
                    plans.push_back (std::move (plan));
                }
            }

            // templateNumber runs across all seeds, so numbers never restart per seed.
            table.emplace_back (namePrefix + String (templateNumber + 1).paddedLeft ('0', 5) + nameSuffix, std::move (plans));
            ++templateNumber;
        }
    }

    return table;
}

const TemplateTable& briskoMajorTemplates()
{
    // The table is cached on first use; its random quality picks depend on the generator state at
    // that moment.
    static const TemplateTable table = buildBriskoTemplatesForMode ("major");
    return table;
}

const TemplateTable& briskoMinorTemplates()
{
    static const TemplateTable table = buildBriskoTemplatesForMode ("minor");
    return table;
}

} // namespace halvix
