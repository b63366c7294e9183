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
        generate,
        engines,
        history,
        pack
    };

    Command command = Command::help;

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
    bool resume = false; // finish a pack stopped in the same folder
};

juce::String usageText();

/** Parses the whole command line; on a usage error returns nothing and sets problem. */
std::optional<Request> parseArguments (const juce::StringArray& args, juce::String& problem);

} // namespace halvix::cli
