#pragma once

#include "model/GenerationRecords.h"

// Zentri's hand-written tables: literal data, built during static initialisation.

namespace halvix
{

extern const TemplateTable zentriMajorTemplates;
extern const TemplateTable zentriMinorTemplates;

} // namespace halvix
