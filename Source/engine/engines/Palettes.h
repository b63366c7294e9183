#pragma once

#include "model/GenerationRecords.h"
#include "model/QualityCatalogue.h"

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

/** A random quality from a mode's palette for a role, as an id of the known words. */
int pickPaletteQuality (bool minor, Role role);

/** A random quality word for a mode and function role; any other role picks as foundation. */
String pickFromPalette (const String& mode, const String& role);

} // namespace halvix
