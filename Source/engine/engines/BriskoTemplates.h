#pragma once

#include "model/GenerationRecords.h"

#include <array>
#include <vector>

// Brisko: the seed grammar ("I V vi IV =Mood") shared with Tandu, and Brisko's templates.

namespace halvix
{

struct BriskoSeedProgression
{
    String mood;
    StringArray tokens;
    std::vector<int> degrees;
};

BriskoSeedProgression parseBriskoSeed (const String& text);

/** Parses a list of seed texts, leaving out seeds too short to walk into six chords. */
std::vector<BriskoSeedProgression> parseSeedList (const char* const* texts, size_t count);

const std::vector<BriskoSeedProgression>& briskoSeedsForMode (const String& mode);

/** Whether a Brisko chord token counts as minor in a mode. */
bool briskoTokenIsMinor (const String& token, const String& mode);

/** The Brisko quality of a token; may draw from the shared generator. */
String briskoQualityForToken (const String& token, const String& mode, const String& function);

TemplateTable buildBriskoTemplatesForMode (const String& mode);
const TemplateTable& briskoMajorTemplates();
const TemplateTable& briskoMinorTemplates();

namespace brisko
{
    extern const std::array<const char*, 49> kMajorProgressions;
    extern const std::array<const char*, 54> kMinorProgressions;
} // namespace brisko

} // namespace halvix
