#pragma once

#if HALVIX_UNIT_ENGINE
#error "The engine calls nothing above it: do not include processor headers from engine code."
#endif

#include <juce_core/juce_core.h>

namespace halvix
{

/** How long a section waits for another instance to finish with the export folder. The
    sections hold the lock for a few milliseconds, so a wait this long means the holder
    is stuck; the window or the command line then goes on rather than hang. */
constexpr int kExportLockTimeoutMs = 5000;

/** The lock that every instance sharing an export folder (the app, plug-ins in any host,
    the command line) holds around its short read-change-write sections: the counter and
    the state file, the start-up writes. It is a lock on a file inside the folder, which
    the system releases when its holder dies, so a killed process never blocks anyone. */
class ExportFolderLock final
{
public:
    /** Takes the lock, waiting at most timeoutMs while another holder has it. */
    explicit ExportFolderLock (const juce::File& exportRoot, int timeoutMs = kExportLockTimeoutMs);
    ~ExportFolderLock();

    bool isLocked() const noexcept { return fd >= 0; }

    /** True when another holder kept the lock for the whole wait. */
    bool timedOut() const noexcept { return waitedInVain; }

    /** The note for a section that went on without the lock after the wait. */
    static juce::String busyNote (const juce::File& exportRoot);

private:
    int fd = -1;
    bool waitedInVain = false;

    JUCE_DECLARE_NON_COPYABLE (ExportFolderLock)
};

} // namespace halvix
