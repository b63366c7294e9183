#include "RunHistory.h"

#include "model/Keys.h"
#include "model/Utf8Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include <simdjson.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvix::cli
{

namespace
{
    const char* const kSummaryFileName = "progressions.json";
    const char* const kArchiveFolderName = "all_midis";

    // Ours nest four levels; anything much deeper is someone else's file.
    constexpr std::size_t kMaxNesting = 64;

    // More readers than this only queue for the same disk.
    constexpr unsigned kMaxReaders = 4;

    // Ours write ranks of one digit; a rank of more than nine is not ours.
    constexpr std::int64_t kMaxRank = 999999999;

    // Scores of ours lie within a few dozen of zero; a number far outside is not a score
    // of ours, and printing it as written could hand readers an exponent they choke on.
    constexpr double kMaxScoreMagnitude = 1.0e9;

    /** A score as people read it, or false for a number that is no score of ours: the
        program rounds scores to three decimals, and the summary's doubles carry the
        binary noise of that (20.800000000000001). */
    bool readableScore (double value, std::string& token)
    {
        if (! std::isfinite (value) || std::abs (value) >= kMaxScoreMagnitude)
            return false;

        char text[64];
        std::snprintf (text, sizeof (text), "%.3f", value);
        token = text;
        token.erase (token.find_last_not_of ('0') + 1);
        if (token.back() == '.')
            token += '0';
        if (token == "-0.0")
            token = "0.0";
        return true;
    }

    /** The summary's parser, one per thread: it keeps its buffers from one summary to the
        next. */
    simdjson::dom::parser& summaryParser()
    {
        thread_local simdjson::dom::parser parser = []
        {
            simdjson::dom::parser made ((std::size_t) kMaxSummaryBytes);
            // The depth is the parser's limit from the start; it keeps it when it grows.
            if (made.allocate (64 * 1024, kMaxNesting) != simdjson::SUCCESS)
                made = simdjson::dom::parser (0); // parses nothing: every summary is "not ours"
            return made;
        }();
        return parser;
    }

    /** Text a summary shows: a string without zero characters. */
    bool readText (simdjson::dom::element value, std::string& out)
    {
        std::string_view text;
        if (value.get_string().get (text) != simdjson::SUCCESS || text.find ('\0') != std::string_view::npos)
            return false;
        out.assign (text.data(), text.size());
        return true;
    }

    /** A rank as the program writes it: a whole number of at most nine digits. */
    bool readRank (simdjson::dom::element value, int& rank)
    {
        std::int64_t number = 0;
        if (value.get_int64().get (number) != simdjson::SUCCESS || number > kMaxRank || number < -kMaxRank)
            return false;
        rank = (int) number;
        return true;
    }

    bool readScore (simdjson::dom::element value, std::string& score)
    {
        double number = 0.0;
        return value.get_double().get (number) == simdjson::SUCCESS && readableScore (number, score);
    }

    /** The ranked results; any member of a result may come in any order, and a name given
        twice counts as its last, as in the rest of the summary. */
    bool readVariations (simdjson::dom::element value, std::vector<HistoryTemplate>& templates)
    {
        simdjson::dom::array variations;
        if (value.get_array().get (variations) != simdjson::SUCCESS)
            return false;

        templates.clear();
        for (const auto variation : variations)
        {
            simdjson::dom::object members;
            if (variation.get_object().get (members) != simdjson::SUCCESS)
                return false;

            HistoryTemplate entry;
            bool haveRank = false, haveName = false, haveScore = false;

            for (const auto member : members)
            {
                if (member.key == "rank")
                {
                    if (! (haveRank = readRank (member.value, entry.rank)))
                        return false;
                }
                else if (member.key == "template")
                {
                    if (! (haveName = readText (member.value, entry.name)))
                        return false;
                }
                else if (member.key == "emotional_score")
                {
                    if (! (haveScore = readScore (member.value, entry.score)))
                        return false;
                }
            }

            if (! (haveRank && haveName && haveScore))
                return false;
            templates.push_back (std::move (entry));
        }

        return ! templates.empty();
    }

    /** Reads a parsed summary; false when it is not one this program writes. */
    bool readSummary (simdjson::dom::element document, HistoryRun& run)
    {
        simdjson::dom::object members;
        if (document.get_object().get (members) != simdjson::SUCCESS)
            return false;

        bool haveKey = false, haveEngine = false, haveProfile = false, haveVariations = false;

        for (const auto member : members)
        {
            bool ok = true;
            if (member.key == "key")
                ok = haveKey = readText (member.value, run.key);
            else if (member.key == "engine_model")
                ok = haveEngine = readText (member.value, run.engine);
            else if (member.key == "bounce_profile")
                ok = haveProfile = readText (member.value, run.bounceProfile);
            else if (member.key == "variations_ranked")
                ok = haveVariations = readVariations (member.value, run.templates);

            if (! ok)
                return false;
        }

        if (! (haveKey && haveEngine && haveProfile && haveVariations))
            return false;

        // Escapes can spell what UTF-8 cannot hold (a lone surrogate); the texts shown
        // are checked, the rest was checked as bytes by the parser.
        const auto isText = [] (const std::string& text)
        { return isWellFormedUtf8 (text.data(), text.size()); };

        return isText (run.key) && isText (run.engine) && isText (run.bounceProfile)
               && std::all_of (run.templates.begin(), run.templates.end(), [&] (const HistoryTemplate& t)
                               { return isText (t.name); });
    }

    /** Parses a summary held in a buffer with simdjson's padding after size; data may
        start with the byte-order mark an editor might add. */
    bool parsePaddedSummary (const char* data, std::size_t size, HistoryRun& run)
    {
        if (size >= 3 && (unsigned char) data[0] == 0xef && (unsigned char) data[1] == 0xbb && (unsigned char) data[2] == 0xbf)
        {
            data += 3;
            size -= 3;
        }

        simdjson::dom::element document;
        return summaryParser().parse (data, size, false).get (document) == simdjson::SUCCESS && readSummary (document, run);
    }

    bool isDigits (const std::string& text, std::size_t from, std::size_t count)
    {
        return std::all_of (text.begin() + (std::ptrdiff_t) from,
                            text.begin() + (std::ptrdiff_t) (from + count),
                            [] (char c)
                            { return c >= '0' && c <= '9'; });
    }

    /** The run's date as shown: from its folder name ("20250114_093512_045_..."), which is
        when it started, in the local time of then; folders named otherwise (renamed by
        hand) show the summary's time. Either way the order is the summary's time. */
    void dateRun (HistoryRun& run, const std::string& folderName, const struct stat& summaryInfo)
    {
#if defined(__APPLE__)
        const auto& written = summaryInfo.st_mtimespec;
#else
        const auto& written = summaryInfo.st_mtim;
#endif
        run.writtenSeconds = (std::int64_t) written.tv_sec;
        run.writtenNanoseconds = (long) written.tv_nsec;

        if (folderName.size() >= 19 && isDigits (folderName, 0, 8) && folderName[8] == '_'
            && isDigits (folderName, 9, 6) && folderName[15] == '_' && isDigits (folderName, 16, 3))
        {
            const auto& n = folderName;
            run.dateTime = n.substr (0, 4) + "-" + n.substr (4, 2) + "-" + n.substr (6, 2) + " "
                           + n.substr (9, 2) + ":" + n.substr (11, 2) + ":" + n.substr (13, 2);
            return;
        }

        struct tm local
        {
        };
        const time_t seconds = written.tv_sec;
        localtime_r (&seconds, &local);

        char date[32];
        std::strftime (date, sizeof (date), "%Y-%m-%d %H:%M:%S", &local);
        run.dateTime = date;
    }

    enum class SummaryState
    {
        read,
        missing,
        unreadable,
        tooLarge
    };

    /** Reads a summary without ever blocking: a pipe or a device in its place is refused
        before anything is read from it. */
    SummaryState readSummaryFile (const std::string& path, std::vector<char>& buffer, std::size_t& size, struct stat& info)
    {
        const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return errno == ENOENT ? SummaryState::missing : SummaryState::unreadable;

        struct Closer
        {
            int fd;
            ~Closer() { ::close (fd); }
        } closer { fd };

        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
            return SummaryState::unreadable;

        if (info.st_size > kMaxSummaryBytes)
            return SummaryState::tooLarge;

        // One byte more than the limit shows a file that grew while being read.
        // One buffer for every summary, filled without being cleared first, with the
        // padding the parser reads past the end.
        const auto capacity = (std::size_t) kMaxSummaryBytes + 1;
        buffer.resize (capacity + simdjson::SIMDJSON_PADDING);
        std::size_t filled = 0;

        while (filled < capacity)
        {
            const auto got = ::read (fd, buffer.data() + filled, capacity - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return SummaryState::unreadable;
            if (got == 0)
                break;
            filled += (std::size_t) got;
        }

        if (filled > (std::size_t) kMaxSummaryBytes)
            return SummaryState::tooLarge;

        size = filled;
        return SummaryState::read;
    }

    bool equalsIgnoringCase (const std::string& a, const std::string& b)
    {
        return a.size() == b.size()
               && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y)
                              { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
    }

    /** Text for one line of output: control characters (a foreign summary may hold line
        breaks) become spaces. */
    std::string oneLine (const std::string& text)
    {
        auto line = text;
        for (auto& c : line)
            if ((unsigned char) c < 0x20 || c == 0x7f)
                c = ' ';
        return line;
    }

    void writeJsonString (std::ostream& out, const std::string& text)
    {
        out << '"';
        for (const auto c : text)
        {
            switch (c)
            {
                case '"':
                    out << "\\\"";
                    break;
                case '\\':
                    out << "\\\\";
                    break;
                case '\n':
                    out << "\\n";
                    break;
                case '\r':
                    out << "\\r";
                    break;
                case '\t':
                    out << "\\t";
                    break;
                default:
                    if ((unsigned char) c < 0x20 || c == 0x7f)
                    {
                        char escaped[8];
                        std::snprintf (escaped, sizeof (escaped), "\\u%04x", (unsigned) c);
                        out << escaped;
                    }
                    else
                        out << c;
            }
        }
        out << '"';
    }
} // namespace

bool parseRunSummary (const char* data, std::size_t size, HistoryRun& run)
{
    // simdjson reads a little past the end of the text: a copy gives it room.
    std::vector<char> padded (size + simdjson::SIMDJSON_PADDING);
    std::copy (data, data + size, padded.begin());
    return parsePaddedSummary (padded.data(), size, run);
}

std::vector<HistoryRun> readRunHistory (const std::string& exportFolder, HistorySkips& skips)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> folders;

    std::error_code error;
    for (fs::directory_iterator it (exportFolder, error), end; ! error && it != end; it.increment (error))
    {
        const auto name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || name == kArchiveFolderName)
            continue;

        std::error_code typeError;
        if (it->is_directory (typeError))
            folders.push_back (it->path());
    }

    // Reading and checking the summaries is most of the work, and each is on its own:
    // every core takes folders from the same list.
    const auto workerCount = std::clamp (std::thread::hardware_concurrency(), 1u, kMaxReaders);
    std::vector<std::vector<HistoryRun>> found (workerCount);
    std::vector<HistorySkips> skipped (workerCount);
    std::atomic<std::size_t> next { 0 };

    const auto work = [&] (unsigned worker)
    {
        std::vector<char> buffer;
        std::size_t size = 0;

        for (auto i = next++; i < folders.size(); i = next++)
        {
            const auto& folder = folders[i];
            struct stat info
            {
            };

            switch (readSummaryFile ((folder / kSummaryFileName).string(), buffer, size, info))
            {
                case SummaryState::missing:
                    ++skipped[worker].missing;
                    continue;
                case SummaryState::unreadable:
                    ++skipped[worker].unreadable;
                    continue;
                case SummaryState::tooLarge:
                    ++skipped[worker].tooLarge;
                    continue;
                case SummaryState::read:
                    break;
            }

            HistoryRun run;
            if (! parsePaddedSummary (buffer.data(), size, run))
            {
                ++skipped[worker].notOurs;
                continue;
            }

            dateRun (run, folder.filename().string(), info);
            const auto path = folder.string();
            run.folder = textFromUntrustedUtf8 (path.data(), path.size()).toStdString(); // a name may be any bytes
            found[worker].push_back (std::move (run));
        }
    };

    std::vector<std::thread> helpers;
    for (unsigned worker = 1; worker < workerCount; ++worker)
    {
        try
        {
            helpers.emplace_back (work, worker);
        }
        catch (const std::system_error&)
        {
            break; // no thread to be had: the others share the list
        }
    }

    work (0);
    for (auto& helper : helpers)
        helper.join();

    std::vector<HistoryRun> runs;
    for (unsigned worker = 0; worker < workerCount; ++worker)
    {
        runs.insert (runs.end(), std::make_move_iterator (found[worker].begin()), std::make_move_iterator (found[worker].end()));
        skips.missing += skipped[worker].missing;
        skips.unreadable += skipped[worker].unreadable;
        skips.tooLarge += skipped[worker].tooLarge;
        skips.notOurs += skipped[worker].notOurs;
    }

    std::sort (runs.begin(), runs.end(), [] (const HistoryRun& a, const HistoryRun& b)
               {
                   if (a.writtenSeconds != b.writtenSeconds)
                       return a.writtenSeconds > b.writtenSeconds;
                   if (a.writtenNanoseconds != b.writtenNanoseconds)
                       return a.writtenNanoseconds > b.writtenNanoseconds;
                   return a.folder > b.folder; });
    return runs;
}

std::vector<HistoryRun> filterRunHistory (const std::vector<HistoryRun>& runs, const HistoryFilter& filter)
{
    std::vector<HistoryRun> kept;

    for (const auto& run : runs)
    {
        if (filter.last > 0 && (int) kept.size() >= filter.last)
            break;

        if (! filter.engine.empty() && ! equalsIgnoringCase (run.engine, filter.engine))
            continue;

        if (filter.byKey)
        {
            // Enharmonic spellings are the same key: C# minor finds Db minor runs too.
            KeySpec key;
            String resolved, error;
            if (! parseKey (String::fromUTF8 (run.key.data(), (int) run.key.size()), key, resolved, error)
                || key.rootPc != filter.keyPitchClass || key.mode.toStdString() != filter.keyMode)
                continue;
        }

        kept.push_back (run);
    }

    return kept;
}

void printHistoryText (std::ostream& out, const std::vector<HistoryRun>& runs)
{
    for (const auto& run : runs)
    {
        out << run.dateTime << " | " << oneLine (run.key) << " | " << oneLine (run.engine)
            << " | Bounce " << oneLine (run.bounceProfile);

        for (const auto& entry : run.templates)
            out << " | " << entry.rank << " " << oneLine (entry.name) << " (" << entry.score << ")";

        out << " | " << oneLine (run.folder) << '\n';
    }
}

void printHistoryJson (std::ostream& out, const std::vector<HistoryRun>& runs)
{
    out << '[';
    bool firstRun = true;

    for (const auto& run : runs)
    {
        out << (firstRun ? "\n" : ",\n") << "  {\"date_time\": ";
        firstRun = false;

        auto isoDate = run.dateTime;
        isoDate[10] = 'T';
        writeJsonString (out, isoDate);
        out << ", \"key\": ";
        writeJsonString (out, run.key);
        out << ", \"engine_model\": ";
        writeJsonString (out, run.engine);
        out << ", \"bounce_profile\": ";
        writeJsonString (out, run.bounceProfile);
        out << ", \"templates\": [";

        bool firstTemplate = true;
        for (const auto& entry : run.templates)
        {
            out << (firstTemplate ? "" : ", ") << "{\"rank\": " << entry.rank << ", \"template\": ";
            firstTemplate = false;
            writeJsonString (out, entry.name);
            out << ", \"emotional_score\": " << entry.score << '}';
        }

        out << "], \"run_folder\": ";
        writeJsonString (out, run.folder);
        out << '}';
    }

    out << (runs.empty() ? "]\n" : "\n]\n");
}

} // namespace halvix::cli
