#pragma once

#include "engines/BriskoTemplates.h"
#include "generation/CompactTable.h"
#include "model/GenerationRecords.h"

#include <array>
#include <vector>

// Tandu: a fresh table for every run, walked over its seeds and their variants.

namespace halvix
{

namespace tandu
{
    extern const std::array<const char*, 190> kMajorProgressions;
    extern const std::array<const char*, 203> kMinorProgressions;

    /** Variants each seed can be walked into; seeds times this is Tandu's template space. */
    constexpr int kVariantsPerSeed = 1024;
} // namespace tandu

const std::vector<BriskoSeedProgression>& tanduSeedsForMode (const String& mode);

/** The Tandu quality of a token; may draw from the shared generator. */
String tanduQualityForToken (const String& token, const String& mode, const String& function);

/** The Tandu table of one run in compact form: a random walk over seed x variant space. */
void buildTanduCompactTable (const String& mode, const GenerationOptions& options, CompactTable& table);

/** The same table with its names and words as texts. */
TemplateTable buildTanduTemplates (const String& mode, const GenerationOptions& options);

} // namespace halvix
