#pragma once

#include <array>

namespace halvix
{

/** The role of each of the four bars; palettes choose qualities by it. */
constexpr std::array<const char*, 4> kBarFunctions { "foundation", "movement", "lift", "resolve" };

/** Chords in each of the four bars (1 or 2); six in all. */
using BarShape = std::array<int, 4>;

} // namespace halvix
