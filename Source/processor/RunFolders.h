#pragma once

#if HALVIX_UNIT_ENGINE
#error "The engine calls nothing above it: do not include processor headers from engine code."
#endif

#include <juce_core/juce_core.h>

namespace halvix
{

/** The runs on disk: folders directly inside exportRoot, other than the archive
    "all_midis", that hold a regular file "progressions.json" (links followed, as a path
    would be). Every processor counts them at start-up, so it must stay quick with tens of
    thousands of runs, also when none of them is in the page cache. */
int countRunFolders (const juce::File& exportRoot);

} // namespace halvix
