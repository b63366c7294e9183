#pragma once

#if HALVIX_UNIT_ENGINE || HALVIX_UNIT_PROCESSOR
#error "Calls go editor -> processor -> engine: do not include editor headers below the editor."
#endif

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvix
{

/** Starts the operating system's drag of one file from a component under a pressed mouse
    button. Returns false when the platform did not start it; a later call may succeed. */
[[nodiscard]] bool startExternalFileDrag (juce::Component& source, const juce::String& path);

/** The file URI for an absolute path: "file://" and the path's UTF-8 bytes, every byte
    other than an unreserved character or "/" percent-encoded. */
[[nodiscard]] juce::String fileUriForPath (const juce::String& path);

} // namespace halvix
