#pragma once

#include "model/GenerationRecords.h"
#include "model/QualityCatalogue.h"
#include "model/Random.h"

#include <array>
#include <string>
#include <unordered_map>

// Quality palettes: the quality words each mode offers per bar function.

namespace halvix
{

struct PaletteEntry
{
    std::array<const char*, 6> options {};
    int count = 0;
};

extern const std::unordered_map<std::string, PaletteEntry> paletteMajor;
extern const std::unordered_map<std::string, PaletteEntry> paletteMinor;

/** A mode's palettes as ids of the known words, so that a pick finds its role without
    hashing and its word without allocating. */
struct PaletteQualities
{
    struct Options
    {
        std::array<int, 6> options {};
        int count = 0;
    };

    std::array<Options, 4> roles; // by Role

    /** One uniform draw among the role's options. */
    template <typename Generator>
    int pick (Generator& rng, Role role) const
    {
        const auto& r = roles[static_cast<size_t> (role)];
        return r.options[static_cast<size_t> (uniformInt (rng, 0, r.count - 1))];
    }
};

const PaletteQualities& paletteQualities (bool minor);

/** A random quality from a mode's palette for a role, as an id of the known words. */
int pickPaletteQuality (bool minor, Role role);

/** A random quality word for a mode and function role; any other role picks as foundation. */
String pickFromPalette (const String& mode, const String& role);

} // namespace halvix
