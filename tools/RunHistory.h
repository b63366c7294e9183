#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The runs already filed in an export folder, read back from their summaries
// ("progressions.json") for `halvix-cli history`. Nothing here writes anything.

namespace halvix::cli
{

/** One ranked result as a summary lists it. */
struct HistoryTemplate
{
    int rank = 0;
    std::string name;
    std::string score; // rounded to the three decimals the program scores with
};

/** One run, as the history shows it. */
struct HistoryRun
{
    // When the summary was last written, the order of the history: a moment, unlike the
    // local time in the folder's name, which a time-zone or daylight-saving change moves.
    std::int64_t writtenSeconds = 0; // since the epoch
    long writtenNanoseconds = 0;
    std::string dateTime; // "YYYY-MM-DD hh:mm:ss", as the folder's name has it
    std::string key;
    std::string engine;
    std::string bounceProfile;
    std::vector<HistoryTemplate> templates;
    std::string folder;
};

/** Why run folders were left out of the history. */
struct HistorySkips
{
    int missing = 0;
    int unreadable = 0;
    int tooLarge = 0;
    int notOurs = 0;

    int total() const { return missing + unreadable + tooLarge + notOurs; }
};

/** A summary larger than this is not one of ours: a real one is a few kilobytes. */
constexpr std::int64_t kMaxSummaryBytes = 1024 * 1024;

/** Reads a summary's text; false when it is not a summary this program writes. */
bool parseRunSummary (const char* data, std::size_t size, HistoryRun& run);

/** Every run folder of the export folder with a readable summary, newest first. */
std::vector<HistoryRun> readRunHistory (const std::string& exportFolder, HistorySkips& skips);

struct HistoryFilter
{
    int last = 0; // 0: all
    bool byKey = false;
    int keyPitchClass = 0;
    std::string keyMode;
    std::string engine; // canonical name, empty: all
};

/** The runs the filter keeps, still newest first. */
std::vector<HistoryRun> filterRunHistory (const std::vector<HistoryRun>& runs, const HistoryFilter& filter);

/** One line per run: date and time, key, engine, rhythm profile, templates, folder. */
void printHistoryText (std::ostream& out, const std::vector<HistoryRun>& runs);

/** One JSON array with an object per run. */
void printHistoryJson (std::ostream& out, const std::vector<HistoryRun>& runs);

} // namespace halvix::cli
