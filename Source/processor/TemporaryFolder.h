#pragma once

#if HALVIX_UNIT_ENGINE
#error "The engine calls nothing above it: do not include processor headers from engine code."
#endif

#include <juce_core/juce_core.h>

namespace halvix
{

/** One instance's folder for the temporary files of its writes, inside the export root's
    hidden ".halvix_tmp": on the same file system as every target, so the final rename
    stays atomic, and in one place, so what a killed process left is found without
    looking into every run folder. The instance holds a lock on the folder's lock file
    while it lives; a folder whose lock anyone can take belongs to a dead process. */
class TemporaryFolder final
{
public:
    /** Makes a fresh folder; folder() is empty when that fails. Call it while holding the
        export folder's lock, so that no start-up removes it before it is locked. */
    explicit TemporaryFolder (const juce::File& exportRoot);

    /** Removes the folder; it is empty unless a write is under way. */
    ~TemporaryFolder();

    juce::File folder() const { return dir; }

    /** Removes every folder left by a process that has died, and nothing of a live one.
        Call it while holding the export folder's lock. */
    static void removeStale (const juce::File& exportRoot);

private:
    juce::File dir;
    int lockFd = -1;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

} // namespace halvix
