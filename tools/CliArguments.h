#pragma once

#include "RunHistory.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// The command line's words: what each command accepts, read into one Request before
// anything is touched, so a usage error leaves the export folder as it was.

namespace halvix::cli
{

/** A key of a pack: its text as the engine resolves it and its folder name. */
struct PackKey
{
    juce::String text; // "C# minor"
    juce::String slug; // "cs_minor"
};

struct Request
{
    enum class Command
    {
        help,
        version,
        generate,
        engines,
        history,
        pack
    };

    Command command = Command::help;
    juce::String helpText; // one command's help; empty for the whole usage
    juce::StringArray notes; // said on stderr before anything runs (a clamped tempo)

    // generate
    juce::String key { "C# minor" };
    bool randomKey = false;
    juce::String engine;
    int runs = 1;

    // generate and pack
    int bpm = 0;
    std::optional<std::uint32_t> seed;

    // history
    HistoryFilter filter;
    bool json = false;

    // pack
    juce::String outDir;
    std::vector<PackKey> packKeys;
    juce::StringArray packEngines; // canonical names
    int runsPerKey = 1;
    bool resume = false; // go on with a pack stopped earlier in the same folder
};

/** The most runs one generate makes, and the most of each key and engine in a pack. */
constexpr int kMaxRuns = 100000;

juce::String usageText();

/** "halvix-cli 0.1.0". */
juce::String versionText();

/** Parses the whole command line; on a usage error returns nothing and sets problem to
    a one-line message and a line pointing to --help. */
std::optional<Request> parseArguments (const juce::StringArray& args, juce::String& problem);

} // namespace halvix::cli
