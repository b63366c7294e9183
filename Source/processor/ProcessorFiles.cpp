#include "ProcessorFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// The file work below is POSIX: Linux and macOS, the platforms halvix is built for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvix
{

namespace
{
#if JUCE_LINUX
    // One syncfs covers every file of a run; elsewhere a staged file syncs itself.
    constexpr bool kStagedFilesWaitForOneSync = true;
#else
    constexpr bool kStagedFilesWaitForOneSync = false;
#endif

    // A name drawn for a temporary file can clash with a leftover one; draw again a few times.
    constexpr int kMaxTemporaryNameDraws = 8;

    // Copies go through a buffer of this size: MIDI files fit in one read.
    constexpr size_t kCopyBufferBytes = 64 * 1024;

    /** Every temporary file is named <target>_temp<hex>; beside the target it is hidden. */
    juce::File temporaryFileFor (const juce::File& target, const juce::File& temporaryFolder)
    {
        const auto name = target.getFileNameWithoutExtension() + "_temp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());

        if (temporaryFolder.isDirectory())
            return temporaryFolder.getNonexistentChildFile (name, target.getFileExtension(), false);

        return target.getParentDirectory().getNonexistentChildFile ("." + name, target.getFileExtension(), false);
    }

    bool fail (WriteFailure* failure, int errorNumber, const juce::File& target, bool reading = false)
    {
        if (failure != nullptr)
            *failure = { errorNumber != 0 ? errorNumber : EIO, target, reading };
        return false;
    }

    /** The folder a failure happened in: the deepest one above target that exists. */
    juce::File existingFolderAbove (const juce::File& target)
    {
        auto folder = target.getParentDirectory();
        while (! folder.isDirectory() && folder.getParentDirectory() != folder)
            folder = folder.getParentDirectory();
        return folder;
    }

    /** The first entry on the way down to target that is there but is not a folder. */
    juce::File firstNonFolderOnPathTo (const juce::File& target)
    {
        juce::Array<juce::File> path;
        for (auto f = target; f.getParentDirectory() != f; f = f.getParentDirectory())
            path.insert (0, f);

        for (const auto& f : path)
            if (f.exists() && ! f.isDirectory())
                return f;

        return target;
    }

    /** The cause of a failed write in plain words, or nothing where there are none. */
    juce::String plainWords (int errorNumber, const juce::File& target)
    {
        const auto path = target.getFullPathName();

        switch (errorNumber)
        {
            case ENOSPC:
#ifdef EDQUOT
            case EDQUOT:
#endif
                return "No space left on the disk holding " + existingFolderAbove (target).getFullPathName();
            case EFBIG:
                return "No room for a file this large (the file size limit) in " + existingFolderAbove (target).getFullPathName();
            case EROFS:
                return existingFolderAbove (target).getFullPathName() + " is read-only";
            case EACCES:
            case EPERM:
                return "No permission to write in " + existingFolderAbove (target).getFullPathName();
            case ENOTDIR:
                return firstNonFolderOnPathTo (target).getFullPathName() + " is a file, not a folder";
            case EISDIR:
                return path + " is a folder, not a file";
            case ENAMETOOLONG:
                return "The name is too long for the file system: " + path;
            case EIO:
                return "The disk holding " + existingFolderAbove (target).getFullPathName() + " failed to write (input/output error)";
            default:
                return {};
        }
    }
} // namespace

juce::String describeWriteFailure (int errorNumber, const juce::File& target)
{
    const auto words = plainWords (errorNumber, target);
    return words.isNotEmpty() ? words : "Cannot write " + target.getFullPathName() + ": " + juce::String (std::strerror (errorNumber));
}

juce::String WriteFailure::describe() const
{
    if (reading)
        return "Cannot read " + target.getFullPathName() + ": " + juce::String (std::strerror (errorNumber));

    return describeWriteFailure (errorNumber, target);
}

juce::String WriteFailure::cause() const
{
    const auto words = reading ? juce::String() : plainWords (errorNumber, target);
    return words.isNotEmpty() ? words : juce::String (std::strerror (errorNumber));
}

#if JUCE_MAC
//==============================================================================
// macOS only. A Mac's fsync hands the bytes to the drive but leaves them in the drive's own
// cache, where a power cut can still take them; F_FULLFSYNC also empties that cache.
namespace
{
    bool syncDescriptor (int fd, bool throughDriveCache)
    {
        // File systems without F_FULLFSYNC (some network shares) refuse it: fsync is all
        // they offer.
        return (throughDriveCache && ::fcntl (fd, F_FULLFSYNC) == 0) || ::fsync (fd) == 0;
    }

    bool syncDescriptorOf (const juce::File& file, bool throughDriveCache)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;

        const bool synced = syncDescriptor (fd, throughDriveCache);
        ::close (fd);
        return synced;
    }

    /** Every file in the folder and below (a run folder made in the temporary folder): each
        handed to the drive, then the drive's cache emptied once, which covers them all. */
    bool syncRunFilesThroughDriveCache (const juce::File& folder)
    {
        const auto files = folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);

        bool synced = true;
        for (const auto& file : files)
            synced = syncDescriptorOf (file, false) && synced;

        return synced && (files.isEmpty() || syncDescriptorOf (files.getLast(), true));
    }
} // namespace
//==============================================================================
#endif

namespace
{
    /** Writes every byte, however the system splits the write; errno tells why not. */
    bool writeAll (int fd, const char* data, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto written = ::write (fd, data, numBytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return false;
            if (written == 0)
            {
                errno = ENOSPC;
                return false;
            }
            data += written;
            numBytes -= (size_t) written;
        }
        return true;
    }

    /** A new temporary file for target, opened for writing; -1 with errno when none. */
    int createTemporaryFor (const juce::File& target, const juce::File& temporaryFolder, juce::File& temp)
    {
        for (int draw = 0; draw < kMaxTemporaryNameDraws; ++draw)
        {
            temp = temporaryFileFor (target, temporaryFolder);
            const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd >= 0 || errno != EEXIST)
                return fd;
        }
        return -1;
    }

    /** Ends a file written through fd: synced when asked, its size checked, closed (the
        close checked too: some file systems report a failed write only there). */
    bool finishFile (int fd, juce::int64 expectedSize, bool sync)
    {
        bool ok = true;
        if (sync)
        {
#if JUCE_MAC
            ok = syncDescriptor (fd, true);
#else
            ok = ::fsync (fd) == 0;
#endif
        }

        struct stat info;
        if (ok && ::fstat (fd, &info) != 0)
            ok = false;
        else if (ok && (juce::int64) info.st_size != expectedSize)
        {
            ok = false;
            errno = ENOSPC;
        }

        const auto savedErrno = errno;
        const bool closed = ::close (fd) == 0;
        if (! ok)
            errno = savedErrno;
        return ok && closed;
    }

    /** Writes bytes into a fresh temporary file for target; temp names it on success. */
    bool writeTemporary (const juce::File& target, const juce::File& temporaryFolder, const char* data, size_t numBytes, bool sync, juce::File& temp, WriteFailure* failure)
    {
        const int fd = createTemporaryFor (target, temporaryFolder, temp);
        if (fd < 0)
            return fail (failure, errno, target);

        if (! writeAll (fd, data, numBytes))
        {
            const auto error = errno;
            ::close (fd);
            temp.deleteFile();
            return fail (failure, error, target);
        }

        if (! finishFile (fd, (juce::int64) numBytes, sync))
        {
            const auto error = errno;
            temp.deleteFile();
            return fail (failure, error, target);
        }

        return true;
    }

    /** Copies source into a fresh temporary file for target; temp names it on success. A
        source that is not a regular file (a pipe would block, a device never end) fails. */
    bool copyToTemporary (const juce::File& source, const juce::File& target, const juce::File& temporaryFolder, bool sync, juce::File& temp, WriteFailure* failure)
    {
        const int in = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (in < 0)
            return fail (failure, errno, source, true);

        struct stat info
        {
        };
        if (::fstat (in, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            const auto error = errno;
            ::close (in);
            return fail (failure, S_ISREG (info.st_mode) ? error : EINVAL, source, true);
        }

        const int out = createTemporaryFor (target, temporaryFolder, temp);
        if (out < 0)
        {
            const auto error = errno;
            ::close (in);
            return fail (failure, error, target);
        }

        juce::HeapBlock<char> buffer (kCopyBufferBytes);
        juce::int64 copied = 0;
        int readError = 0, writeError = 0;

        for (;;)
        {
            const auto got = ::read (in, buffer.get(), kCopyBufferBytes);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                readError = errno;
            if (got <= 0)
                break;
            if (! writeAll (out, buffer.get(), (size_t) got))
            {
                writeError = errno;
                break;
            }
            copied += got;
        }
        ::close (in);

        // The copy is whole only when it holds every byte the source had when we began.
        if (readError == 0 && writeError == 0 && copied != (juce::int64) info.st_size)
            readError = EIO;

        if (readError != 0 || writeError != 0 || ! finishFile (out, copied, sync))
        {
            const auto error = writeError != 0 ? writeError : errno;
            if (readError != 0 || writeError != 0)
                ::close (out);
            temp.deleteFile();
            return readError != 0 ? fail (failure, readError, source, true) : fail (failure, error, target);
        }

        return true;
    }

    bool renameIntoPlace (const juce::File& temp, const juce::File& target, WriteFailure* failure)
    {
        if (::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;

        const auto error = errno;
        temp.deleteFile();
        return fail (failure, error, target);
    }
} // namespace

bool replaceFileContentSafely (const juce::File& target, const juce::String& text, const juce::File& temporaryFolder, WriteFailure* failure)
{
    juce::File temp;
    return writeTemporary (target, temporaryFolder, text.toRawUTF8(), text.getNumBytesAsUTF8(), true, temp, failure)
           && renameIntoPlace (temp, target, failure);
}

namespace
{
    bool copyThroughTemporary (const juce::File& source, const juce::File& target, const juce::File& temporaryFolder, bool sync, WriteFailure* failure)
    {
        if (source == target)
            return true;

        juce::File temp;
        return copyToTemporary (source, target, temporaryFolder, sync, temp, failure) && renameIntoPlace (temp, target, failure);
    }
} // namespace

bool copyFileSafely (const juce::File& source, const juce::File& target, const juce::File& temporaryFolder, WriteFailure* failure)
{
    return copyThroughTemporary (source, target, temporaryFolder, true, failure);
}

bool copyFileUnsynced (const juce::File& source, const juce::File& target, const juce::File& temporaryFolder, WriteFailure* failure)
{
    return copyThroughTemporary (source, target, temporaryFolder, false, failure);
}

StagedFile::StagedFile (const juce::File& targetToReplace, const juce::File& temporaryFolder)
    : target (targetToReplace)
    , temp (temporaryFolder)
{
}

StagedFile::~StagedFile()
{
    if (written)
        temp.deleteFile();
}

bool StagedFile::write (const juce::String& text, WriteFailure* failure)
{
    const auto folder = temp;
    written = writeTemporary (target, folder, text.toRawUTF8(), text.getNumBytesAsUTF8(), ! kStagedFilesWaitForOneSync, temp, failure);
    if (! written)
        temp = folder;
    return written;
}

bool StagedFile::writeCopyOf (const juce::File& source, WriteFailure* failure)
{
    const auto folder = temp;
    written = copyToTemporary (source, target, folder, ! kStagedFilesWaitForOneSync, temp, failure);
    if (! written)
        temp = folder;
    return written;
}

bool StagedFile::commit (WriteFailure* failure)
{
    if (! written)
        return fail (failure, EINVAL, target);

    written = false;
    return renameIntoPlace (temp, target, failure);
}

bool syncFileSystemOf (const juce::File& folder, WriteFailure* failure)
{
#if JUCE_LINUX
    // One call flushes every file and folder entry of the file system, however many the run wrote.
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail (failure, errno, folder);
    const bool synced = ::syncfs (fd) == 0;
    const auto error = errno;
    ::close (fd);
    return synced || fail (failure, error, folder);
#else
    return syncRunFilesThroughDriveCache (folder) || fail (failure, EIO, folder);
#endif
}

bool createFolder (const juce::File& folder, WriteFailure* failure)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();
    if (parent != folder && ! createFolder (parent, failure))
        return false;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || folder.isDirectory())
        return true;

    return fail (failure, errno == EEXIST ? ENOTDIR : errno, folder);
}

FolderMove moveFolderIntoPlace (const juce::File& folder, const juce::File& place, WriteFailure* failure)
{
    const auto from = folder.getFullPathName();
    const auto to = place.getFullPathName();

#if JUCE_LINUX
    if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return FolderMove::moved;
    const bool unsupported = errno == EINVAL || errno == ENOSYS;
#elif JUCE_MAC
    if (::renamex_np (from.toRawUTF8(), to.toRawUTF8(), RENAME_EXCL) == 0)
        return FolderMove::moved;
    const bool unsupported = errno == ENOTSUP || errno == EINVAL;
#else
    constexpr bool unsupported = true;
#endif

    if (! unsupported)
    {
        const auto error = errno;
        if (error == EEXIST)
            return FolderMove::nameTaken;
        fail (failure, error, place);
        return FolderMove::failed;
    }

    // Without an exclusive rename: a plain one replaces at most an empty folder (one with
    // anything in it, or a file, makes it fail), so nothing anyone kept is lost.
    struct stat info;
    if (::lstat (to.toRawUTF8(), &info) == 0)
        return FolderMove::nameTaken;

    if (::rename (from.toRawUTF8(), to.toRawUTF8()) == 0)
        return FolderMove::moved;

    const auto error = errno;
    if (error == EEXIST || error == ENOTEMPTY || error == ENOTDIR)
        return FolderMove::nameTaken;
    fail (failure, error, place);
    return FolderMove::failed;
}

} // namespace halvix
