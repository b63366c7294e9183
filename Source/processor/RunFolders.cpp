#include "RunFolders.h"

#if ! JUCE_WINDOWS
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#endif

namespace halvix
{

namespace
{
    const char* const kArchiveFolderName = "all_midis";
    const char* const kSummaryFileName = "progressions.json";

#if ! JUCE_WINDOWS
    // One thread per this many folders: up to one per core when the checks are served
    // from the page cache, up to kMaxThreads when they wait on the disk, which answers
    // several requests at once.
    constexpr size_t kFoldersPerThread = 512;
    constexpr unsigned kMaxThreads = 16;

    // Folders checked first in this thread, timed to tell a warm cache from a cold one, and
    // the time per check above which the disk is taken to be cold (a cached check takes
    // about a microsecond; a disk read, tens to thousands).
    constexpr size_t kProbeFolders = 256;
    constexpr std::chrono::microseconds kColdCheckTime { 10 };

    struct Entry
    {
        ino_t inode;
        std::string summaryPath; // relative to the export root
    };

    /** The entries that may be run folders: folders, links, and what the file system does
        not type; their summaries' paths sorted by the folder's inode, so that a cold disk
        reads the inode table in order instead of jumping about. */
    std::vector<Entry> candidatesIn (int rootFd)
    {
        std::vector<Entry> entries;

        const auto listingFd = ::dup (rootFd);
        auto* listing = listingFd >= 0 ? ::fdopendir (listingFd) : nullptr;
        if (listing == nullptr)
        {
            if (listingFd >= 0)
                ::close (listingFd);
            return entries;
        }

        while (const auto* entry = ::readdir (listing))
        {
            if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                continue;

            const auto* name = entry->d_name;
            if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0 || std::strcmp (name, kArchiveFolderName) == 0)
                continue;

            entries.push_back ({ entry->d_ino, std::string (name) + "/" + kSummaryFileName });
        }

        ::closedir (listing);

        std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
                   { return a.inode < b.inode; });
        return entries;
    }

    /** One stat per folder, relative to the open root: "name/progressions.json" fails for
        anything that is not a folder (or a link to one), so the folder needs no stat of its own. */
    bool holdsSummary (int rootFd, const Entry& entry)
    {
        struct stat info;
        return ::fstatat (rootFd, entry.summaryPath.c_str(), &info, 0) == 0 && S_ISREG (info.st_mode);
    }
#endif
} // namespace

int countRunFolders (const juce::File& exportRoot)
{
#if JUCE_WINDOWS
    int count = 0;
    for (const auto& folder : exportRoot.findChildFiles (juce::File::findDirectories, false))
        if (folder.getFileName() != kArchiveFolderName && folder.getChildFile (kSummaryFileName).existsAsFile())
            ++count;
    return count;
#else
    const auto rootFd = ::open (exportRoot.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return 0;

    const auto entries = candidatesIn (rootFd);

    // The first folders tell whether the checks wait on the disk: from the page cache
    // each takes a few microseconds of processor time, shared out over the cores; from a
    // cold disk each waits for reads, and more threads than cores keep the disk busy with
    // many requests at once.
    std::atomic<int> count { 0 };
    const auto probeEnd = std::min (entries.size(), kProbeFolders);
    const auto probeStart = std::chrono::steady_clock::now();
    for (size_t i = 0; i < probeEnd; ++i)
        if (holdsSummary (rootFd, entries[i]))
            ++count;

    const auto rest = entries.size() - probeEnd;
    const bool waitsOnDisk = std::chrono::steady_clock::now() - probeStart > kColdCheckTime * (int) probeEnd;
    const auto cores = (size_t) juce::jmax (1u, std::thread::hardware_concurrency());
    const auto threads = (unsigned) juce::jlimit<size_t> (1, waitsOnDisk ? kMaxThreads : cores, rest / kFoldersPerThread);

    auto countSlice = [&] (unsigned slice)
    {
        int found = 0;
        // Interleaved, so that the threads walk the inode order from the start together.
        for (auto i = probeEnd + slice; i < entries.size(); i += threads)
            if (holdsSummary (rootFd, entries[i]))
                ++found;
        count += found;
    };

    std::vector<std::thread> helpers;
    unsigned started = 1;
    try
    {
        for (; started < threads; ++started)
            helpers.emplace_back (countSlice, started);
    }
    catch (const std::system_error&)
    {
        // No thread to be had: this one counts the slices left over.
    }

    countSlice (0);
    for (auto slice = started; slice < threads; ++slice)
        countSlice (slice);
    for (auto& helper : helpers)
        helper.join();

    ::close (rootFd);
    return count;
#endif
}

} // namespace halvix
