#pragma once

#include <random>

// Random numbers. Every engine draw goes through the one shared generator, so a seeded
// generator repeats a run exactly.

namespace halvix
{

/** The engine's shared generator, seeded once from the random device. Tests may reseed it. */
std::mt19937& globalRng();

/** Uniform integer in [lo, hi] (inclusive, unbiased); returns lo when hi <= lo. */
int uniformInt (int lo, int hi);

/** Uniform real in [0, 1) from two 32-bit outputs, low half first. */
double uniformReal();

/** The same draws from another generator (the random key keeps one of its own). */
int uniformInt (std::mt19937& rng, int lo, int hi);
double uniformReal (std::mt19937& rng);

/** True with probability p. */
bool randomBool (double p);

} // namespace halvix
