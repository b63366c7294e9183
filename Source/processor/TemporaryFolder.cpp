#include "TemporaryFolder.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace halvix
{

#if ! JUCE_WINDOWS
namespace
{
    const char* const kTemporariesFolderName = ".halvix_tmp";
    const char* const kLockSuffix = ".lock";
    const char* const kSetAsideName = ".halvix_tmp.set_aside";

    // Folder names are random; a clash is only retried a few times.
    constexpr int kMaxNameDraws = 16;

    // The hex digits of a 64-bit number, as juce::String::toHexString writes them.
    constexpr size_t kMaxDrawnNameLength = 16;

    // A run's files sit one or two folders deep; anything deeper was not made here.
    constexpr int kMaxRemovalDepth = 8;

    // Names tried when setting a folder aside beside earlier ones.
    constexpr int kMaxSetAsideNames = 100;

    /** An open file descriptor, closed when it goes. */
    class Descriptor
    {
    public:
        explicit Descriptor (int fdToOwn)
            : fd (fdToOwn)
        {
        }

        Descriptor (Descriptor&& other) noexcept
            : fd (other.release())
        {
        }

        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }

        int get() const { return fd; }
        bool isOpen() const { return fd >= 0; }

        int release()
        {
            const auto owned = fd;
            fd = -1;
            return owned;
        }

    private:
        int fd;

        JUCE_DECLARE_NON_COPYABLE (Descriptor)
    };

    /** A name this class gives its folders (and, with the suffix, their lock files). */
    bool isDrawnName (const std::string& name)
    {
        if (name.empty() || name.size() > kMaxDrawnNameLength)
            return false;

        for (const auto c : name)
            if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;

        return true;
    }

    bool endsWithLockSuffix (const std::string& name)
    {
        const auto suffixLength = std::strlen (kLockSuffix);
        return name.size() > suffixLength && name.compare (name.size() - suffixLength, suffixLength, kLockSuffix) == 0;
    }

    /** Made by this user on the export folder's file system: the only things we remove. */
    bool isOurs (const struct stat& info, dev_t device)
    {
        return info.st_uid == ::geteuid() && info.st_dev == device;
    }

    Descriptor openFolder (int parentFd, const char* name)
    {
        return Descriptor (::openat (parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }

    std::vector<std::string> entryNames (int folderFd)
    {
        std::vector<std::string> names;

        // fdopendir takes the descriptor it is given; closedir closes it.
        const auto copy = ::dup (folderFd);
        if (copy < 0)
            return names;

        auto* listing = ::fdopendir (copy);
        if (listing == nullptr)
        {
            ::close (copy);
            return names;
        }

        while (const auto* entry = ::readdir (listing))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.emplace_back (entry->d_name);

        ::closedir (listing);
        return names;
    }

    /** Removes a folder and what is in it, without following any link: only regular files
        and folders of ours go; anything else (a link, another user's file) stays, and so
        then does the folder holding it. */
    bool removeOurFolder (int parentFd, const char* name, dev_t device, int depth = 0)
    {
        if (depth > kMaxRemovalDepth)
            return false;

        const auto folder = openFolder (parentFd, name);
        struct stat info;
        if (! folder.isOpen() || ::fstat (folder.get(), &info) != 0 || ! S_ISDIR (info.st_mode) || ! isOurs (info, device))
            return false;

        for (const auto& entry : entryNames (folder.get()))
        {
            struct stat entryInfo;
            if (::fstatat (folder.get(), entry.c_str(), &entryInfo, AT_SYMLINK_NOFOLLOW) != 0 || ! isOurs (entryInfo, device))
                continue;

            if (S_ISDIR (entryInfo.st_mode))
                removeOurFolder (folder.get(), entry.c_str(), device, depth + 1);
            else if (S_ISREG (entryInfo.st_mode))
                ::unlinkat (folder.get(), entry.c_str(), 0);
        }

        return ::unlinkat (parentFd, name, AT_REMOVEDIR) == 0;
    }

    void removeOurFile (int parentFd, const char* name, dev_t device)
    {
        struct stat info;
        if (::fstatat (parentFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode) && isOurs (info, device))
            ::unlinkat (parentFd, name, 0);
    }

    /** Renames an entry to a name nothing has, never replacing anything. */
    bool renameWithoutReplacing (int folderFd, const char* from, const std::string& to)
    {
#if JUCE_LINUX
        return ::renameat2 (folderFd, from, folderFd, to.c_str(), RENAME_NOREPLACE) == 0;
#else
        // The export folder's lock is held, so no other instance names anything here meanwhile.
        struct stat info;
        if (::fstatat (folderFd, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            return false;
        return ::renameat (folderFd, from, folderFd, to.c_str()) == 0;
#endif
    }

    juce::String describe (const struct stat& info, dev_t device)
    {
        if (S_ISLNK (info.st_mode))
            return "a link";
        if (! S_ISDIR (info.st_mode))
            return "not a folder";
        if (info.st_uid != ::geteuid())
            return "another user's folder";
        if (info.st_dev != device)
            return "on another file system";
        return {};
    }

    /** The export root opened, with its file system in device; closed when it cannot be. */
    Descriptor openRoot (const juce::File& exportRoot, dev_t& device)
    {
        Descriptor root (::open (exportRoot.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info;
        if (! root.isOpen() || ::fstat (root.get(), &info) != 0)
            return Descriptor (-1);
        device = info.st_dev;
        return root;
    }

    /** ".halvix_tmp" opened when it is a real folder of ours; closed otherwise. */
    Descriptor openTemporaries (int rootFd, dev_t device)
    {
        auto folder = openFolder (rootFd, kTemporariesFolderName);
        struct stat info;
        if (folder.isOpen() && (::fstat (folder.get(), &info) != 0 || ! isOurs (info, device)))
            return Descriptor (-1);
        return folder;
    }
} // namespace
#endif

TemporaryFolder::TemporaryFolder (const juce::File& exportRoot)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (exportRoot);
#else
    dev_t device = 0;
    const auto root = openRoot (exportRoot, device);
    if (! root.isOpen())
        return;

    if (::mkdirat (root.get(), kTemporariesFolderName, 0777) != 0 && errno != EEXIST)
        return;

    // Whatever stands there now must be a real folder of ours: never write through a link.
    const auto parentFd = openTemporaries (root.get(), device);
    if (! parentFd.isOpen())
        return;

    const auto parent = exportRoot.getChildFile (kTemporariesFolderName);

    for (int draw = 0; draw < kMaxNameDraws; ++draw)
    {
        const auto name = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString();
        const auto lockName = name + kLockSuffix;

        // The lock file comes first and goes last, so a folder is never without it.
        Descriptor handle (::openat (parentFd.get(), lockName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (! handle.isOpen())
        {
            if (errno == EEXIST)
                continue;
            return;
        }

        if (::flock (handle.get(), LOCK_EX | LOCK_NB) == 0 && ::mkdirat (parentFd.get(), name.c_str(), 0777) == 0)
        {
            dir = parent.getChildFile (name);
            lockFd = handle.release();
            return;
        }

        ::unlinkat (parentFd.get(), lockName.c_str(), 0);
    }
#endif
}

TemporaryFolder::~TemporaryFolder()
{
#if ! JUCE_WINDOWS
    if (lockFd < 0)
        return;

    dev_t device = 0;
    if (const auto root = openRoot (dir.getParentDirectory().getParentDirectory(), device); root.isOpen())
    {
        const auto parentFd = openTemporaries (root.get(), device);
        if (parentFd.isOpen())
        {
            const auto name = dir.getFileName().toStdString();
            removeOurFolder (parentFd.get(), name.c_str(), device);
            removeOurFile (parentFd.get(), (name + kLockSuffix).c_str(), device);
        }
    }

    ::close (lockFd);
#endif
}

juce::String TemporaryFolder::removeStale (const juce::File& exportRoot)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (exportRoot);
    return {};
#else
    dev_t device = 0;
    const auto root = openRoot (exportRoot, device);
    if (! root.isOpen())
        return {};

    struct stat info;
    if (::fstatat (root.get(), kTemporariesFolderName, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};

    const auto parent = exportRoot.getChildFile (kTemporariesFolderName);
    const auto problem = describe (info, device);

    if (problem.isNotEmpty())
    {
        // Not ours to empty: whatever it is (a link to someone's files, perhaps) moves
        // out of the way whole, and a real folder of ours takes its place.
        for (int attempt = 1; attempt <= kMaxSetAsideNames; ++attempt)
        {
            const auto asideName = std::string (kSetAsideName) + (attempt > 1 ? "_" + std::to_string (attempt) : std::string());
            if (renameWithoutReplacing (root.get(), kTemporariesFolderName, asideName))
                return parent.getFullPathName() + " was " + problem + ", not halvix's own folder for temporary files; renamed it to "
                       + juce::String (asideName) + " and left its content untouched";

            if (errno != EEXIST && errno != ENOTEMPTY)
                break;
        }

        return parent.getFullPathName() + " is " + problem + ", not halvix's own folder for temporary files; left it untouched, "
               + "temporary files go beside their targets";
    }

    const auto parentFd = openTemporaries (root.get(), device);
    if (! parentFd.isOpen())
        return {};

    const auto names = entryNames (parentFd.get());

    for (const auto& name : names)
    {
        if (! endsWithLockSuffix (name))
        {
            // A folder of ours whose lock file is gone: its owner is gone too.
            const auto lockName = name + kLockSuffix;
            struct stat lockInfo;
            if (isDrawnName (name) && ::fstatat (parentFd.get(), lockName.c_str(), &lockInfo, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
                removeOurFolder (parentFd.get(), name.c_str(), device);
            continue;
        }

        const auto folderName = name.substr (0, name.size() - std::strlen (kLockSuffix));
        if (! isDrawnName (folderName))
            continue;

        const Descriptor handle (::openat (parentFd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat lockInfo;
        if (! handle.isOpen() || ::fstat (handle.get(), &lockInfo) != 0 || ! S_ISREG (lockInfo.st_mode) || ! isOurs (lockInfo, device))
            continue;

        // Taking the lock proves its owner gone; keep it while removing, so the
        // folder cannot be handed to anyone in between.
        if (::flock (handle.get(), LOCK_EX | LOCK_NB) == 0)
        {
            struct stat folderInfo;
            const auto folderGone = ::fstatat (parentFd.get(), folderName.c_str(), &folderInfo, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;

            // The lock file goes only with its folder, or when the folder never came.
            if (folderGone || removeOurFolder (parentFd.get(), folderName.c_str(), device))
                ::unlinkat (parentFd.get(), name.c_str(), 0);
        }
    }

    return {};
#endif
}

} // namespace halvix
