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
    while it lives; a folder whose lock anyone can take belongs to a dead process.

    Only what this class made is ever removed: a real folder or file owned by this user,
    on the export folder's file system, named as this class names them. Links are never
    followed, and a ".halvix_tmp" that is not a real folder of ours is renamed aside whole. */
class TemporaryFolder final
{
public:
    /** Makes a fresh folder; folder() is empty when that fails, or when ".halvix_tmp" is
        not a real folder of ours. Call it while holding the export folder's lock, so that
        no start-up removes it before it is locked. */
    explicit TemporaryFolder (const juce::File& exportRoot);

    /** Removes the folder; it is empty unless a write is under way. */
    ~TemporaryFolder();

    juce::File folder() const { return dir; }

    /** Removes every folder left by a process that has died, and nothing of a live one.
        A ".halvix_tmp" that is not a real folder of ours (a link, a file, another user's
        or another file system's) is renamed aside untouched: the result then says so, in
        words for the user; otherwise it is empty. Call it while holding the export
        folder's lock. */
    static juce::String removeStale (const juce::File& exportRoot);

private:
    juce::File dir;
    int lockFd = -1;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

} // namespace halvix
