#pragma once

#include <array>
#include <cstdint>

// Remainders by a divisor known ahead, without a division instruction: the engine takes
// tens of thousands of them per run (draw ranges, positions in a seed), and a hardware
// division costs as much as the rest of a draw. Exact for every 32-bit dividend
// (Lemire, Kaser and Kurz, "Faster remainder by direct computation", 2019).

namespace halvix
{

class SmallDivisor
{
public:
    constexpr SmallDivisor()
        : SmallDivisor (1)
    {
    }

    /** divisor must be at least 1. */
    constexpr explicit SmallDivisor (std::uint32_t divisor)
        : d (divisor)
        , inverse (divisor == 1 ? 0 : ~std::uint64_t { 0 } / divisor + 1)
    {
    }

    /** x mod the divisor. */
    constexpr std::uint32_t remainder (std::uint32_t x) const
    {
        if (d == 1)
            return 0;

        // The high 64 bits of (inverse * x mod 2^64) * d, in 64-bit arithmetic.
        const std::uint64_t fraction = inverse * x;
        const std::uint64_t high = (fraction >> 32) * d;
        const std::uint64_t low = ((fraction & 0xffffffffu) * d) >> 32;
        return static_cast<std::uint32_t> ((high + low) >> 32);
    }

    constexpr std::uint32_t divisor() const { return d; }

private:
    std::uint32_t d;
    std::uint64_t inverse;
};

} // namespace halvix
