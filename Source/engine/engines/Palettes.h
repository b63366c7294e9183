#pragma once

#include "model/GenerationRecords.h"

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

/** A random quality word for a mode and function role. */
String pickFromPalette (const String& mode, const String& role);

} // namespace halvix
