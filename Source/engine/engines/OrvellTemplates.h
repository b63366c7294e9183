#pragma once

#include "model/GenerationRecords.h"

#include <vector>

// Orvell: templates enumerated from degree slots and role pools, built on first use.

namespace halvix
{

/** One of the eight Orvell role pools (five quality words). */
const StringArray& orvellPaletteFor (const String& mode, const String& role);

const std::vector<std::vector<int>>& majorDegreeSlots();
const std::vector<std::vector<int>>& minorDegreeSlots();

TemplateTable buildOrvellTemplatesForMode (const String& mode);
const TemplateTable& orvellMajorTemplates();
const TemplateTable& orvellMinorTemplates();

} // namespace halvix
