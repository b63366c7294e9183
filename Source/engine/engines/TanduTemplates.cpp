#include "engines/TanduTemplates.h"

#include "engines/BarFunctions.h"
#include "engines/Palettes.h"
#include "model/Random.h"
#include "model/SmallDivisor.h"

#include <cstdint>
#include <numeric>
#include <string>

namespace halvix
{

namespace
{
    // Templates walked per run: more for complex and tense settings, and a longer walk in minor.
    constexpr int kWalkBase = 3072;
    constexpr int kWalkPerComplexity = 40;
    constexpr int kWalkPerTension = 12;
    constexpr int kWalkMinorExtra = 1024;

    // Shapes 6-11 repeat 0-5, so a uniform draw of 0-11 picks each shape equally.
    constexpr std::array<BarShape, 6> kTanduBarShapes { {
        { 2, 1, 2, 1 },
        { 1, 2, 1, 2 },
        { 2, 2, 1, 1 },
        { 1, 1, 2, 2 },
        { 1, 2, 2, 1 },
        { 2, 1, 1, 2 },
    } };

    bool startsWithAsciiLower (const String& token)
    {
        const auto first = token[0];
        return first >= 'a' && first <= 'z';
    }
    // What a token says about its quality: either a fixed word, or nothing, in which
    // case the quality is drawn from the palette with a fallback. The draws stay in
    // the order of the chords because they happen only in resolve().
    struct TokenQuality
    {
        int fixed = -1; // ids of the known words
        int fallback = -1;

        template <typename Generator>
        int resolve (Generator& rng, const PaletteQualities& palette, Role role) const
        {
            if (fixed >= 0)
                return fixed;
            if (uniformReal (rng) < 0.7)
                return palette.pick (rng, role);
            return fallback;
        }
    };

    TokenQuality classifyTanduToken (const String& token)
    {
        const auto t = token.toLowerCase();
        const bool lowerNumeral = startsWithAsciiLower (token) || t.contains ("min");

        auto fixed = [] (const char* quality)
        { return TokenQuality { QualityCatalogue::knownIdOf (quality), -1 }; };

        if (t.contains ("dim7"))
            return fixed ("dim7");
        if (t.contains ("dim"))
            return fixed ("dim");
        if (t.contains ("aug"))
            return fixed ("aug");
        if (t.contains ("m7b5"))
            return fixed ("m7b5");
        if (t.contains ("dom7"))
            return fixed ("dom7");
        if (t.contains ("dom9"))
            return fixed ("dom9");
        if (t.contains ("sus4") && t.containsChar ('9'))
            return fixed ("sus4_add9");
        if (t.contains ("sus2") && t.containsChar ('9'))
            return fixed ("sus2_add9");
        if (t.contains ("7sus4"))
            return fixed ("7sus4");
        if (t.contains ("sus4"))
            return fixed ("sus4");
        if (t.contains ("sus2"))
            return fixed ("sus2");
        if (t.contains ("add9"))
            return fixed ("add9");
        if (t.contains ("add6") || t.contains ("add13"))
            return fixed ("add6");
        if (t.contains ("11"))
            return fixed ("add11");
        if (t.contains ("13"))
            return fixed ("add6");
        if (t.containsChar ('9'))
            return fixed ("9");
        if (t.containsChar ('7'))
            return fixed ((lowerNumeral || t.contains ("m7")) ? "min7" : "maj7");
        if (t.containsChar ('5'))
            return fixed ("triad");

        return { -1, QualityCatalogue::knownIdOf (lowerNumeral ? "min7" : "maj7") };
    }

    // What every run reads from a seed: its tokens' qualities and its name suffix.
    // Neither involves a draw, so both are made once per process.
    struct SeedTexts
    {
        std::vector<TokenQuality> qualities; // one per degree
        std::string nameSuffix; // " - " and the mood, or empty
    };

    struct TanduSeedTexts
    {
        std::vector<SeedTexts> major, minor;
    };

    std::vector<SeedTexts> makeSeedTexts (const std::vector<BriskoSeedProgression>& seeds)
    {
        std::vector<SeedTexts> texts;
        texts.reserve (seeds.size());
        for (const auto& seed : seeds)
        {
            SeedTexts t;
            for (int i = 0; i < static_cast<int> (seed.degrees.size()); ++i)
                t.qualities.push_back (classifyTanduToken (i < seed.tokens.size() ? seed.tokens[i] : String()));
            if (seed.mood.isNotEmpty())
                t.nameSuffix = (" - " + seed.mood).toStdString();
            texts.push_back (std::move (t));
        }
        return texts;
    }

    const TanduSeedTexts& tanduSeedTexts()
    {
        static const TanduSeedTexts texts { makeSeedTexts (tanduSeedsForMode ("major")), makeSeedTexts (tanduSeedsForMode ("minor")) };
        return texts;
    }

    /** "Tandu MINOR 004213 - Nostalgic Dark": the prefix, the walk value + 1 in six or more
        digits, and the seed's suffix. */
    String tanduTemplateName (const std::string& prefix, int walkValue, const std::string& suffix)
    {
        char digits[12];
        auto* end = digits + sizeof (digits);
        auto* first = end;
        for (int n = walkValue + 1; n > 0 || end - first < 6; n /= 10)
            *--first = static_cast<char> ('0' + n % 10);

        std::string name;
        name.reserve (prefix.size() + static_cast<size_t> (end - first) + suffix.size());
        name.append (prefix).append (first, static_cast<size_t> (end - first)).append (suffix);
        return String::fromUTF8 (name.data(), static_cast<int> (name.size()));
    }
} // namespace

const std::vector<BriskoSeedProgression>& tanduSeedsForMode (const String& mode)
{
    struct Lists
    {
        std::vector<BriskoSeedProgression> major = parseSeedList (tandu::kMajorProgressions.data(), tandu::kMajorProgressions.size());
        std::vector<BriskoSeedProgression> minor = parseSeedList (tandu::kMinorProgressions.data(), tandu::kMinorProgressions.size());
    };
    static const Lists lists;
    return mode == "minor" ? lists.minor : lists.major;
}

String tanduQualityForToken (const String& token, const String& mode, const String& function)
{
    const QualityCatalogue known;
    const auto quality = withEngineRng ([&] (auto& rng)
                                        { return classifyTanduToken (token).resolve (rng, paletteQualities (mode == "minor"), roleOf (function)); });
    return known[quality].word;
}

void buildTanduCompactTable (const String& mode, const GenerationOptions& options, CompactTable& table)
{
    table = {};

    const auto& seeds = tanduSeedsForMode (mode);
    if (seeds.empty())
        return;

    const bool minor = mode == "minor";
    const int spaceSize = static_cast<int> (seeds.size()) * tandu::kVariantsPerSeed;
    const int cx = juce::jlimit (0, 100, options.complexity);
    const int tx = juce::jlimit (0, 100, options.tension);
    const int size = std::min (spaceSize, kWalkBase + kWalkPerComplexity * cx + kWalkPerTension * tx + (minor ? kWalkMinorExtra : 0));

    // Some hundred thousand draws: from the borrowed copy of the shared generator.
    const BorrowedDraws draws;
    auto& rng = draws.rng();
    const auto& palette = paletteQualities (minor);

    // A stride coprime with the space makes the walk visit distinct seed/variant pairs.
    const int start = uniformInt (rng, 0, spaceSize - 1);
    int stride = uniformInt (rng, 1, spaceSize - 1);
    while (std::gcd (stride, spaceSize) > 1)
        stride = stride >= spaceSize - 1 ? 1 : stride + 1;

    const auto& seedTexts = minor ? tanduSeedTexts().minor : tanduSeedTexts().major;

    std::vector<int> walkValues;
    walkValues.reserve (static_cast<size_t> (size));
    table.plans.reserve (static_cast<size_t> (size) * 6);
    table.firstPlan.reserve (static_cast<size_t> (size) + 1);

    auto x = static_cast<std::int64_t> (start);

    // x + stride stays below twice the space, so one subtraction wraps it.
    for (int i = 0; i < size; ++i, x = x + stride >= spaceSize ? x + stride - spaceSize : x + stride)
    {
        const int walkValue = static_cast<int> (x);
        const int q = walkValue / tandu::kVariantsPerSeed;
        const int v = walkValue % tandu::kVariantsPerSeed;
        const auto& seed = seeds[static_cast<size_t> (q)];
        const int m = static_cast<int> (seed.degrees.size());

        if (m <= 3)
            continue;

        const int shapeIndex = uniformInt (rng, 0, 11);
        const int rot = uniformInt (rng, 0, m - 1);
        const int hop = uniformInt (rng, 1, m - 1);
        const int barStep = uniformInt (rng, 1, 4);
        const int inner = (v % 3) + 1;
        const auto& shape = kTanduBarShapes[static_cast<size_t> (shapeIndex % 6)];

        const auto& qualities = seedTexts[static_cast<size_t> (q)].qualities;
        const SmallDivisor length (static_cast<std::uint32_t> (m));
        auto positionOf = [&length] (int value)
        { return static_cast<size_t> (length.remainder (static_cast<std::uint32_t> (value))); };
        int k = 0;

        for (int b = 1; b <= 4; ++b)
        {
            const int chordsInBar = shape[static_cast<size_t> (b - 1)];
            const auto role = static_cast<Role> (b - 1); // the bars' functions, in order

            for (int j = 0; j < chordsInBar; ++j, ++k)
            {
                const auto p = positionOf (rot + barStep * b + inner * j + hop * k);
                int degree = seed.degrees[p];

                // Keep most progressions from opening on the tonic.
                if (k == 0 && degree == 1)
                {
                    if (! minor && (q + v) % 4 != 0)
                        degree = seed.degrees[positionOf (static_cast<int> (p) + 1)];
                    else if (minor && (q + v) % 3 != 0)
                        degree = seed.degrees[positionOf (static_cast<int> (p) + 2)];
                }

                // The quality's draws come before the inversion's.
                const int quality = qualities[p].resolve (rng, palette, role);
                const auto inversion = static_cast<int> (rng() % 8u);

                // Field by field into the table: a plan put together first and then copied
                // in is read back whole before its parts have reached memory, a stall of
                // some fifteen cycles per chord.
                auto& plan = table.plans.emplace_back();
                plan.degree = degree;
                plan.inversion = inversion;
                plan.durationBeats = chordsInBar == 1 ? 4.0 : 2.0;
                plan.bar = b;
                plan.quality = quality;
                plan.role = role;
            }
        }

        table.closeTemplate();
        walkValues.push_back (walkValue);
    }

    table.nameOf = [prefix = ("Tandu " + mode.toUpperCase() + " ").toStdString(), walkValues = std::move (walkValues), &seedTexts] (int i)
    {
        const int walkValue = walkValues[static_cast<size_t> (i)];
        return tanduTemplateName (prefix, walkValue, seedTexts[static_cast<size_t> (walkValue / tandu::kVariantsPerSeed)].nameSuffix);
    };
}

TemplateTable buildTanduTemplates (const String& mode, const GenerationOptions& options)
{
    CompactTable compact;
    buildTanduCompactTable (mode, options, compact);

    TemplateTable table;
    table.reserve (static_cast<size_t> (compact.size()));
    for (int i = 0; i < compact.size(); ++i)
        table.emplace_back (compact.nameOf (i), chordPlansOf (compact, i));
    return table;
}

} // namespace halvix
