#include "rendering/ChordRendering.h"

#include "model/ChordSymbols.h"
#include "model/ChordVocabulary.h"
#include "model/Keys.h"
#include "model/Random.h"

#include <algorithm>
#include <cstdlib>

namespace halvix
{

namespace
{
    constexpr int kBassLow = 34;
    constexpr int kBassHigh = 52;
    constexpr int kTopLow = 64;
    constexpr int kTopHigh = 95;

    template <typename Generator>
    int topTargetStep (Generator& rng, Role role)
    {
        switch (role)
        {
            case Role::lift:
                return uniformInt (rng, 1, 5);
            case Role::resolve:
                return uniformInt (rng, -4, -1);
            case Role::movement:
                return uniformInt (rng, -3, 3);
            case Role::foundation:
                break;
        }

        static constexpr int steps[] = { -3, -2, -1, 1, 2, 3 };
        return steps[uniformInt (rng, 0, 5)];
    }

    // Remainders by 12 of the small values placement works with (notes and registers an
    // octave offset apart), looked up: a load instead of a multiply, shift and subtract.
    constexpr auto kRemainders12 = []
    {
        std::array<std::uint8_t, 256> table {};
        for (unsigned i = 0; i < table.size(); ++i)
            table[i] = static_cast<std::uint8_t> (i % 12u);
        return table;
    }();

    // inversion mod tone count, by inversion 0-7 and count 1-8.
    constexpr auto kInversionRemainders = []
    {
        std::array<std::array<std::uint8_t, 9>, 8> table {};
        for (unsigned inversion = 0; inversion < 8; ++inversion)
            for (unsigned n = 1; n <= 8; ++n)
                table[inversion][n] = static_cast<std::uint8_t> (inversion % n);
        return table;
    }();

    /** value mod 12, value taken unsigned. */
    forcedinline int remainder12 (unsigned value)
    {
        return value < kRemainders12.size() ? kRemainders12[value] : static_cast<int> (value % 12u);
    }

    // Remainders of non-negative values, taken unsigned: half the instructions.
    constexpr int kOctaves = 120; // keeps the operands positive

    /** The note of pitch class pc nearest target in [low, high], given the lowest (first)
        and highest (last) such note. Forced inline, as are its callers: voicing places five
        to seven notes per chord. */
    forcedinline int placeBetween (int pc, int target, int first, int last, int low, int high)
    {
        if (first > last)
            return nearestNote (pc, target, low, high);
        if (target <= first)
            return first;
        if (target >= last)
            return last;

        const int below = target - remainder12 (static_cast<unsigned> (target - pc + kOctaves));
        const int above = below + 12;
        return above - target < target - below ? above : below;
    }

    forcedinline int placeNear (int pc, int target, int low, int high)
    {
        const int first = low + remainder12 (static_cast<unsigned> (pc - low + kOctaves));
        const int last = high - remainder12 (static_cast<unsigned> (high - pc + kOctaves));
        return placeBetween (pc, target, first, last, low, high);
    }

    /** placeNear in a register fixed at compile time (the bass's, the top's, completion's):
        the lowest and highest note of each pitch class looked up. */
    template <int Low, int High>
    forcedinline int placeNearIn (int pc, int target)
    {
        static constexpr auto ends = []
        {
            std::array<std::array<int, 2>, 12> table {};
            for (int c = 0; c < 12; ++c)
                table[static_cast<size_t> (c)] = { Low + (c - Low + kOctaves) % 12, High - (High - c + kOctaves) % 12 };
            return table;
        }();

        if (static_cast<unsigned> (pc) >= 12u)
            return placeNear (pc, target, Low, High);
        const auto& e = ends[static_cast<size_t> (pc)];
        return placeBetween (pc, target, e[0], e[1], Low, High);
    }

    /** The notes of a chord being voiced, ascending; never more than eight. */
    struct Notes
    {
        std::array<int, 8> values {};
        int count = 0;

        int front() const { return values[0]; }
        int back() const { return values[static_cast<size_t> (count - 1)]; }

        bool contains (int note) const
        {
            for (int i = 0; i < count; ++i)
                if (values[static_cast<size_t> (i)] == note)
                    return true;
            return false;
        }

        void insertSorted (int note)
        {
            int i = count++;
            for (; i > 0 && values[static_cast<size_t> (i - 1)] > note; --i)
                values[static_cast<size_t> (i)] = values[static_cast<size_t> (i - 1)];
            values[static_cast<size_t> (i)] = note;
        }
    };

    // Fills the gaps a five-voice layout leaves, then opens up voicings narrower than two octaves.
    void completeAndSpread (Notes& voicing, const std::array<int, 8>& tones, int toneCount, int bass, int third, int top)
    {
        if (toneCount > 2 && voicing.count <= 6)
        {
            unsigned sounding = 0; // one bit per pitch class
            for (int i = 0; i < voicing.count; ++i)
                sounding |= 1u << remainder12 (static_cast<unsigned> (voicing.values[static_cast<size_t> (i)])); // voiced notes are never negative

            int added = 0;
            for (int t = 0; t < toneCount; ++t)
            {
                const int pc = tones[static_cast<size_t> (t)];
                if ((sounding >> pc) & 1u)
                    continue;
                if (added == 2 || voicing.count > 6)
                    break;

                const auto note = placeNearIn<55, 85> (pc, (top + third) / 2);
                if (voicing.contains (note))
                    continue;

                voicing.insertSorted (note);
                ++added;
            }
        }

        if (voicing.count < 4)
        {
            const auto up = voicing.front() + 12;
            bool settled = false;

            if (up < top && ! voicing.contains (up))
            {
                voicing.insertSorted (up);
                settled = voicing.count > 3;
            }

            if (! settled)
            {
                const auto down = voicing.back() - 12;
                if (down > bass && ! voicing.contains (down))
                    voicing.insertSorted (down);
            }
        }

        if (voicing.count >= 2 && voicing.back() - voicing.front() <= 23)
        {
            if (voicing.back() <= 84)
                voicing.values[static_cast<size_t> (voicing.count - 1)] += 12;
            else if (voicing.front() > 39)
                voicing.values[0] -= 12;
        }
    }
} // namespace

std::vector<double> planStartBeats (const std::vector<ChordPlan>& plans)
{
    std::vector<double> starts;
    starts.reserve (plans.size());

    double filled[4] = {};
    for (const auto& plan : plans)
    {
        const int bar = juce::jlimit (1, 4, plan.bar);
        starts.push_back ((bar - 1) * 4.0 + filled[bar - 1]);
        filled[bar - 1] += plan.durationBeats;
    }

    return starts;
}

int placeInRegister (int pc, int target, int low, int high)
{
    return placeNear (pc, target, low, high);
}

void voiceChord (const std::array<int, 8>& tones,
                 int n,
                 int inversion,
                 Role role,
                 VoicingState& state,
                 Voicing& voicing)
{
    voicing.count = 0;

    if (n == 0)
        return;

    // The tone that sits in the bass comes first. Drawn inversions are 0-7 and chords have
    // at most eight tones: a look-up instead of a division; other values divide.
    int from;
    if (static_cast<unsigned> (inversion) < 8u && static_cast<unsigned> (n) <= 8u)
    {
        from = kInversionRemainders[static_cast<size_t> (inversion)][static_cast<size_t> (n)];
    }
    else
    {
        from = inversion % n;
        if (from < 0)
            from += n;
    }

    // The tones from the bass up, read in place: at most five are read.
    auto rotated = [&tones, from, n] (int i)
    {
        const int t = from + i;
        return tones[static_cast<size_t> ((t < n ? t : t - n) & 7)];
    };

    const int bassTarget = state.hasPrevious ? state.previousLow + (role == Role::lift ? 1 : (role == Role::resolve ? -2 : 0)) : 43;
    const int bass = placeNearIn<kBassLow, kBassHigh> (rotated (0), bassTarget);

    const int topTarget = withEngineRng ([&] (auto& rng)
                                         { return state.hasPrevious ? state.previousHigh + topTargetStep (rng, role)
                                                                    : 72 + uniformInt (rng, 0, 12); });
    const int top = placeNearIn<kTopLow, kTopHigh> (rotated (n - 1), topTarget);

    // Inner tones: everything above the bass tone (the lone tone of a one-note chord).
    const int innerStart = n == 1 ? 0 : 1;
    const int innerCount = n - innerStart;
    auto inner = [&] (int i)
    { return rotated (innerStart + (i < innerCount ? i : i % innerCount)); };

    const int second = placeNear (inner (0), (bass + top) / 2 - 5, std::max (bass, 41) + 5, 66);
    const int third = placeNear (innerCount > 1 ? inner (1) : inner (0),
                                 (top + second) / 2,
                                 std::max (second + 3, 53),
                                 76);
    const int fourthLow = std::max (second + 3, 48);
    const int limit = fourthLow + 2 < third ? third - 2 : third + 10;
    // The fourth voice's register can close up (low above high): then the general placement.
    const int fourthHigh = std::min (limit, 72);
    const int fourth = fourthLow <= fourthHigh ? placeNear (inner (2), (second + third) / 2, fourthLow, fourthHigh)
                                               : nearestNote (inner (2), (second + third) / 2, fourthLow, fourthHigh);

    // Five voices in order by a fixed network of compare-exchanges: no branch depends on
    // the notes, which a sort's branches would mispredict at every other chord.
    int voices[5] = { bass, second, third, fourth, top };
    auto order = [&voices] (int a, int b)
    {
        const int low = std::min (voices[a], voices[b]);
        voices[b] = std::max (voices[a], voices[b]);
        voices[a] = low;
    };
    order (0, 1);
    order (3, 4);
    order (2, 4);
    order (2, 3);
    order (1, 4);
    order (0, 3);
    order (0, 2);
    order (1, 3);
    order (1, 2);

    Notes notes;
    for (auto note : voices)
        if (notes.count == 0 || notes.back() != note)
            notes.values[static_cast<size_t> (notes.count++)] = note;

    completeAndSpread (notes, tones, n, bass, third, top);

    for (int i = 0; i < notes.count; ++i)
        voicing.notes[static_cast<size_t> (i)] = static_cast<std::int8_t> (notes.values[static_cast<size_t> (i)]);
    voicing.count = static_cast<std::uint8_t> (notes.count);

    state.previousLow = notes.front();
    state.previousHigh = notes.back();
    state.hasPrevious = true;
}

ChordRender chordRender (const Voicing& voicing, const QualityInfo& quality, int rootPc, bool useSharps, int position, double startBeat, double durationBeats, int bar)
{
    ChordRender render;
    render.midiNotes.assign (voicing.notes.begin(), voicing.notes.begin() + voicing.count);

    // Named from what sounds, not from the quality word: the word's label can promise a
    // third or a ninth that the key's scale does not give it.
    const int raise = (position % 3) * 2;
    render.name = chordSymbolOfNotes (rootPc, render.midiNotes.data(), voicing.count, useSharps);
    render.velocityMin = std::min (quality.velocityMin + raise, 126);
    render.velocityMax = std::max (std::min (quality.velocityMax + raise, 127), render.velocityMin);
    render.durationBeats = durationBeats;
    render.startBeat = startBeat;
    render.bar = bar;
    return render;
}

std::vector<ChordRender> renderTemplate (const KeySpec& key,
                                         const ScalePitchClasses& scale,
                                         const std::vector<ChordPlan>& plans)
{
    std::vector<ChordRender> renders;
    renders.reserve (plans.size());

    QualityCatalogue qualities;
    VoicingState state;
    const auto starts = planStartBeats (plans);

    for (size_t p = 0; p < plans.size(); ++p)
    {
        const auto& plan = plans[p];
        const auto& quality = qualities[qualities.idOf (plan.quality)];

        std::array<int, 8> tones {};
        const int toneCount = chordTones (scale, plan.degree, quality.recipe, tones);

        Voicing voicing;
        voiceChord (tones, toneCount, plan.inversion, roleOf (plan.function), state, voicing);
        renders.push_back (chordRender (voicing, quality, scale[degreeIndex (plan.degree)], key.useSharps, static_cast<int> (p), starts[p], plan.durationBeats, plan.bar));
    }

    return renders;
}

} // namespace halvix
