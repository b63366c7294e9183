#include "PluginProcessor.h"
#include "ExportFolderLock.h"
#include "ProcessorFiles.h"
#include "TemporaryFolder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace halvix
{

namespace
{
    // The state file holds four members; anything far larger is not ours, and reading
    // it whole could exhaust memory.
    constexpr juce::int64 kMaxStateFileBytes = 64 * 1024;

    // A real state file nests one level and its numbers have at most 10 digits. Deeper
    // nesting and longer numbers were never ours; such a file reads as unreadable.
    constexpr size_t kMaxJsonNesting = 32;
    constexpr int kMaxNumberDigits = 18;
    constexpr int kMaxExponentDigits = 5;
    constexpr std::uint64_t kFirstNumberTooLong = 1000000000000000000ull; // 10^18: 19 digits

    const char* const kArchiveFolderName = "all_midis";
    const char* const kSummaryFileName = "progressions.json";

    /** A regular file, or a link to one. File::existsAsFile also says yes to pipes and
        devices, and copying a pipe blocks until someone writes to it, copying /dev/zero
        never ends. */
    bool isRegularFile (const juce::File& file)
    {
#if JUCE_WINDOWS
        return file.existsAsFile();
#else
        struct stat info;
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
    }

    /** Collects the state file's values as JUCE's var holds them (an int where JUCE's own JSON
        reader made an int, an int64 or a double where it made those), so that each member
        converts to text or int exactly as before. It refuses what no state file of ours
        holds and what the old reader could not take: nesting deeper than kMaxJsonNesting,
        numbers with a run of more than kMaxNumberDigits digits (kMaxExponentDigits in an
        exponent), and an empty member name. */
    class StateFileValues final : public nlohmann::json_sax<nlohmann::json>
    {
    public:
        juce::var result;

        bool null() override { return add ({}); }
        bool boolean (bool value) override { return add (value); }
        bool number_integer (number_integer_t value) override { return addInteger (value < 0, value < 0 ? 0 - (std::uint64_t) value : (std::uint64_t) value); }
        bool number_unsigned (number_unsigned_t value) override { return addInteger (false, value); }
        bool number_float (number_float_t value, const string_t& text) override { return hasShortDigitRuns (text) && add (value); }
        bool string (string_t& value) override { return add (juce::String::fromUTF8 (value.data(), (int) value.size())); }
        bool binary (binary_t&) override { return false; }
        bool start_object (std::size_t) override { return open (new juce::DynamicObject()); }
        bool start_array (std::size_t) override { return open (juce::Array<juce::var>()); }
        bool end_object() override { return close(); }
        bool end_array() override { return close(); }

        bool key (string_t& name) override
        {
            pendingName = juce::String::fromUTF8 (name.data(), (int) name.size());
            return pendingName.isNotEmpty();
        }

        bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    private:
        std::vector<juce::var> open_;
        juce::String pendingName;

        static bool hasShortDigitRuns (const std::string& number)
        {
            int run = 0;
            bool exponent = false;
            for (const auto c : number)
            {
                exponent = exponent || c == 'e' || c == 'E';
                run = (c >= '0' && c <= '9') ? run + 1 : 0;
                if (run > (exponent ? kMaxExponentDigits : kMaxNumberDigits))
                    return false;
            }
            return true;
        }

        bool addInteger (bool negative, std::uint64_t magnitude)
        {
            if (magnitude >= kFirstNumberTooLong)
                return false;

            const auto value = negative ? -(juce::int64) magnitude : (juce::int64) magnitude;
            // JUCE's reader keeps an int while the magnitude fits in 31 bits.
            return add ((magnitude >> 31) != 0 ? juce::var (value) : juce::var ((int) value));
        }

        bool add (const juce::var& value)
        {
            if (open_.empty())
                result = value;
            else if (auto* object = open_.back().getDynamicObject())
                object->setProperty (pendingName, value);
            else
                open_.back().append (value);
            return true;
        }

        bool open (const juce::var& container)
        {
            if (open_.size() >= kMaxJsonNesting)
                return false;
            add (container);
            open_.push_back (container);
            return true;
        }

        bool close()
        {
            open_.pop_back();
            return true;
        }
    };

    /** The state file's object, or void for anything that is not a readable JSON object. */
    juce::var readStateObject (const juce::File& file)
    {
        if (! isRegularFile (file))
            return {};

        const auto size = file.getSize();
        if (size <= 0 || size > kMaxStateFileBytes)
            return {};

        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > kMaxStateFileBytes)
            return {};

        // nlohmann's reader skips a byte-order mark, checks the UTF-8 of every string and
        // keeps its own stack, so no nesting can exhaust ours. Text after the object is
        // ignored, as JUCE's reader always did.
        const auto* data = static_cast<const char*> (bytes.getData());
        StateFileValues values;
        if (! nlohmann::json::sax_parse (data, data + bytes.getSize(), &values, nlohmann::json::input_format_t::json, false))
            return {};

        // var counts an array as an object too; only a real JSON object will do.
        return values.result.getDynamicObject() != nullptr ? values.result : juce::var();
    }

    /** A member read as int the way var converts it, but clamped instead of wrapping. */
    int readInt (const juce::var& value)
    {
        constexpr auto lo = (double) std::numeric_limits<int>::min();
        constexpr auto hi = (double) std::numeric_limits<int>::max();

        auto clamp = [&] (double d)
        { return (int) juce::jlimit (lo, hi, d); };

        if (value.isDouble())
        {
            const auto d = (double) value;
            return std::isnan (d) ? 0 : clamp (d);
        }

        if (value.isInt64())
            return clamp ((double) (juce::int64) value);

        if (value.isString())
            return clamp ((double) value.toString().getLargeIntValue());

        return (int) value;
    }

    bool holdsRunSummary (const juce::File& folder)
    {
        return isRegularFile (folder.getChildFile (kSummaryFileName));
    }

    /** Renames a file or folder to a name that nothing has, never replacing what is there. */
    bool renameWithoutReplacing (const juce::File& from, const juce::File& to)
    {
#if JUCE_LINUX
        return ::renameat2 (AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(), RENAME_NOREPLACE) == 0;
#elif JUCE_MAC
        return ::renamex_np (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8(), RENAME_EXCL) == 0;
#else
        return ! to.exists() && from.moveFileTo (to);
#endif
    }

    /** Whether the file holds the first bytes of original, and no more than it has. */
    bool isBeginningOf (const juce::File& file, const juce::File& original)
    {
        juce::FileInputStream part (file), whole (original);
        if (! part.openedOk() || ! whole.openedOk() || part.getTotalLength() > whole.getTotalLength())
            return false;

        constexpr int kChunk = 64 * 1024;
        juce::HeapBlock<char> a (kChunk), b (kChunk);
        for (;;)
        {
            const auto n = part.read (a, kChunk);
            if (n <= 0)
                return part.isExhausted();
            if (whole.read (b, n) != n || std::memcmp (a, b, (size_t) n) != 0)
                return false;
        }
    }

    /** Every entry below a folder, as relative paths; links are listed, never entered. */
    void listTree (const juce::File& folder, const juce::String& prefix, juce::Array<std::pair<juce::String, juce::File>>& entries)
    {
        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            const auto path = prefix + child.getFileName();
            entries.add ({ path, child });
            if (child.isDirectory() && ! child.isSymbolicLink())
                listTree (child, path + "/", entries);
        }
    }

    enum class ImportedCopy
    {
        absent,
        whole,
        partial, // what an interrupted copy left: to be completed
        foreign // a folder of that name that is no copy of the run: not ours to touch
    };

    /** How far the copy of an older run folder got. Whole: every regular file of the run is
        there at its full size. Partial: all the copy holds are the run's folders and the
        run's files or their first bytes. Anything else in it makes it someone else's. */
    ImportedCopy judgeCopy (const juce::File& run, const juce::File& copy)
    {
        if (! copy.exists() && ! copy.isSymbolicLink())
            return ImportedCopy::absent;
        if (copy.isSymbolicLink() || ! copy.isDirectory())
            return ImportedCopy::foreign;

        juce::Array<std::pair<juce::String, juce::File>> runEntries, copyEntries;
        listTree (run, {}, runEntries);

        bool whole = true;
        for (const auto& [path, file] : runEntries)
        {
            if (file.isSymbolicLink() || ! isRegularFile (file))
                continue;
            const auto copied = copy.getChildFile (path);
            if (copied.isSymbolicLink() || ! isRegularFile (copied) || copied.getSize() != file.getSize())
                whole = false;
        }

        if (whole)
            return ImportedCopy::whole;

        listTree (copy, {}, copyEntries);
        for (const auto& [path, file] : copyEntries)
        {
            const auto original = run.getChildFile (path);
            if (file.isSymbolicLink() || original.isSymbolicLink())
                return ImportedCopy::foreign;
            if (file.isDirectory() ? ! original.isDirectory() : ! (isRegularFile (file) && isRegularFile (original) && isBeginningOf (file, original)))
                return ImportedCopy::foreign;
        }

        return ImportedCopy::partial;
    }

    /** Copies a file, keeping its modification time (the run's own moment, not the
        import's); synced on its own, or left for one sync of many. */
    bool copyImported (const juce::File& source, const juce::File& target, const juce::File& temporaryFolder, bool sync)
    {
        if (! (sync ? copyFileSafely (source, target, temporaryFolder) : copyFileUnsynced (source, target, temporaryFolder)))
            return false;

        target.setLastModificationTime (source.getLastModificationTime());
        return true;
    }

    /** Copies a folder tree; symbolic links inside are skipped so a link that points
        back up the tree cannot make the copy run away. True when every copy is whole. */
    bool copyTree (const juce::File& source, const juce::File& target, const juce::File& temporaryFolder)
    {
        if (! target.createDirectory())
            return false;

        bool whole = true;
        for (const auto& child : source.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            if (child.isSymbolicLink())
                continue;

            const auto destination = target.getChildFile (child.getFileName());

            if (child.isDirectory())
                whole = copyTree (child, destination, temporaryFolder) && whole;
            else if (isRegularFile (child))
                whole = copyImported (child, destination, temporaryFolder, false) && whole;
        }

        return whole;
    }

    /** A run folder copied whole into the temporary folder, waiting for its rename into place. */
    struct StagedRun
    {
        juce::File staged, target;
        bool replacesPartialCopy;
    };

    /** Moves a whole copy into place. A partial copy there is moved aside first and removed
        once the whole one stands (its bytes are all in the original); nothing else is ever
        replaced, and when anything fails the partial copy goes back. */
    void putInPlace (const StagedRun& run, const juce::File& temporaryFolder)
    {
        const auto aside = temporaryFolder.getChildFile ("partial_" + run.target.getFileName());

        if (run.replacesPartialCopy && ! renameWithoutReplacing (run.target, aside))
            return;

        if (renameWithoutReplacing (run.staged, run.target))
            aside.deleteRecursively (false);
        else if (run.replacesPartialCopy)
            renameWithoutReplacing (aside, run.target);
    }

    void importOlderExportFolder (const juce::File& older, const juce::File& exportRoot, const juce::File& allMidisDir, const juce::File& temporaryFolder)
    {
        if (older == juce::File() || ! older.exists() || older.getFullPathName().equalsIgnoreCase (exportRoot.getFullPathName()))
            return;

        const auto olderArchive = older.getChildFile (kArchiveFolderName);

        if (olderArchive.isDirectory())
        {
            for (const auto& midi : olderArchive.findChildFiles (juce::File::findFiles, false, "*.mid"))
            {
                if (! isRegularFile (midi))
                    continue;

                // A copy cut off by an interrupted import is made whole; any other file of
                // that name is left as it is.
                const auto target = allMidisDir.getChildFile (midi.getFileName());
                const auto cutOff = isRegularFile (target) && target.getSize() < midi.getSize() && isBeginningOf (target, midi);
                if (cutOff || ! (isRegularFile (target) || target.isSymbolicLink()))
                    copyImported (midi, target, temporaryFolder, true);
            }
        }

        // A run appears whole or not at all: copied into the temporary folder first, then
        // renamed into place. Without a temporary folder the runs wait for the next start.
        std::vector<StagedRun> staged;

        if (temporaryFolder.isDirectory())
        {
            for (const auto& folder : older.findChildFiles (juce::File::findDirectories, false))
            {
                if (folder.getFileName() == kArchiveFolderName || ! holdsRunSummary (folder))
                    continue;

                const auto target = exportRoot.getChildFile (folder.getFileName());
                const auto copy = judgeCopy (folder, target);
                if (copy != ImportedCopy::absent && copy != ImportedCopy::partial)
                    continue;

                const auto staging = temporaryFolder.getChildFile ("import_" + folder.getFileName());
                if (copyTree (folder, staging, temporaryFolder))
                    staged.push_back ({ staging, target, copy == ImportedCopy::partial });
                else
                    staging.deleteRecursively (false);
            }
        }

        // One sync makes every copy durable before any of them appears under its name.
        if (! staged.empty() && ! syncFileSystemOf (exportRoot))
            return;

        for (const auto& run : staged)
            putInPlace (run, temporaryFolder);
    }

    /** A state file that is there but cannot be read (a bad byte, a cut-off write) is
        renamed aside before a new one takes its place, replacing an older copy of that
        name: the counter and the theme it held can still be mended by hand. The result
        says so, in words for the user; it is empty when there was nothing to keep. */
    juce::String keepUnreadableStateAside (const juce::File& stateFile, const juce::var& state)
    {
        if (state.getDynamicObject() != nullptr || ! isRegularFile (stateFile))
            return {};

        const auto aside = stateFile.getSiblingFile (stateFile.getFileName() + ".unreadable");
#if JUCE_WINDOWS
        const bool kept = stateFile.moveFileTo (aside);
#else
        // One rename, which replaces an older copy in the same step.
        const bool kept = ::rename (stateFile.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0;
#endif
        if (! kept)
            return stateFile.getFullPathName() + " could not be read, nor kept aside as " + aside.getFileName();

        return stateFile.getFullPathName() + " could not be read; kept it as " + aside.getFileName() + " and started a new one";
    }

    /** Tells the user, once on stderr and in the status line, what start-up had to set right. */
    void noteAtStartup (juce::String& notes, const juce::String& note)
    {
        if (note.isEmpty())
            return;

        juce::Logger::writeToLog ("halvix: " + note);
        notes = notes.isEmpty() ? note : notes + " | " + note;
    }

    int countRunFolders (const juce::File& exportRoot)
    {
        int count = 0;

        for (const auto& folder : exportRoot.findChildFiles (juce::File::findDirectories, false))
            if (folder.getFileName() != kArchiveFolderName && holdsRunSummary (folder))
                ++count;

        return count;
    }
} // namespace

juce::String toSingleLineJson (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

ExportLocation ExportLocation::forCurrentUser()
{
    return { juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("halvix_exports"),
             juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile ("halvix_exports") };
}

void HalvixAudioProcessor::runStartupSequence (const ExportLocation& location)
{
    exportRoot = location.exportRoot;
    allMidisDir = exportRoot.getChildFile (kArchiveFolderName);
    stateFile = exportRoot.getChildFile (".halvix_state.json");
    exportRoot.createDirectory();
    allMidisDir.createDirectory();

    // Instances starting together would each decide on the state file from what they read.
    const ExportFolderLock folderLock (exportRoot);
    if (folderLock.timedOut())
        juce::Logger::writeToLog (ExportFolderLock::busyNote (exportRoot));

    // Only under the lock can a folder whose lock is free be told from one just made.
    if (folderLock.isLocked())
        noteAtStartup (startupNote, TemporaryFolder::removeStale (exportRoot));

    temporaries = std::make_unique<TemporaryFolder> (exportRoot);

    importOlderExportFolder (location.olderExportFolder, exportRoot, allMidisDir, temporaryFolder());

    const auto folderCount = countRunFolders (exportRoot);
    const auto state = readStateObject (stateFile);

    if (state.getDynamicObject() != nullptr)
    {
        const auto engine = state.getProperty ("active_engine_model", {}).toString().trim();
        if (normalizeEngineId (engine).isNotEmpty())
            activeEngineModel = engine;

        const auto accent = readInt (state.getProperty ("theme_accent_index", {}));
        if (accent >= 0 && accent < kAccentCount)
            themeAccentIndex = accent;

        // A relative path would be resolved against whatever the working folder is. A
        // picture that is missing now (on a drive not mounted) keeps its place: the window
        // shows it once it is back, and every save keeps its path meanwhile.
        const auto image = state.getProperty ("theme_bg_image", {}).toString().trim();
        if (image.isNotEmpty() && juce::File::isAbsolutePath (image))
            themeBgImage = image;

        const auto stored = readInt (state.getProperty ("total_generations", {}));
        if (stored >= 0)
        {
            totalGenerations = juce::jmax (stored, folderCount);
            return;
        }
    }

    totalGenerations = folderCount;
    noteAtStartup (startupNote, keepUnreadableStateAside (stateFile, state));
    writeStateFile();
}

int storedTotalGenerations (const juce::File& stateFile)
{
    const auto state = readStateObject (stateFile);
    if (state.getDynamicObject() == nullptr)
        return -1;
    return readInt (state.getProperty ("total_generations", {}));
}

void HalvixAudioProcessor::saveState() const
{
    const ExportFolderLock folderLock (exportRoot);
    if (folderLock.timedOut())
        juce::Logger::writeToLog (ExportFolderLock::busyNote (exportRoot));

    writeStateFile();
}

bool HalvixAudioProcessor::writeStateFile (WriteFailure* failure) const
{
    // Other instances (in the same host or another) share this file: the counter on
    // disk may have moved on since we read it, and must never go down. What another
    // hand left unreadable there meanwhile is kept, as at start-up.
    const auto stored = readStateObject (stateFile);
    if (const auto note = keepUnreadableStateAside (stateFile, stored); note.isNotEmpty())
        juce::Logger::writeToLog ("halvix: " + note);

    const auto storedTotal = stored.getDynamicObject() != nullptr ? readInt (stored.getProperty ("total_generations", {})) : -1;

    auto* object = new juce::DynamicObject();
    const juce::var state (object);
    object->setProperty ("total_generations", juce::jmax (totalGenerations, storedTotal));
    object->setProperty ("active_engine_model", activeEngineModel);
    object->setProperty ("theme_accent_index", themeAccentIndex);

    if (themeBgImage.isNotEmpty())
        object->setProperty ("theme_bg_image", themeBgImage);

    return replaceFileContentSafely (stateFile, toSingleLineJson (state), temporaryFolder(), failure);
}

} // namespace halvix
