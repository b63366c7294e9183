#include <gtest/gtest.h>

#include "GenerationEngine.h"

#include <cstdint>
#include <random>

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
