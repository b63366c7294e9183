#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "model/SmallDivisor.h"

// Random numbers. Every engine draw goes through the one shared generator, so a seeded
// generator repeats a run exactly.

namespace halvix
{

/** The engine's shared generator, seeded once from the random device. Tests may reseed it. */
inline std::mt19937& globalRng()
{
    static std::mt19937 rng { std::random_device {}() };
    return rng;
}

// Defined here so that the engine's loops, which draw tens of thousands of times per run,
// can inline them.

namespace detail
{
    /** A draw range with what rejection sampling needs, worked out ahead. */
    struct DrawRange
    {
        std::uint32_t lastAccepted; // outputs above it are drawn again
        SmallDivisor span;
    };

    constexpr DrawRange drawRange (std::uint64_t range)
    {
        return { static_cast<std::uint32_t> ((0x100000000ull / range) * range - 1), SmallDivisor (static_cast<std::uint32_t> (range)) };
    }

    // The engine's ranges are small (bar shapes, seed lengths, top-note steps).
    constexpr std::uint64_t kSmallRanges = 64;

    constexpr std::array<DrawRange, kSmallRanges + 1> makeSmallRanges()
    {
        std::array<DrawRange, kSmallRanges + 1> ranges { {} };
        for (std::uint64_t r = 1; r <= kSmallRanges; ++r)
            ranges[r] = drawRange (r);
        return ranges;
    }

    inline constexpr auto smallRanges = makeSmallRanges();
} // namespace detail

/** Uniform integer in [lo, hi] (inclusive, unbiased) from a generator; lo when hi <= lo. */
inline int uniformInt (std::mt19937& rng, int lo, int hi)
{
    if (hi <= lo)
        return lo;

    const auto range = static_cast<std::uint64_t> (static_cast<std::int64_t> (hi) - lo) + 1;

    if (range > 0xffffffffull)
        return static_cast<int> (static_cast<std::int64_t> (lo) + rng());

    // Rejection sampling keeps every value equally likely.
    const auto r = range <= detail::kSmallRanges ? detail::smallRanges[range] : detail::drawRange (range);
    std::uint32_t x;
    do
        x = static_cast<std::uint32_t> (rng());
    while (x > r.lastAccepted);

    return static_cast<int> (static_cast<std::int64_t> (lo) + static_cast<std::int64_t> (r.span.remainder (x)));
}

/** Uniform real in [0, 1) from two 32-bit outputs of a generator, low half first. */
inline double uniformReal (std::mt19937& rng)
{
    const std::uint64_t lowHalf = rng();
    const std::uint64_t highHalf = rng();
    const auto bits = lowHalf | (highHalf << 32);
    const auto value = static_cast<double> (bits) * (1.0 / 18446744073709551616.0);
    // The top few fractions round up to 1.0 in a double; keep the range half-open.
    return value < 1.0 ? value : std::nextafter (1.0, 0.0);
}

/** Uniform integer in [lo, hi] from the shared generator. */
inline int uniformInt (int lo, int hi)
{
    return uniformInt (globalRng(), lo, hi);
}

/** Uniform real in [0, 1) from the shared generator. */
inline double uniformReal()
{
    return uniformReal (globalRng());
}

/** True with probability p. */
inline bool randomBool (double p)
{
    return uniformReal() < p;
}

} // namespace halvix
