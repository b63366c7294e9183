#pragma once

#if HALVIX_UNIT_ENGINE
#error "The engine calls nothing above it: do not include processor headers from engine code."
#endif

#include <juce_core/juce_core.h>

#include "GenerationEngine.h"

#include <vector>

namespace halvix
{

/** JSON text on one line: ", " between members and elements, ": " after keys. */
juce::String toSingleLineJson (const juce::var& value);

/** The text of a run's "progressions.json". */
juce::String runSummaryText (const juce::String& key, const std::vector<VariationData>& variations, const GenerationTelemetry& telemetry);

/** Replaces a file's content with the UTF-8 bytes of text, via a temporary file in the
    same folder that is renamed over the target only once it is complete, so a failed
    write leaves the old file as it was. */
bool replaceFileContentSafely (const juce::File& target, const juce::String& text);

/** Copies a file the same way: the target is replaced only by a complete copy, so a full
    disk leaves it as it was (or absent) instead of cut off. */
bool copyFileSafely (const juce::File& source, const juce::File& target);

/** Copies a file through a temporary file renamed into place, like copyFileSafely, but
    without waiting for the disk: the copy is whole once syncFileSystemOf has run. */
bool copyFileUnsynced (const juce::File& source, const juce::File& target);

/** A file written in full beside its target but not yet in place, so that several files can
    reach the disk in one sync before the one that names them appears. */
class StagedFile
{
public:
    explicit StagedFile (const juce::File& target);

    /** Writes the text to the temporary file, without syncing. */
    bool write (const juce::String& text);

    /** Renames the written file over the target. */
    bool commit();

private:
    juce::TemporaryFile temp;
    bool written = false;
};

/** Waits until everything written so far on the file system holding folder is on the disk:
    one call on Linux, one per file in folder elsewhere. */
bool syncFileSystemOf (const juce::File& folder);

/** The "total_generations" a state file holds now, or -1 when it holds none. */
int storedTotalGenerations (const juce::File& stateFile);

} // namespace halvix
