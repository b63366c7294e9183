#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "model/SmallDivisor.h"

// Random numbers. Every engine draw comes from the one shared generator, so a seeded
// generator repeats a run exactly.

namespace halvix
{

/** The engine's shared generator, seeded once from the random device. Tests may reseed it. */
inline std::mt19937& globalRng()
{
    static std::mt19937 rng { std::random_device {}() };
    return rng;
}

#if defined(__GLIBCXX__)
/** The generator a borrow draws from. libstdc++ keeps std::mt19937's state in 64-bit words
    and its state update branches on a random bit for every word, about 5 ns a draw. This is
    the same MT19937 (same parameters, same outputs from the same state) on 32-bit words,
    where the update vectorises: about 1.5 ns a draw. */
using BulkRng = std::mersenne_twister_engine<std::uint32_t, 32, 624, 397, 31, 0x9908b0dfu, 11, 0xffffffffu, 7, 0x9d2c5680u, 15, 0xefc60000u, 18, 1812433253u>;
#else
/** Other standard libraries update std::mt19937's state cheaply (a word per draw, or
    already in 32-bit words): a borrow draws from the shared generator itself. */
using BulkRng = std::mt19937;
#endif

namespace detail
{
    // What the engine's draws come from while a BorrowedDraws lives; null otherwise.
    inline BulkRng* borrowedRng = nullptr;
} // namespace detail

/** For as long as one lives, the engine's draws come from a copy of the shared generator's
    state in a BulkRng; when the outermost ends, the state goes back, so the shared
    generator carries on exactly as if it had made every draw itself. Scopes inside it share
    its copy. Meanwhile nothing may draw from or reseed globalRng() directly: the hand-back
    would overwrite it.

    The state travels through its text form, the only way into and out of a standard
    engine: about 0.09 ms for the way there and back, or half that when the shared generator
    is still as the last borrow left it. That pays off from some twenty thousand draws.
    Where BulkRng is std::mt19937 itself, nothing is copied. Like the shared generator, for
    one thread at a time. */
class BorrowedDraws
{
public:
    BorrowedDraws();
    ~BorrowedDraws();

    BorrowedDraws (const BorrowedDraws&) = delete;
    BorrowedDraws& operator= (const BorrowedDraws&) = delete;

    /** The generator to draw from, for loops that take one. */
    BulkRng& rng() const noexcept { return *detail::borrowedRng; }

private:
    bool outermost;
};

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

/** Uniform integer in [lo, hi] (inclusive, unbiased) from a generator of 32-bit outputs;
    lo when hi <= lo. */
template <typename Generator>
inline int uniformInt (Generator& rng, int lo, int hi)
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
template <typename Generator>
inline double uniformReal (Generator& rng)
{
    const auto lowHalf = static_cast<std::uint32_t> (rng());
    const auto highHalf = static_cast<std::uint32_t> (rng());
    // The 64-bit integer high * 2^32 + low as the nearest double: both parts are exact in a
    // double and the sum is rounded once, as converting the whole integer would round it,
    // without the branch that converting an unsigned 64-bit integer takes on its top bit.
    const double bits = static_cast<double> (highHalf) * 4294967296.0 + static_cast<double> (lowHalf);
    const auto value = bits * (1.0 / 18446744073709551616.0);
    // The top few fractions round up to 1.0 in a double; keep the range half-open.
    return value < 1.0 ? value : std::nextafter (1.0, 0.0);
}

/** Calls draw with the generator the engine draws from now: the borrowed copy while a
    BorrowedDraws lives, the shared generator otherwise. */
template <typename Draw>
inline auto withEngineRng (Draw&& draw)
{
    if (auto* borrowed = detail::borrowedRng)
        return draw (*borrowed);
    return draw (globalRng());
}

/** 32 random bits. */
inline std::uint32_t randomBits()
{
    return withEngineRng ([] (auto& rng)
                          { return static_cast<std::uint32_t> (rng()); });
}

/** Uniform integer in [lo, hi]. */
inline int uniformInt (int lo, int hi)
{
    return withEngineRng ([lo, hi] (auto& rng)
                          { return uniformInt (rng, lo, hi); });
}

/** Uniform real in [0, 1). */
inline double uniformReal()
{
    return withEngineRng ([] (auto& rng)
                          { return uniformReal (rng); });
}

/** True with probability p. */
inline bool randomBool (double p)
{
    return uniformReal() < p;
}

} // namespace halvix
