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

/** A chord as the summary ("start_beat" included) and the state blob (without it) keep it. */
juce::var chordToVar (const ChordData& chord, bool withStartBeat);

/** The text of a run's "progressions.json". */
juce::String runSummaryText (const juce::String& key, const std::vector<VariationData>& variations, const GenerationTelemetry& telemetry);

/** Why a file or folder could not be written: the system's error number and the place
    it was meant for (for a write staged in the temporary folder, its final place). */
struct WriteFailure
{
    int errorNumber = 0;
    juce::File target;
    bool reading = false; // the source of a copy failed, not the copy

    /** In plain words, naming the path that really failed: "No space left on the disk
        holding …", "… is read-only", "No permission to write in …", "… is a file, not a
        folder", "… is a folder, not a file"; otherwise the system's words and the path. */
    juce::String describe() const;

    /** describe() where it has plain words, otherwise the system's words alone, for a
        message that names the path itself. */
    juce::String cause() const;
};

/** describe() for an error number and a target, for failures found without a write. */
juce::String describeWriteFailure (int errorNumber, const juce::File& target);

/** Replaces a file's content with the UTF-8 bytes of text, via a temporary file that is
    renamed over the target only once it is complete and synced, so a failed write leaves
    the old file as it was. Every write and the close are checked. The temporary file goes
    into temporaryFolder (on the target's file system), or beside the target when that is
    not a folder. On failure, failure (when given) says why. */
bool replaceFileContentSafely (const juce::File& target, const juce::String& text, const juce::File& temporaryFolder = {}, WriteFailure* failure = nullptr);

/** Copies a file the same way: the target is replaced only by a complete copy (sizes
    compared), so a full disk leaves it as it was (or absent) instead of cut off. */
bool copyFileSafely (const juce::File& source, const juce::File& target, const juce::File& temporaryFolder = {}, WriteFailure* failure = nullptr);

/** Copies a file through a temporary file renamed into place, like copyFileSafely, but
    without waiting for the disk: the copy is whole once syncFileSystemOf has run. */
bool copyFileUnsynced (const juce::File& source, const juce::File& target, const juce::File& temporaryFolder = {}, WriteFailure* failure = nullptr);

/** A file written in full but not yet in place, so that several files can reach the disk
    in one sync before the one that names them appears. */
class StagedFile
{
public:
    /** The temporary file goes where replaceFileContentSafely would put it. */
    StagedFile (const juce::File& target, const juce::File& temporaryFolder);

    /** Removes the temporary file unless it was committed. */
    ~StagedFile();

    /** Writes the text to the temporary file; it is on the disk after syncFileSystemOf. */
    bool write (const juce::String& text, WriteFailure* failure = nullptr);

    /** Copies a file into the temporary file, sizes compared; on the disk after
        syncFileSystemOf. */
    bool writeCopyOf (const juce::File& source, WriteFailure* failure = nullptr);

    /** Renames the written file over the target. */
    bool commit (WriteFailure* failure = nullptr);

    /** Another final place for the file, before it is committed. */
    void retarget (const juce::File& newTarget) { target = newTarget; }

    juce::File getTarget() const { return target; }

private:
    juce::File target, temp;
    bool written = false;

    JUCE_DECLARE_NON_COPYABLE (StagedFile)
};

/** Waits until everything written so far on the file system holding folder is on the disk:
    one call on Linux; elsewhere each file in folder (and every staged file on its own). */
bool syncFileSystemOf (const juce::File& folder, WriteFailure* failure = nullptr);

/** Makes a folder and any missing folders above it; true when it is a folder now. */
bool createFolder (const juce::File& folder, WriteFailure* failure = nullptr);

/** What moveFolderIntoPlace did. */
enum class FolderMove
{
    moved,
    nameTaken, // something is there already, and it was left alone
    failed
};

/** Renames a folder (written in full in the temporary folder) to its place, in one step,
    and never over anything that is there: a run folder appears whole or not at all. */
FolderMove moveFolderIntoPlace (const juce::File& folder, const juce::File& place, WriteFailure* failure = nullptr);

/** The "total_generations" a state file holds now, or -1 when it holds none. */
int storedTotalGenerations (const juce::File& stateFile);

} // namespace halvix
