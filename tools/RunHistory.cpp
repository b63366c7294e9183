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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvix::cli
{

namespace
{
    const char* const kSummaryFileName = "progressions.json";
    const char* const kArchiveFolderName = "all_midis";

    // Ours nest four levels; anything much deeper is someone else's file, and the reader
    // recurses once per level.
    constexpr int kMaxNesting = 64;

    // More readers than this only queue for the same disk.
    constexpr unsigned kMaxReaders = 4;

    // Ours write ranks of one digit and scores of a few; longer numbers are not ours.
    constexpr std::size_t kMaxNumberLength = 40;
    constexpr std::size_t kMaxRankDigits = 9;

    // Scores of ours lie within a few dozen of zero; a number far outside is not a score
    // of ours, and printing it as written could hand readers an exponent they choke on.
    constexpr double kMaxScoreMagnitude = 1.0e9;

    /** A score as people read it, or false for a number that is no score of ours: the
        program rounds scores to three decimals, and the summary's doubles carry the
        binary noise of that (20.800000000000001). */
    bool readableScore (std::string& token)
    {
        const auto value = std::strtod (token.c_str(), nullptr);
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

    /** A strict reader of JSON text that keeps only what the history shows and checks
        the rest while skipping it. Any fault makes the whole summary "not ours". */
    class SummaryReader
    {
    public:
        SummaryReader (const char* begin, const char* end)
            : p (begin)
            , last (end)
        {
        }

        bool readSummary (HistoryRun& run)
        {
            bool haveKey = false, haveEngine = false, haveProfile = false, haveVariations = false;

            const bool ok = readObject ([&] (const std::string& name)
                                        {
                                            if (name == "key")
                                                return haveKey = readString (run.key);
                                            if (name == "engine_model")
                                                return haveEngine = readString (run.engine);
                                            if (name == "bounce_profile")
                                                return haveProfile = readString (run.bounceProfile);
                                            if (name == "variations_ranked")
                                                return haveVariations = readVariations (run.templates);
                                            return skipValue (1); });

            skipSpace();
            return ok && p == last && haveKey && haveEngine && haveProfile && haveVariations && ! run.templates.empty();
        }

    private:
        bool readVariations (std::vector<HistoryTemplate>& templates)
        {
            templates.clear();
            return readArray ([&]
                              {
                                  HistoryTemplate entry;
                                  bool haveRank = false, haveName = false, haveScore = false;

                                  const bool ok = readObject ([&] (const std::string& name)
                                                              {
                                                                  if (name == "rank")
                                                                      return haveRank = readInt (entry.rank);
                                                                  if (name == "template")
                                                                      return haveName = readString (entry.name);
                                                                  if (name == "emotional_score")
                                                                  {
                                                                      return haveScore = readNumber (entry.score) && readableScore (entry.score);
                                                                  }
                                                                  return skipValue (2);
                                                              });

                                  if (! (ok && haveRank && haveName && haveScore))
                                      return false;

                                  templates.push_back (std::move (entry));
                                  return true; });
        }

        void skipSpace()
        {
            while (p < last && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
                ++p;
        }

        bool consume (char c)
        {
            skipSpace();
            if (p < last && *p == c)
            {
                ++p;
                return true;
            }
            return false;
        }

        template <typename OnMember>
        bool readObject (OnMember&& onMember)
        {
            if (! consume ('{'))
                return false;
            if (consume ('}'))
                return true;

            std::string name;
            for (;;)
            {
                skipSpace();
                if (! readString (name) || ! consume (':'))
                    return false;

                skipSpace();
                if (! onMember (name))
                    return false;

                if (consume (','))
                    continue;
                return consume ('}');
            }
        }

        template <typename OnElement>
        bool readArray (OnElement&& onElement)
        {
            if (! consume ('['))
                return false;
            if (consume (']'))
                return true;

            for (;;)
            {
                skipSpace();
                if (! onElement())
                    return false;

                if (consume (','))
                    continue;
                return consume (']');
            }
        }

        static int hexValue (char c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        }

        bool readHex4 (std::uint32_t& value)
        {
            if (last - p < 4)
                return false;

            value = 0;
            for (int i = 0; i < 4; ++i)
            {
                const auto digit = hexValue (*p++);
                if (digit < 0)
                    return false;
                value = value * 16 + (std::uint32_t) digit;
            }
            return true;
        }

        static void appendUtf8 (std::string& out, std::uint32_t cp)
        {
            if (cp < 0x80)
                out += (char) cp;
            else if (cp < 0x800)
            {
                out += (char) (0xc0 | (cp >> 6));
                out += (char) (0x80 | (cp & 0x3f));
            }
            else if (cp < 0x10000)
            {
                out += (char) (0xe0 | (cp >> 12));
                out += (char) (0x80 | ((cp >> 6) & 0x3f));
                out += (char) (0x80 | (cp & 0x3f));
            }
            else
            {
                out += (char) (0xf0 | (cp >> 18));
                out += (char) (0x80 | ((cp >> 12) & 0x3f));
                out += (char) (0x80 | ((cp >> 6) & 0x3f));
                out += (char) (0x80 | (cp & 0x3f));
            }
        }

        /** A string's text, escapes decoded; its bytes are checked as UTF-8 by the caller. */
        bool readString (std::string& out)
        {
            out.clear();
            return scanString (&out);
        }

        /** Reads a string, into out when it is wanted; most of a summary's strings are
            only stepped over, so plain runs of characters are copied whole, if at all. */
        bool scanString (std::string* out)
        {
            if (p >= last || *p != '"')
                return false;

            for (++p;;)
            {
                const auto* plain = p;
                while (p < last && *p != '"' && *p != '\\' && (unsigned char) *p >= 0x20)
                    ++p;

                if (out != nullptr)
                    out->append (plain, p);

                if (p >= last || (unsigned char) *p < 0x20)
                    return false;

                if (*p == '"')
                {
                    ++p;
                    return true;
                }

                if (++p >= last)
                    return false;

                std::uint32_t cp = 0;
                switch (*p++)
                {
                    case '"':
                        cp = '"';
                        break;
                    case '\\':
                        cp = '\\';
                        break;
                    case '/':
                        cp = '/';
                        break;
                    case 'b':
                        cp = '\b';
                        break;
                    case 'f':
                        cp = '\f';
                        break;
                    case 'n':
                        cp = '\n';
                        break;
                    case 'r':
                        cp = '\r';
                        break;
                    case 't':
                        cp = '\t';
                        break;
                    case 'u':
                    {
                        if (! readHex4 (cp) || cp == 0)
                            return false;

                        if (cp >= 0xd800 && cp < 0xdc00)
                        {
                            std::uint32_t low;
                            if (last - p < 2 || p[0] != '\\' || p[1] != 'u')
                                return false;
                            p += 2;
                            if (! readHex4 (low) || low < 0xdc00 || low >= 0xe000)
                                return false;
                            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                        }
                        else if (cp >= 0xdc00 && cp < 0xe000)
                            return false;
                        break;
                    }
                    default:
                        return false;
                }

                if (out != nullptr)
                    appendUtf8 (*out, cp);
            }
        }

        /** A number token exactly as written, checked against JSON's grammar. */
        bool readNumber (std::string& out)
        {
            const auto* start = p;
            const auto digits = [this]
            {
                const auto* from = p;
                while (p < last && *p >= '0' && *p <= '9')
                    ++p;
                return p - from;
            };

            if (p < last && *p == '-')
                ++p;

            if (p < last && *p == '0')
                ++p;
            else if (digits() == 0)
                return false;

            if (p < last && *p == '.')
            {
                ++p;
                if (digits() == 0)
                    return false;
            }

            if (p < last && (*p == 'e' || *p == 'E'))
            {
                ++p;
                if (p < last && (*p == '+' || *p == '-'))
                    ++p;
                if (digits() == 0)
                    return false;
            }

            if ((std::size_t) (p - start) > kMaxNumberLength)
                return false;

            out.assign (start, p);
            return true;
        }

        bool readInt (int& value)
        {
            std::string token;
            if (! readNumber (token) || token.find_first_of (".eE") != std::string::npos)
                return false;

            const bool negative = token[0] == '-';
            const auto digits = token.substr (negative ? 1 : 0);
            if (digits.size() > kMaxRankDigits)
                return false;

            value = std::stoi (digits) * (negative ? -1 : 1);
            return true;
        }

        bool skipLiteral (const char* word)
        {
            for (; *word != 0; ++word, ++p)
                if (p >= last || *p != *word)
                    return false;
            return true;
        }

        bool skipValue (int depth)
        {
            if (depth > kMaxNesting || p >= last)
                return false;

            switch (*p)
            {
                case '"':
                    return scanString (nullptr);
                case '{':
                    return readObject ([&] (const std::string&)
                                       { return skipValue (depth + 1); });
                case '[':
                    return readArray ([&]
                                      { return skipValue (depth + 1); });
                case 't':
                    return skipLiteral ("true");
                case 'f':
                    return skipLiteral ("false");
                case 'n':
                    return skipLiteral ("null");
                default:
                    return readNumber (scratch);
            }
        }

        const char* p;
        const char* last;
        std::string scratch;
    };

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
        // One buffer for every summary, filled without being cleared first.
        buffer.resize ((std::size_t) kMaxSummaryBytes + 1);
        std::size_t filled = 0;

        while (filled < buffer.size())
        {
            const auto got = ::read (fd, buffer.data() + filled, buffer.size() - filled);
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
    // The program writes no byte-order mark, but an editor saving the file might.
    if (size >= 3 && (unsigned char) data[0] == 0xef && (unsigned char) data[1] == 0xbb && (unsigned char) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }

    SummaryReader reader (data, data + size);
    if (! reader.readSummary (run))
        return false;

    // Only the texts shown must be UTF-8; checking them alone spares a pass over the
    // chords, which are never shown.
    const auto isText = [] (const std::string& text)
    { return isWellFormedUtf8 (text.data(), text.size()); };

    return isText (run.key) && isText (run.engine) && isText (run.bounceProfile)
           && std::all_of (run.templates.begin(), run.templates.end(), [&] (const HistoryTemplate& t)
                           { return isText (t.name); });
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
            if (! parseRunSummary (buffer.data(), size, run))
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
