#pragma once

#include "model/GenerationRecords.h"

#include <vector>

// Each bounce engine's rhythm profiles, built on first use.

namespace halvix
{

const std::vector<BounceProfile>& orvellBounceProfiles();
const std::vector<BounceProfile>& briskoBounceProfiles();
const std::vector<BounceProfile>& tanduBounceProfiles();

} // namespace halvix
