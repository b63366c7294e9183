#pragma once

#include "model/GenerationRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

// Keys and pitch names: key text, pitch-class spellings and note names (middle C = C4).

namespace halvix
{

extern const std::unordered_map<std::string, int> noteToPc;
extern const std::array<const char*, 12> pcSharp;
extern const std::array<const char*, 12> pcFlat;
extern const std::array<const char*, 12> keyPool;

/** Parses key text such as "C# minor", "Eb", "F#m". On failure only error is set. */
bool parseKey (const String& text, KeySpec& key, String& resolvedKey, String& error);

/** Spelling of a pitch class (any integer, reduced into 0-11). */
String pitchClassName (int pc, bool useSharps);

/** Scientific pitch name, middle C (60) = C4. */
String midiNoteName (int note, bool useSharps);

/** File-name prefix of a key, e.g. "cs_minor". */
String keySlug (const KeySpec& key);

namespace GenerationEngine
{
    /** A random key text such as "F# minor"; owns its own generator. */
    String randomKeyName (bool preferMinor);

    /** Restarts randomKeyName's generator from a seed, so a batch of runs can be repeated. */
    void seedRandomKeyName (std::uint32_t seed);
} // namespace GenerationEngine

} // namespace halvix
