/*
 * Tests call parseArguments through a small parse helper that turns C-string words into a
 * juce::StringArray, then check either the Request it returns or the problem text it leaves
 * behind. The key tests run each accepted spelling through generate, history and pack, and each
 * command must resolve it to the same canonical key. Refused keys, counts over the limit and
 * malformed numbers must each produce a one-line error followed by a pointer to the matching help.
 * Tempo is the exception: it is clamped, not refused, and the clamp is reported as a note. Help
 * and version are checked on their own.
 */
#include <gtest/gtest.h>

#include "CliArguments.h"

#include <vector>

using halvix::cli::parseArguments;
using halvix::cli::Request;

namespace
{
// Each word is decoded as UTF-8 before parsing, so the multi-byte test words reach parseArguments
// as characters and not as single bytes.
std::optional<Request> parse (const std::vector<const char*>& words, juce::String& problem)
{
    juce::StringArray args;
    for (const auto* word : words)
        args.add (juce::String::fromUTF8 (word));
    return parseArguments (args, problem);
}

// For tests that only look at the Request; the problem text is thrown away.
std::optional<Request> parse (const std::vector<const char*>& words)
{
    juce::String problem;
    return parse (words, problem);
}

/** The usage error of a command line that must be refused. */
juce::String refusal (const std::vector<const char*>& words)
{
    juce::String problem;
    const auto request = parse (words, problem);
    // A non-fatal expectation, so a loop keeps going when a line is wrongly accepted; the problem
    // returned then is usually empty, and the caller's check on it fails as well.
    EXPECT_FALSE (request.has_value()) << "accepted";
    return problem;
}
} // namespace

TEST (CliArguments, KeyTextIsReadOnlyWhenItMeansOneKey)
{
    // Every spelling is given to generate, history and pack alike.
    const std::pair<const char*, const char*> accepted[] = {
        { "C# minor", "C# minor" }, // the documented spellings
        { "Eb major", "Eb major" },
        { "F#m", "F# minor" },
        { "c#m", "C# minor" },
        { "Eb", "Eb major" }, // a note alone is major
        { "Bb", "Bb major" },
        { "C#minor", "C# minor" },
        { "Amin", "A minor" },
        { "A min", "A minor" },
        { "Dmaj", "D major" },
        { "D maj", "D major" },
        { "  g#   MINOR ", "G# minor" },
        { "EB MAJOR", "Eb major" }, // any letter case, the flat's too
        { "BBm", "Bb minor" },
        { "AM", "A minor" }, // m in any case, as the engine reads it
        { "Cb major", "Cb major" },
        { "e# minor", "E# minor" },
    };

    // For each spelling, generate must store the canonical text, history must turn on key
    // filtering and keep the mode, and pack must hold exactly one key with the same canonical
    // text.
    for (const auto& [text, key] : accepted)
    {
        juce::String problem;
        const auto generate = parse ({ "generate", "--key", text }, problem);
        ASSERT_TRUE (generate.has_value()) << text << ": " << problem;
        EXPECT_EQ (generate->key, key) << text;

        const auto history = parse ({ "history", "--key", text }, problem);
        ASSERT_TRUE (history.has_value()) << text << ": " << problem;
        EXPECT_TRUE (history->filter.byKey);
        // keyMode must equal the canonical key's text after its first space, so "F#m" gives
        // "minor" and "Eb" gives "major".
        EXPECT_EQ (history->filter.keyMode, juce::String (key).fromFirstOccurrenceOf (" ", false, false).toStdString()) << text;

        const auto pack = parse ({ "pack", "--out", "p", "--keys", text }, problem);
        ASSERT_TRUE (pack.has_value()) << text << ": " << problem;
        ASSERT_EQ (pack->packKeys.size(), 1u) << text;
        EXPECT_EQ (pack->packKeys[0].text, key) << text;
    }

    const char* refused[] = { "C# moll", "c sharp minor", "Es-Dur", "Bb M\xc4\xb0NOR", "A-minor", "C#m7", "C# dorian", "H major", "", "   ", "m", "C##", "Cbb", "C #", "C mi", "C majo", "C minor minor", "Bb7", "Cmajor7", "C\xe2\x99\xaf minor", "\xef\xbc\xa3 minor", "C\tminor" };

    for (const auto* text : refused)
    {
        // generate's error must quote the text exactly as given, untrimmed; for history only the
        // prefix is checked.
        EXPECT_TRUE (refusal ({ "generate", "--key", text }).startsWith (juce::String ("unknown key: \"") + juce::String::fromUTF8 (text) + "\"")) << text;
        EXPECT_TRUE (refusal ({ "history", "--key", text }).startsWith ("unknown key: ")) << text;
        // A blank item is a broken list rather than a key.
        const auto packProblem = refusal ({ "pack", "--out", "p", "--keys", (juce::String ("C minor,") + juce::String::fromUTF8 (text)).toRawUTF8() });
        // "C minor," goes first so that the list itself is valid and only the refused item can
        // fail. An item that trims to nothing gets the list-format error, and every other item
        // gets the unknown-key error.
        EXPECT_TRUE (packProblem.startsWith (juce::String (text).trim().isEmpty() ? "--keys needs all or a comma-separated list" : "unknown key in --keys: ")) << text;
    }
}

TEST (CliArguments, OptionsTakeTheirValueAfterAnEqualsSign)
{
    // Every value uses the --name=value form. The engine keeps the case it was given ("tandu"),
    // while pack's --engines below comes back as "Zentri".
    const auto request = parse ({ "generate", "--key=Eb", "--engine=tandu", "--bpm=90", "--runs=3", "--seed=7" });
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->key, "Eb major");
    EXPECT_EQ (request->engine, "tandu");
    EXPECT_EQ (request->bpm, 90);
    EXPECT_EQ (request->runs, 3);
    EXPECT_EQ (request->seed, 7u);

    // In the equals form the --keys value stays one argument even though it contains a space; its
    // comma still splits it into two keys.
    const auto pack = parse ({ "pack", "--out=dir", "--keys=C minor,F#m", "--engines=zentri", "--runs-per=2", "--resume" });
    ASSERT_TRUE (pack.has_value());
    EXPECT_EQ (pack->outDir, "dir");
    EXPECT_EQ (pack->packKeys.size(), 2u);
    EXPECT_EQ (pack->packEngines, juce::StringArray ("Zentri"));
    EXPECT_EQ (pack->runsPerKey, 2);
    EXPECT_TRUE (pack->resume);
}

TEST (CliArguments, CountsHaveALimit)
{
    juce::String problem;
    // 100000 is the inclusive upper limit for both --runs and --runs-per.
    ASSERT_TRUE (parse ({ "generate", "--runs", "100000" }).has_value());
    ASSERT_TRUE (parse ({ "pack", "--out", "p", "--runs-per", "100000" }).has_value());

    // Beyond the limit, including the counts that used to overflow the pack's total.
    for (const auto* runs : { "100001", "100000000", "2147483647", "99999999999" })
    {
        // The whole message is checked: the allowed range, the rejected text as typed, a newline,
        // then the generate help pointer.
        EXPECT_EQ (refusal ({ "generate", "--runs", runs }), juce::String ("--runs needs a whole number from 1 to 100000: ") + runs + "\nRun 'halvix-cli generate --help' for more information.");
        EXPECT_TRUE (refusal ({ "pack", "--out", "p", "--keys", "C minor", "--runs-per", runs }).startsWith (juce::String ("--runs-per needs a whole number from 1 to 100000: ") + runs + "\n"));
    }
}

TEST (CliArguments, NumbersMeanWhatTheySay)
{
    // Each of these must be refused: a hex prefix, a leading zero, either sign, a fraction, an
    // exponent, one past the unsigned 32-bit maximum, blank text and empty text.
    for (const auto* seed : { "0x10", "010", "+5", "-1", "1.5", "1e3", "4294967296", " ", "" })
        EXPECT_TRUE (refusal ({ "generate", "--seed", seed }).startsWith ("--seed needs a whole number from 0 to 4294967295")) << seed;

    // Both ends of the unsigned 32-bit range are accepted exactly.
    EXPECT_EQ (parse ({ "generate", "--seed", "0" })->seed, 0u);
    EXPECT_EQ (parse ({ "generate", "--seed", "4294967295" })->seed, 4294967295u);

    // A tempo out of range is clamped, and said.
    const std::tuple<const char*, int, const char*> tempos[] = {
        { "10", 50, "tempo 10 is below 50 BPM; using 50" },
        { "999", 220, "tempo 999 is above 220 BPM; using 220" },
        { "99999999999", 220, "tempo 99999999999 is above 220 BPM; using 220" },
        { "-5", 50, "tempo -5 is below 50 BPM; using 50" },
        { "50", 50, nullptr },
        { "220", 220, nullptr },
        { "+90", 90, nullptr },
    };
    // Tempo is read more loosely than the seed: a leading plus is allowed, and any value outside
    // 50 to 220 is clamped, even one beyond the int range, with the note added to request->notes.
    // A value inside the range adds no note.
    for (const auto& [text, bpm, note] : tempos)
    {
        for (const auto* command : { "generate", "pack" })
        {
            // pack is refused without --out, so only pack gets "--out p".
            const auto request = juce::String (command) == "pack" ? parse ({ command, "--out", "p", "--bpm", text }) : parse ({ command, "--bpm", text });
            ASSERT_TRUE (request.has_value()) << text;
            EXPECT_EQ (request->bpm, bpm) << text;
            EXPECT_EQ (request->notes, note != nullptr ? juce::StringArray (note) : juce::StringArray()) << text;
        }
    }
}

TEST (CliArguments, HelpAndVersion)
{
    EXPECT_EQ (parse ({ "--version" })->command, Request::Command::version);
    EXPECT_EQ (halvix::cli::versionText(), "halvix-cli " HALVIX_PROJECT_VERSION); // from the project line of CMakeLists.txt

    for (const auto* command : { "generate", "history", "pack", "engines" })
    {
        // Help wins over everything else on the line, a bad value or a missing --out too.
        const auto request = parse ({ command, "--bpm", "fast", "--help" });
        ASSERT_TRUE (request.has_value()) << command;
        EXPECT_EQ (request->command, Request::Command::help);
        EXPECT_TRUE (request->helpText.contains (juce::String ("Usage: halvix-cli ") + command)) << request->helpText;
    }

    EXPECT_TRUE (parse ({ "--help" })->helpText.isEmpty()); // the whole usage
}

TEST (CliArguments, UsageErrorsAreOneLineAndAPointerToHelp)
{
    // Unknown commands, and options given before any command, point to the top-level help; every
    // other error points to the named command's help.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        { { "frobnicate" }, "unknown command: frobnicate\nRun 'halvix-cli --help' for more information." },
        { { "--key=Eb" }, "unknown command: --key=Eb\nRun 'halvix-cli --help' for more information." },
        { { "generate", "--loud" }, "unknown option: --loud\nRun 'halvix-cli generate --help' for more information." },
        { { "generate", "--bpm" }, "--bpm needs a value\nRun 'halvix-cli generate --help' for more information." },
        { { "generate", "--key", "C", "--random" }, "--key and --random exclude each other\nRun 'halvix-cli generate --help' for more information." },
        { { "engines", "--verbose" }, "engines takes no options: --verbose\nRun 'halvix-cli engines --help' for more information." },
        { { "pack", "--keys", "all" }, "pack needs --out DIR\nRun 'halvix-cli pack --help' for more information." },
        { { "history", "--last", "0" }, "--last needs a whole number of at least 1: 0\nRun 'halvix-cli history --help' for more information." },
    };

    // The whole text is compared, so an extra line or a change of wording fails.
    for (const auto& [words, message] : cases)
        EXPECT_EQ (refusal (words), message);
}
