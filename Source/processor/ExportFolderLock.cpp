#include "ExportFolderLock.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace halvix
{

namespace
{
    const char* const kLockFileName = ".halvix_lock";

    // Polling steps while the lock is busy: short first, since sections are short.
    constexpr int kFirstPollMs = 1;
    constexpr int kLongestPollMs = 20;
} // namespace

ExportFolderLock::ExportFolderLock (const juce::File& exportRoot, int timeoutMs)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (exportRoot, timeoutMs);
#else
    const auto path = exportRoot.getChildFile (kLockFileName).getFullPathName();
    const auto handle = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    // A folder that cannot hold the lock file cannot hold the state either: the writes
    // that follow fail and say so, without a wait here.
    if (handle < 0)
        return;

    // flock belongs to the open file, not the process, so two instances in one host
    // exclude each other as two processes do.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    auto pollMs = kFirstPollMs;

    for (;;)
    {
        if (::flock (handle, LOCK_EX | LOCK_NB) == 0)
        {
            fd = handle;
            return;
        }

        if (errno != EWOULDBLOCK && errno != EINTR)
            break; // a file system without locks: nothing to wait for

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            waitedInVain = true;
            break;
        }

        juce::Thread::sleep (pollMs);
        pollMs = juce::jmin (kLongestPollMs, pollMs * 2);
    }

    ::close (handle);
#endif
}

ExportFolderLock::~ExportFolderLock()
{
#if ! JUCE_WINDOWS
    if (fd >= 0)
        ::close (fd); // releases the lock
#endif
}

juce::String ExportFolderLock::busyNote (const juce::File& exportRoot)
{
    return "halvix: " + exportRoot.getFullPathName() + " stayed locked by another instance for "
           + juce::String (kExportLockTimeoutMs / 1000) + " s; went on without the lock";
}

} // namespace halvix
