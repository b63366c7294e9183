#pragma once

#if HALVIX_UNIT_ENGINE
#error "The engine calls nothing above it: do not include processor headers from engine code."
#endif

#include <juce_core/juce_core.h>

namespace halvix
{

/** JSON text on one line: ", " between members and elements, ": " after keys. */
juce::String toSingleLineJson (const juce::var& value);

/** Replaces a file's content with the UTF-8 bytes of text, via a temporary file that is
    renamed over the target only once it is complete, so a failed write leaves the old
    file as it was. The temporary file goes into temporaryFolder (on the target's file
    system), or beside the target when that is not a folder. */
bool replaceFileContentSafely (const juce::File& target, const juce::String& text, const juce::File& temporaryFolder = {});

/** Copies a file the same way: the target is replaced only by a complete copy, so a full
    disk leaves it as it was (or absent) instead of cut off. */
bool copyFileSafely (const juce::File& source, const juce::File& target, const juce::File& temporaryFolder = {});

/** The "total_generations" a state file holds now, or -1 when it holds none. */
int storedTotalGenerations (const juce::File& stateFile);

} // namespace halvix
