#include "TemporaryFolder.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace halvix
{

namespace
{
    const char* const kTemporariesFolderName = ".halvix_tmp";
    const char* const kLockSuffix = ".lock";

    // Folder names are random; a clash is only retried a few times.
    constexpr int kMaxNameDraws = 16;

    juce::File lockFileOf (const juce::File& folder)
    {
        return folder.getSiblingFile (folder.getFileName() + kLockSuffix);
    }
} // namespace

TemporaryFolder::TemporaryFolder (const juce::File& exportRoot)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (exportRoot);
#else
    const auto parent = exportRoot.getChildFile (kTemporariesFolderName);
    if (! parent.createDirectory())
        return;

    for (int draw = 0; draw < kMaxNameDraws; ++draw)
    {
        const auto candidate = parent.getChildFile (juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

        // The lock file comes first and goes last, so a folder is never without it.
        const auto handle = ::open (lockFileOf (candidate).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (handle < 0)
        {
            if (errno == EEXIST)
                continue;
            return;
        }

        if (::flock (handle, LOCK_EX | LOCK_NB) == 0 && ::mkdir (candidate.getFullPathName().toRawUTF8(), 0777) == 0)
        {
            dir = candidate;
            lockFd = handle;
            return;
        }

        lockFileOf (candidate).deleteFile();
        ::close (handle);
    }
#endif
}

TemporaryFolder::~TemporaryFolder()
{
#if ! JUCE_WINDOWS
    if (lockFd < 0)
        return;

    dir.deleteRecursively (false);
    lockFileOf (dir).deleteFile();
    ::close (lockFd);
#endif
}

void TemporaryFolder::removeStale (const juce::File& exportRoot)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (exportRoot);
#else
    const auto parent = exportRoot.getChildFile (kTemporariesFolderName);
    if (! parent.isDirectory())
        return;

    for (const auto& entry : parent.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        if (entry.getFileName().endsWith (kLockSuffix))
        {
            const auto handle = ::open (entry.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
            if (handle < 0)
                continue;

            // Taking the lock proves its owner gone; keep it while removing, so the
            // folder cannot be handed to anyone in between.
            if (::flock (handle, LOCK_EX | LOCK_NB) == 0)
            {
                const auto folder = entry.getSiblingFile (entry.getFileName().dropLastCharacters ((int) std::strlen (kLockSuffix)));
                folder.deleteRecursively (false);
                entry.deleteFile();
            }

            ::close (handle);
        }
        else if (! lockFileOf (entry).exists())
        {
            // A folder without its lock file, or anything else put here: nobody's.
            if (entry.isDirectory())
                entry.deleteRecursively (false);
            else
                entry.deleteFile();
        }
    }
#endif
}

} // namespace halvix
