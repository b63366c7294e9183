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

/** Replaces a file's content with the UTF-8 bytes of text, via a temporary file that is
    renamed over the target only once it is complete, so a failed write leaves the old
    file as it was. The temporary file goes into temporaryFolder (on the target's file
    system), or beside the target when that is not a folder. */
bool replaceFileContentSafely (const juce::File& target, const juce::String& text, const juce::File& temporaryFolder = {});

/** Copies a file the same way: the target is replaced only by a complete copy, so a full
    disk leaves it as it was (or absent) instead of cut off. */
bool copyFileSafely (const juce::File& source, const juce::File& target, const juce::File& temporaryFolder = {});

/** Copies a file through a temporary file renamed into place, like copyFileSafely, but
    without waiting for the disk: the copy is whole once syncFileSystemOf has run. */
bool copyFileUnsynced (const juce::File& source, const juce::File& target, const juce::File& temporaryFolder = {});

/** A file written in full but not yet in place, so that several files can reach the disk
    in one sync before the one that names them appears. */
class StagedFile
{
public:
    /** The temporary file goes where replaceFileContentSafely would put it. */
    StagedFile (const juce::File& target, const juce::File& temporaryFolder);

    /** Writes the text to the temporary file; it is on the disk after syncFileSystemOf. */
    bool write (const juce::String& text);

    /** Renames the written file over the target. */
    bool commit();

private:
    juce::TemporaryFile temp;
    bool written = false;
};

/** Waits until everything written so far on the file system holding folder is on the disk:
    one call on Linux; elsewhere each file in folder (and every staged file on its own). */
bool syncFileSystemOf (const juce::File& folder);

/** The "total_generations" a state file holds now, or -1 when it holds none. */
int storedTotalGenerations (const juce::File& stateFile);

} // namespace halvix
