#include "generation/TemplateGeneration.h"

#include "generation/CompactTable.h"
#include "generation/EngineRegistry.h"
#include "model/ChordVocabulary.h"
#include "model/Keys.h"
#include "model/Random.h"
#include "rendering/ChordRendering.h"
#include "rendering/MidiWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

namespace halvix
{

namespace
{
    constexpr int kNoDegree = std::numeric_limits<int>::min();
    constexpr int kNoName = -1;

    // An engine id that names no engine draws from the smaller pool.
    constexpr int kDefaultLotteryPool = 320;

    int lotteryPoolLimit (const String& engineId)
    {
        const auto* engine = findEngine (engineId);
        return engine != nullptr ? engine->lotteryPoolLimit : kDefaultLotteryPool;
    }

    // Lottery weights. Every candidate keeps a small chance above the pool's floor; the first
    // pick leans away from opening on the tonic and towards IV and vi, more so in minor; later
    // picks avoid opening on a degree or chord already chosen.
    constexpr double kFloorMargin = 0.08;
    constexpr double kMinimumWeight = 0.02;
    constexpr double kTonicOpeningMinor = 0.88, kTonicOpeningMajor = 0.92;
    constexpr double kSubdominantOpeningMinor = 1.06, kSubdominantOpeningMajor = 1.04;
    constexpr double kSubmediantOpeningMinor = 1.12, kSubmediantOpeningMajor = 1.08;
    constexpr double kRepeatedDegreeFactor = 0.34;
    constexpr double kRepeatedChordFactor = 0.26;

    double weightOf (double score, double floorScore, bool minorKey, int firstDegree, bool degreeChosen, bool nameChosen, bool anyChosen)
    {
        double w = std::max (score - floorScore + kFloorMargin, kMinimumWeight);

        if (! anyChosen)
        {
            if (firstDegree == 1)
                w *= minorKey ? kTonicOpeningMinor : kTonicOpeningMajor;
            else if (firstDegree == 4)
                w *= minorKey ? kSubdominantOpeningMinor : kSubdominantOpeningMajor;
            else if (firstDegree == 6)
                w *= minorKey ? kSubmediantOpeningMinor : kSubmediantOpeningMajor;
        }

        if (degreeChosen)
            w *= kRepeatedDegreeFactor;

        if (nameChosen)
            w *= kRepeatedChordFactor;

        return w;
    }

    /** The score of a template from what it is made of: the top note of each chord that has
        notes, each chord's bar, and per plan its colour, inversion and, for the last, degree.
        Shared by the public score and the run, so that both add the same numbers in the
        same order. */
    template <typename TopOf, typename BarOf, typename PlanAt>
    double scoreOf (int chords, TopOf topOf, BarOf barOf, int planCount, PlanAt planAt)
    {
        if (chords == 0)
            return 0.0;

        double leapSum = 0.0;
        int leaps = 0;
        double barSum[2] = {};
        int barCount[2] = {};

        int previousTop = 0;
        bool previousSounds = false;
        for (int k = 0; k < chords; ++k)
        {
            int top = 0;
            const bool sounds = topOf (k, top);
            if (sounds && previousSounds)
            {
                leapSum += std::abs (top - previousTop);
                ++leaps;
            }
            previousTop = top;
            previousSounds = sounds;

            if (sounds)
            {
                const int bar = barOf (k);
                if (bar == 1 || bar == 3)
                {
                    barSum[bar / 2] += top;
                    ++barCount[bar / 2];
                }
            }
        }
        const double averageLeap = leaps > 0 ? leapSum / leaps : 0.0;

        double colour = 0.0;
        double inversions = 0.0;
        for (int k = 0; k < planCount; ++k)
        {
            const auto plan = planAt (k);
            if (plan.ninth)
                colour += 1.8;
            if (plan.suspended)
                colour += 0.8;
            if (plan.inversion >= 1)
                inversions += 0.7;
        }

        const bool anyFirst = barCount[0] > 0;
        const bool anyThird = barCount[1] > 0;
        const double firstBar = anyFirst ? barSum[0] / barCount[0] : 0.0;
        const double thirdBar = anyThird ? barSum[1] / barCount[1] : 0.0;
        const double lift = (anyFirst && anyThird) ? 0.35 * std::max (thirdBar - firstBar, 0.0) : 0.0;

        const double ending = (planCount > 0 && planAt (planCount - 1).degree != 1) ? 0.4 : 0.0;

        const double score = std::max (7.0 - averageLeap, 0.0) + inversions + colour + lift + ending;
        return std::nearbyint (score * 1000.0) / 1000.0;
    }

    /** What the score reads of one plan. */
    struct ScoredPlan
    {
        int degree;
        int inversion;
        bool ninth;
        bool suspended;
    };

    /** The tones a quality always stacks on each scale step, worked out once per run. */
    struct StackedTones
    {
        std::array<int, 8> tones {};
        int count = -1; // not yet worked out
    };

    /** Per-run working memory, kept between runs so that a run allocates nothing per template. */
    struct RunBuffers
    {
        std::vector<Voicing> voicings;
        std::vector<double> scores;
        std::vector<std::array<StackedTones, 7>> stacked; // by quality id
    };

    // Sorting small keys gives the same order as sorting the records, without moving their lists.
    struct RankKey
    {
        double score;
        int index;
    };

    struct Candidate
    {
        double score;
        int firstDegree;
        int firstName;
    };

    // Ranking positions picked by weighted lottery, favouring variety in how results begin.
    std::vector<int> drawWeighted (const std::vector<Candidate>& ranked, int count, const String& engineId, bool minorKey)
    {
        const int total = static_cast<int> (ranked.size());
        const int poolSize = std::min (lotteryPoolLimit (engineId), total);
        const double floorScore = ranked[static_cast<size_t> (poolSize - 1)].score;

        std::vector<int> candidates (static_cast<size_t> (poolSize));
        std::iota (candidates.begin(), candidates.end(), 0);

        std::vector<int> chosen;
        std::vector<int> chosenDegrees;
        std::vector<int> chosenNames;
        std::vector<double> cumulative;
        cumulative.reserve (candidates.size());

        while (static_cast<int> (chosen.size()) < count && ! candidates.empty())
        {
            cumulative.clear();
            double sum = 0.0;
            for (auto position : candidates)
            {
                const auto& c = ranked[static_cast<size_t> (position)];
                const bool degreeChosen = std::find (chosenDegrees.begin(), chosenDegrees.end(), c.firstDegree) != chosenDegrees.end();
                const bool nameChosen = c.firstName != kNoName && std::find (chosenNames.begin(), chosenNames.end(), c.firstName) != chosenNames.end();
                sum += weightOf (c.score, floorScore, minorKey, c.firstDegree, degreeChosen, nameChosen, ! chosen.empty());
                cumulative.push_back (sum);
            }

            const double r = uniformReal() * sum;
            auto hit = std::upper_bound (cumulative.begin(), cumulative.end(), r);
            if (hit == cumulative.end())
                --hit;
            const auto slot = static_cast<size_t> (hit - cumulative.begin());

            const int position = candidates[slot];
            const auto& picked = ranked[static_cast<size_t> (position)];
            chosen.push_back (position);
            if (picked.firstDegree != kNoDegree)
                chosenDegrees.push_back (picked.firstDegree);
            if (picked.firstName != kNoName)
                chosenNames.push_back (picked.firstName);
            candidates.erase (candidates.begin() + static_cast<std::ptrdiff_t> (slot));
        }

        for (int position = 0; static_cast<int> (chosen.size()) < count && position < total; ++position)
            if (std::find (chosen.begin(), chosen.end(), position) == chosen.end())
                chosen.push_back (position);

        return chosen;
    }

    ChordData toChordData (const ChordRender& render, bool useSharps)
    {
        ChordData data;
        data.chordName = render.name;
        for (auto note : render.midiNotes)
            data.midiNotes.add (midiNoteName (note, useSharps));
        data.durationBeats = render.durationBeats;
        data.velocityMin = render.velocityMin;
        data.velocityMax = render.velocityMax;
        data.startBeat = render.startBeat;
        return data;
    }

    /** The renders of template i, from the voicings the run kept. */
    std::vector<ChordRender> rendersOf (const CompactTable& table, int i, const std::vector<Voicing>& voicings, const ScalePitchClasses& scale, bool useSharps)
    {
        const auto first = table.firstPlan[static_cast<size_t> (i)];
        const auto end = table.firstPlan[static_cast<size_t> (i) + 1];

        std::vector<ChordRender> renders;
        renders.reserve (end - first);

        double filled[4] = {}; // start beats, accumulated per bar as in planStartBeats
        for (auto p = first; p < end; ++p)
        {
            const auto& plan = table.plans[p];
            const int bar = juce::jlimit (1, 4, plan.bar);
            const double start = (bar - 1) * 4.0 + filled[bar - 1];
            filled[bar - 1] += plan.durationBeats;
            renders.push_back (chordRender (voicings[p], table.qualities[plan.quality], scale[degreeIndex (plan.degree)], useSharps, static_cast<int> (p - first), start, plan.durationBeats, plan.bar));
        }
        return renders;
    }
} // namespace

double emotionalScore (const std::vector<ChordPlan>& plans, const std::vector<ChordRender>& renders)
{
    return scoreOf (
        static_cast<int> (renders.size()),
        [&] (int k, int& top)
        {
            const auto& notes = renders[static_cast<size_t> (k)].midiNotes;
            if (notes.empty())
                return false;
            top = notes.back();
            return true;
        },
        [&] (int k)
        { return renders[static_cast<size_t> (k)].bar; },
        static_cast<int> (plans.size()),
        [&] (int k)
        {
            const auto& plan = plans[static_cast<size_t> (k)];
            const auto* quality = plan.quality.toRawUTF8();
            return ScoredPlan { plan.degree, plan.inversion, std::strstr (quality, "add9") != nullptr || std::strcmp (quality, "9") == 0, std::strncmp (quality, "sus", 3) == 0 };
        });
}

double lotteryWeight (double score,
                      double floorScore,
                      bool minorKey,
                      int firstDegree,
                      const String& firstChordName,
                      const std::vector<int>& chosenFirstDegrees,
                      const std::vector<String>& chosenFirstChordNames,
                      bool anyChosen)
{
    const bool degreeChosen = std::find (chosenFirstDegrees.begin(), chosenFirstDegrees.end(), firstDegree) != chosenFirstDegrees.end();
    const bool nameChosen = firstChordName.isNotEmpty()
                            && std::find (chosenFirstChordNames.begin(), chosenFirstChordNames.end(), firstChordName) != chosenFirstChordNames.end();
    return weightOf (score, floorScore, minorKey, firstDegree, degreeChosen, nameChosen, anyChosen);
}

bool generateWithTemplates (const KeySpec& key,
                            int bpm,
                            const File& exportDir,
                            const TemplateTable& table,
                            const GenerationOptions& options,
                            const BounceProfile* profile,
                            bool fixedRhythm,
                            GenerationTelemetry& telemetry,
                            std::vector<VariationData>& results,
                            String& error)
{
    return generateWithCompactTable (key, bpm, exportDir, compactTableOf (table), options, profile, fixedRhythm, telemetry, results, error);
}

bool generateWithCompactTable (const KeySpec& key,
                               int bpm,
                               const File& exportDir,
                               const CompactTable& table,
                               const GenerationOptions& options,
                               const BounceProfile* profile,
                               bool fixedRhythm,
                               GenerationTelemetry& telemetry,
                               std::vector<VariationData>& results,
                               String& error)
{
    results.clear();

    const auto scale = scalePitchClasses (key);
    const int total = table.size();

    thread_local RunBuffers buffers;
    auto& voicings = buffers.voicings;
    auto& scores = buffers.scores;
    voicings.resize (table.plans.size());
    scores.resize (static_cast<size_t> (total));
    buffers.stacked.assign (static_cast<size_t> (table.qualities.size()), {});

    // Every template voiced and scored in table order: the draws happen in this order.
    for (int i = 0; i < total; ++i)
    {
        const auto first = table.firstPlan[static_cast<size_t> (i)];
        const auto end = table.firstPlan[static_cast<size_t> (i) + 1];

        VoicingState state;
        for (auto p = first; p < end; ++p)
        {
            const auto& plan = table.plans[p];
            const auto& recipe = table.qualities[plan.quality].recipe;
            auto& known = buffers.stacked[static_cast<size_t> (plan.quality)][degreeIndex (plan.degree)];
            if (known.count < 0)
                known.count = stackedTones (scale, plan.degree, recipe, known.tones);

            // As chordTones, with the stacking looked up.
            auto tones = known.tones;
            const int toneCount = withOptionalSeventh (scale, plan.degree, recipe, tones, known.count);

            voiceChord (tones, toneCount, plan.inversion, plan.role, state, voicings[p]);
        }

        scores[static_cast<size_t> (i)] = scoreOf (
            static_cast<int> (end - first),
            [&] (int k, int& top)
            {
                const auto& v = voicings[first + static_cast<std::uint32_t> (k)];
                if (v.count == 0)
                    return false;
                top = v.notes[v.count - 1u];
                return true;
            },
            [&] (int k)
            { return table.plans[first + static_cast<std::uint32_t> (k)].bar; },
            static_cast<int> (end - first),
            [&] (int k)
            {
                const auto& plan = table.plans[first + static_cast<std::uint32_t> (k)];
                const auto& quality = table.qualities[plan.quality];
                return ScoredPlan { plan.degree, plan.inversion, quality.colourNinth, quality.colourSuspended };
            });
    }

    const int count = total > 0 ? juce::jlimit (1, total, options.variationCount <= 0 ? total : options.variationCount) : 0;

    // Picks read only the head of the ranking: at most the lottery's pool and as many
    // positions again as there are picks, so only that head is put in order.
    const int headSize = std::min (total, lotteryPoolLimit (options.engineId) + count);

    std::vector<RankKey> keys;
    keys.reserve (static_cast<size_t> (total));
    for (int i = 0; i < total; ++i)
        keys.push_back ({ scores[static_cast<size_t> (i)], i });
    // Highest score first; equal scores in table order, so that every standard library
    // ranks (and a seeded run picks) the same. This order is total, so the head comes out
    // exactly as a full sort would leave it.
    const auto higher = [] (const RankKey& a, const RankKey& b)
    { return a.score > b.score || (a.score == b.score && a.index < b.index); };
    const auto head = keys.begin() + headSize;
    if (head != keys.end())
        std::nth_element (keys.begin(), head, keys.end(), higher);
    std::sort (keys.begin(), head, higher);
    keys.resize (static_cast<size_t> (headSize));

    std::vector<int> chosen;
    if (total > 0)
    {
        if (fixedRhythm || count == 1)
        {
            chosen.resize (static_cast<size_t> (count));
            std::iota (chosen.begin(), chosen.end(), 0);
        }
        else
        {
            // The lottery reads only the best of the ranking: the pool and what follows it.
            // Openings compare by the quality word's label on the root, spelled as before
            // key signatures (flats only for a tonic written with "b"), so a seed keeps its picks.
            const bool labelSharps = ! key.tonic.containsChar ('b');
            std::vector<Candidate> ranked;
            ranked.reserve (keys.size());
            for (const auto& k : keys)
            {
                const auto first = table.firstPlan[static_cast<size_t> (k.index)];
                const auto end = table.firstPlan[static_cast<size_t> (k.index) + 1];
                Candidate c { k.score, kNoDegree, kNoName };
                if (first != end)
                {
                    const auto& plan = table.plans[first];
                    c.firstDegree = plan.degree;
                    c.firstName = table.qualities[plan.quality].nameIds[nameSlot (scale[degreeIndex (plan.degree)], labelSharps)];
                }
                ranked.push_back (c);
            }
            chosen = drawWeighted (ranked, count, options.engineId, key.mode == "minor");
        }
    }

    // A bounce run without a profile still gets the neutral feel rather than the fixed rhythm.
    static const BounceProfile neutralProfile { 0, "Default", {}, 0 };
    const BounceProfile* rhythm = fixedRhythm ? nullptr : (profile != nullptr ? profile : &neutralProfile);

    int melodyTotal = 0;
    for (size_t r = 0; r < chosen.size(); ++r)
    {
        const int index = keys[static_cast<size_t> (chosen[r])].index;
        const int rank = static_cast<int> (r) + 1;
        const auto renders = rendersOf (table, index, voicings, scale, key.useSharps);

        File written;
        int melodyNotes = 0;
        if (! writeVariationMidi (key, scale, options, bpm, exportDir, rank, renders, index, rhythm, written, melodyNotes, error))
            return false;

        melodyTotal += melodyNotes;

        VariationData data;
        data.rank = rank;
        data.templateName = table.nameOf (index);
        data.emotionalScore = scores[static_cast<size_t> (index)];
        data.midiFile = written;
        data.chords.reserve (renders.size());
        for (const auto& render : renders)
            data.chords.push_back (toChordData (render, key.useSharps));
        results.push_back (std::move (data));
    }

    telemetry.templatePoolSize = total;
    telemetry.melodyNoteCount = melodyTotal;
    telemetry.melodyAdded = melodyTotal > 0;
    return true;
}

} // namespace halvix
