#include <gtest/gtest.h>

#include "GenerationEngine.h"

#include <cstdint>
#include <random>
#include <vector>

// The draws must stay exactly what they were: a seeded run repeats only if every range
// reduction gives the same value from the same generator outputs.

using namespace halvix;

TEST (SmallDivisor, RemaindersMatchTheDivisionEverywhere)
{
    std::mt19937 rng (5);
    for (std::uint32_t d = 1; d <= 300; ++d)
    {
        const SmallDivisor divisor (d);
        for (std::uint32_t x : { 0u, 1u, d - 1, d, d + 1, 2 * d - 1, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu, (0xffffffffu / d) * d, (0xffffffffu / d) * d - 1 })
            ASSERT_EQ (divisor.remainder (x), x % d) << x << " mod " << d;
        for (int i = 0; i < 2000; ++i)
        {
            const auto x = static_cast<std::uint32_t> (rng());
            ASSERT_EQ (divisor.remainder (x), x % d) << x << " mod " << d;
        }
    }
}

TEST (UniformInt, DrawsWhatTheRejectionRuleSaysForEveryRange)
{
    // The rule written out with 64-bit divisions: reject outputs at or above the largest
    // multiple of the range, then reduce.
    auto reference = [] (std::mt19937& rng, int lo, int hi)
    {
        if (hi <= lo)
            return lo;
        const auto range = static_cast<std::uint64_t> (static_cast<std::int64_t> (hi) - lo) + 1;
        if (range > 0xffffffffull)
            return static_cast<int> (static_cast<std::int64_t> (lo) + rng());
        const auto limit = (0x100000000ull / range) * range;
        std::uint64_t x;
        do
            x = rng();
        while (x >= limit);
        return static_cast<int> (static_cast<std::int64_t> (lo) + static_cast<std::int64_t> (x % range));
    };

    std::mt19937 a (77), b (77);
    for (int lo : { -4, 0, 1, 1000, std::numeric_limits<int>::min() })
        for (int span : { 0, 1, 2, 3, 5, 6, 12, 63, 64, 65, 100, 1023, 1 << 20, std::numeric_limits<int>::max() })
        {
            const auto hi = static_cast<int> (std::min<std::int64_t> (static_cast<std::int64_t> (lo) + span, std::numeric_limits<int>::max()));
            for (int i = 0; i < 200; ++i)
                ASSERT_EQ (uniformInt (a, lo, hi), reference (b, lo, hi)) << lo << ".." << hi;
        }
}

TEST (UniformReal, MatchesTheConversionOfTheWhole64BitValue)
{
    // Hands out the two halves of each value in turn, low half first.
    struct Halves
    {
        std::vector<std::uint32_t> outputs;
        size_t next = 0;
        std::uint32_t operator()() { return outputs[next++]; }
    };

    // Edges of the double's precision and of the top bit, where rounding could differ.
    std::vector<std::uint64_t> values { 0, 1, 0xffffffffull, 1ull << 32, (1ull << 53) - 1, 1ull << 53, (1ull << 53) + 1, (1ull << 53) + 3, (1ull << 63) - 1, 1ull << 63, (1ull << 63) + 1024, (1ull << 63) + 1025, (1ull << 63) + 3072, 0xfffffffffffff7ffull, 0xfffffffffffffbffull, 0xfffffffffffffc00ull, 0xffffffffffffffffull };
    std::mt19937_64 rng (3);
    for (int i = 0; i < 100000; ++i)
        values.push_back (rng() >> (i % 64));

    Halves halves;
    for (auto v : values)
    {
        halves.outputs.push_back (static_cast<std::uint32_t> (v));
        halves.outputs.push_back (static_cast<std::uint32_t> (v >> 32));
    }

    for (auto v : values)
    {
        const double whole = static_cast<double> (v) * (1.0 / 18446744073709551616.0);
        const double expected = whole < 1.0 ? whole : std::nextafter (1.0, 0.0);
        ASSERT_EQ (uniformReal (halves), expected) << v;
    }
}

TEST (BorrowedDraws, DrawTheSharedGeneratorsNumbersAndHandItsStateBack)
{
    // Draw counts on both sides of the generator's state update, which comes every 624.
    for (int count : { 0, 1, 523, 524, 525, 5000 })
    {
        globalRng().seed (11);
        globalRng().discard (100); // part-way through a state, so the position travels too
        auto reference = globalRng();

        {
            const BorrowedDraws draws;
            for (int i = 0; i < count; ++i)
                ASSERT_EQ (draws.rng()(), reference()) << "draw " << i << " of " << count;

            // Draws that take no generator come from the copy, also in a scope inside.
            ASSERT_EQ (uniformInt (0, 6), uniformInt (reference, 0, 6));
            {
                const BorrowedDraws inner;
                EXPECT_EQ (&inner.rng(), &draws.rng());
                ASSERT_EQ (randomBits(), reference());
            }
            ASSERT_EQ (uniformReal(), uniformReal (reference));
        }

        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (globalRng()(), reference()) << "after " << count << " borrowed draws, draw " << i;
    }

    // Borrows one after another carry on from the state the last one left, also when the
    // shared generator drew or was reseeded in between.
    globalRng().seed (13);
    auto reference = globalRng();
    for (int round = 0; round < 4; ++round)
    {
        {
            const BorrowedDraws draws;
            for (int i = 0; i < 700; ++i)
                ASSERT_EQ (randomBits(), reference()) << "round " << round << ", draw " << i;
        }
        if (round == 1)
        {
            ASSERT_EQ (globalRng()(), reference());
        }
        if (round == 2)
        {
            globalRng().seed (14);
            reference.seed (14);
        }
    }
    EXPECT_EQ (globalRng(), reference);

    // With nothing borrowed, the same draws come from the shared generator itself.
    globalRng().seed (12);
    reference = globalRng();
    EXPECT_EQ (randomBits(), reference());
    EXPECT_EQ (uniformInt (-3, 3), uniformInt (reference, -3, 3));
    EXPECT_EQ (globalRng(), reference);
}
