/*
 * Turns the command line's words into one Request, or into a one-line problem with a pointer to
 * --help. parseArguments first screens the leading word, then builds a CLI11 app whose generate,
 * history, pack and engines subcommands all bind their options as raw strings into one shared
 * Words. After CLI11 parses, readGenerate, readHistory or readPack checks and converts those
 * strings with the parse and read helpers, which throw UsageError on bad input. parseArguments
 * catches CLI11's help, version and parse errors and the UsageError, so every failure ends in the
 * same message form.
 */
#include "CliArguments.h"

#include "PluginProcessor.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace halvix::cli
{

namespace
{
    /** A usage error in the command line's own words. */
    struct UsageError : std::runtime_error
    {
        // Carries the message as std::string so what() returns it. parseArguments catches this
        // apart from CLI11's own errors.
        explicit UsageError (const juce::String& message)
            : std::runtime_error (message.toStdString())
        {
        }
    };

    juce::String fromUtf8 (const std::string& text)
    {
        // The byte count comes from the std::string, and the bytes are read as UTF-8.
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    /** A whole decimal number (optional sign), saturated to the int range; nothing for other text. */
    std::optional<int> parseWholeNumber (const juce::String& text)
    {
        // Surrounding whitespace is dropped, so " 120 " reads as 120.
        auto digits = text.trim();
        const auto negative = digits.startsWithChar ('-');

        // Only one sign is stripped. "+-5" leaves "-5", which then fails the digit check below.
        if (negative || digits.startsWithChar ('+'))
            digits = digits.substring (1);

        // A lone sign, empty text or any non-digit (a point, an inner space) gives nullopt rather
        // than a partial number.
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
            return std::nullopt;

        juce::int64 value = 0;
        // Each step is capped at INT_MAX + 1 (2147483648), so a long digit string never overflows
        // int64: the largest intermediate is 21474836489.
        for (auto c : digits)
            value = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, value * 10 + (c - '0'));

        // The cap at INT_MAX + 1 lets "-2147483648" come out exactly as INT_MIN. On the positive
        // side it clamps to INT_MAX, and "-9999999999" saturates to INT_MIN.
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(),
                                   negative ? -value : value);
    }

    /** 0 to 4294967295 in plain decimal digits. A sign, a leading zero (010 could be read
        as octal), a fraction or anything larger is refused rather than read some other
        way, so a seed always means what it says. */
    std::optional<std::uint32_t> parseSeed (const juce::String& text)
    {
        // "0" alone is allowed because the leading-zero rule applies only above length 1. "007",
        // "+5" and " 5.0" are refused.
        const auto digits = text.trim();
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || (digits.length() > 1 && digits[0] == '0'))
            return std::nullopt;

        std::uint64_t value = 0;
        for (auto c : digits)
        {
            // The range is checked after every digit, so "4294967296" fails on its last digit. The
            // intermediate value (at most 4294967295 * 10 + 9) fits in 64 bits.
            value = value * 10 + (std::uint64_t) (c - '0');
            if (value > std::numeric_limits<std::uint32_t>::max())
                return std::nullopt;
        }

        // The loop keeps the value at or below the uint32 maximum, so the cast keeps it whole.
        return (std::uint32_t) value;
    }

    // Text that is not a whole number is a usage error. A number out of range is clamped and
    // reported through notes, which the caller prints before anything runs.
    int readBpm (const std::string& value, juce::StringArray& notes)
    {
        const auto text = fromUtf8 (value).trim();
        const auto bpm = parseWholeNumber (text);
        if (! bpm)
            throw UsageError ("--bpm needs a whole number: " + text);

        // The same range the editor's tempo field allows; a tempo out of it is said, not hidden.
        if (*bpm < kMinBpm)
            notes.add ("tempo " + text + " is below " + juce::String (kMinBpm) + " BPM; using " + juce::String (kMinBpm));
        else if (*bpm > kMaxBpm)
            notes.add ("tempo " + text + " is above " + juce::String (kMaxBpm) + " BPM; using " + juce::String (kMaxBpm));

        // The note quotes the trimmed text as given, while the clamped value is what the request
        // receives.
        return juce::jlimit (kMinBpm, kMaxBpm, *bpm);
    }

    // The error quotes the value untrimmed, exactly as typed.
    std::uint32_t readSeed (const std::string& value)
    {
        const auto seed = parseSeed (fromUtf8 (value));
        if (! seed)
            throw UsageError ("--seed needs a whole number from 0 to 4294967295 in plain digits: " + fromUtf8 (value));
        return *seed;
    }

    /** A count of at least 1; with a limit, at most that. */
    int readCount (const juce::String& option, const std::string& value, std::optional<int> most = {})
    {
        // Huge inputs saturate rather than fail. Without a limit, "--last 99999999999" becomes
        // 2147483647; with kMaxRuns as the limit it is refused.
        const auto number = parseWholeNumber (fromUtf8 (value));

        // The limited case is checked first, so its message names the full range: "--runs 0"
        // reports "from 1 to 100000", not "at least 1".
        if (most && (! number || *number < 1 || *number > *most))
            throw UsageError (option + " needs a whole number from 1 to " + juce::String (*most) + ": " + fromUtf8 (value));

        if (! number || *number < 1)
            throw UsageError (option + " needs a whole number of at least 1: " + fromUtf8 (value));

        return *number;
    }

    // An empty result from normalizeEngineId means no engine matched. The error lists the names
    // engineNameList gives.
    juce::String readEngine (const std::string& value)
    {
        const auto text = fromUtf8 (value);
        const auto name = normalizeEngineId (text);
        if (name.isEmpty())
            throw UsageError ("unknown engine: " + text + " (" + engineNameList() + ")");
        return name;
    }

    //==========================================================================
    // Key text

    juce::juce_wchar asciiLower (juce::juce_wchar c)
    {
        // Lowers only ASCII letters. Any other character stays as it is and so cannot match a
        // tonic or a mode word.
        return (c >= 'A' && c <= 'Z') ? (juce::juce_wchar) (c - 'A' + 'a') : c;
    }

    /** Key text halvix understands: a tonic A-G, an optional # or b, then nothing (major)
        or m, min, minor, maj or major, with or without spaces before it, in any letter case
        ("EB MAJOR" is Eb major, "C#minor" C# minor). Anything else would be read by the
        engine as some other key, so it is refused. Returns the text as the engine spells
        it ("C# minor"). */
    std::optional<juce::String> keyText (const juce::String& text)
    {
        // Worked example: "  EBm " is trimmed and lowered to "ebm". The tonic becomes "E", then
        // 'b' makes it "Eb", and the mode "m" gives "Eb minor".
        const auto trimmed = text.trim();
        juce::String lower;
        for (auto c : trimmed)
            lower += juce::String::charToString (asciiLower (c)); // never İ into i

        // The first character must be a tonic letter a-g. Text such as "h" or "#c" is refused
        // here.
        if (lower.isEmpty() || lower[0] < 'a' || lower[0] > 'g')
            return std::nullopt;

        // Turns the tonic back to upper case, since the engine spells keys that way.
        auto tonic = juce::String::charToString ((juce::juce_wchar) (lower[0] - 'a' + 'A'));
        int next = 1;
        // For "c" alone, index 1 is the end of the text and matches neither accidental. A 'b' here
        // is always read as flat, so "bb" becomes Bb.
        if (lower[next] == '#' || lower[next] == 'b')
            tonic += juce::String::charToString (lower[next++]);

        // Only spaces are skipped between the accidental and the mode, but any number of them.
        while (lower[next] == ' ')
            ++next;

        // The rest must match a mode word exactly. A leftover such as "minr" or "m7" fails instead
        // of being read loosely.
        const auto mode = lower.substring (next);
        if (mode.isEmpty() || mode == "maj" || mode == "major")
            return tonic + " major";
        if (mode == "m" || mode == "min" || mode == "minor")
            return tonic + " minor";
        return std::nullopt;
    }

    // Appended to every key error, so a wrong key also shows the accepted form.
    const char* const keyHint = "a key is a note A-G, an optional # or b, then m, min, minor, maj or major,"
                                " as in \"C# minor\", \"Eb\" or \"F#m\"";

    /** Reads key text for the engine; a usage error naming what was given otherwise. */
    KeySpec readKey (const juce::String& text, const juce::String& what, juce::String& resolved)
    {
        // The key passes two checks: keyText must accept the spelling, then parseKey must accept
        // the result. Either failure gives the same message, and parseKey's own error text is
        // dropped. resolved receives parseKey's spelling of the key.
        KeySpec key;
        juce::String error;
        const auto spelled = keyText (text);

        if (! spelled || ! parseKey (*spelled, key, resolved, error))
            throw UsageError (what + ": \"" + text + "\" (" + keyHint + ")");

        return key;
    }

    //==========================================================================
    // Lists of pack

    bool isAll (const juce::String& text)
    {
        // "ALL" and " all " both count.
        return text.trim().equalsIgnoreCase ("all");
    }

    /** The items of a comma-separated list, trimmed; false when one is empty. */
    bool splitList (const juce::String& text, juce::StringArray& items)
    {
        // Tokens are appended to items with no quote characters. A key name therefore can never
        // contain a comma.
        items.addTokens (text, ",", {});
        for (auto& item : items)
        {
            // Each item is trimmed in place through the reference, so later readers see the clean
            // text.
            item = item.trim();
            if (item.isEmpty())
                return false;
        }
        // A single empty item, as between two commas, fails the whole list, and so does a list
        // with no items.
        return ! items.isEmpty();
    }

    // Every tonic in keyPool in both modes, in pool order. Each one goes through readKey, so each
    // text is the engine's own resolved spelling.
    std::vector<PackKey> allKeys()
    {
        std::vector<PackKey> keys;
        for (const auto* tonic : keyPool)
            for (const auto* mode : { "major", "minor" })
            {
                juce::String resolved;
                const auto key = readKey (juce::String (tonic) + " " + mode, "unknown key", resolved);
                keys.push_back ({ resolved, keySlug (key) });
            }
        return keys;
    }

    // Items are deduplicated by slug and the first spelling is kept, so "Cm,c minor" gives one
    // entry. An unknown item aborts the whole list.
    std::vector<PackKey> readPackKeys (const std::string& value)
    {
        const auto text = fromUtf8 (value);
        if (isAll (text))
            return allKeys();

        juce::StringArray items;
        if (! splitList (text, items))
            throw UsageError ("--keys needs all or a comma-separated list of keys: " + text);

        std::vector<PackKey> keys;
        for (const auto& item : items)
        {
            juce::String resolved;
            const auto slug = keySlug (readKey (item, "unknown key in --keys", resolved));

            // The same key twice would only repeat its runs into the same folder.
            if (std::none_of (keys.begin(), keys.end(), [&] (const PackKey& k)
                              { return k.slug == slug; }))
                keys.push_back ({ resolved, slug });
        }
        return keys;
    }

    // For all, the list is every registry entry in registry order. For a list, each item is
    // normalized and addIfNotAlreadyThere drops a repeat of the same canonical name.
    juce::StringArray readPackEngines (const std::string& value)
    {
        const auto text = fromUtf8 (value);
        juce::StringArray engines;

        if (isAll (text))
        {
            for (const auto& engine : engineRegistry())
                engines.add (engine.name);
            return engines;
        }

        juce::StringArray items;
        if (! splitList (text, items))
            throw UsageError ("--engines needs all or a comma-separated list of engines: " + text);

        for (const auto& item : items)
        {
            const auto name = normalizeEngineId (item);
            if (name.isEmpty())
                throw UsageError ("unknown engine in --engines: " + item + " (" + engineNameList() + ")");
            engines.addIfNotAlreadyThere (name);
        }
        return engines;
    }

    //==========================================================================
    // The grammar

    /** What CLI11 collects: the words as given, checked and converted afterwards, so that
        --help wins over a bad value and each message is in the command line's own words. */
    struct Words
    {
        // Several subcommands bind the same fields (key, engine, bpm, seed). require_subcommand(0,
        // 1) lets only one subcommand be parsed, so they never fill them at once.
        std::string key, engine, bpm, runs, seed, last, out, keys, engines, runsPer;
        bool random = false, json = false, resume = false;
    };

    // Tells an option that was not given apart from one given as empty text, which an empty string
    // in Words cannot show.
    bool given (const CLI::App* command, const char* option)
    {
        return command->count (option) > 0;
    }

    // The footer of each command's help. It matches what exportLocation uses at run time.
    juce::String exportNote()
    {
        return "The export folder is ~/halvix_exports, or HALVIX_EXPORT_ROOT when it is set.";
    }

    // Only describes the options. Values stay raw strings until readGenerate, and type_name sets
    // the placeholder in the help.
    CLI::App* describeGenerate (CLI::App& app, Words& words)
    {
        auto* command = app.add_subcommand ("generate", "Runs the generator as the app does and files the results; prints each\n"
                                                        "run's status line and run folder.");
        command->add_option ("--key", words.key, "key text such as \"C# minor\", \"Eb major\", \"F#m\"\n(default C# minor)")->type_name ("KEY");
        command->add_flag ("--random", words.random, "draw a random key for every run");
        command->add_option ("--engine", words.engine, (engineNameList() + "; becomes the active engine").toStdString())->type_name ("NAME");
        command->add_option ("--bpm", words.bpm, ("tempo, clamped to " + juce::String (kMinBpm) + "-" + juce::String (kMaxBpm) + " (default " + juce::String (kDefaultBpm) + ")").toStdString())->type_name ("N");
        command->add_option ("--runs", words.runs, "number of runs, 1 to 100000 (default 1)")->type_name ("N");
        command->add_option ("--seed", words.seed, "0-4294967295: the same seed, options and runs give the\n"
                                                   "same files again; without it a seed is drawn and printed\nfirst")
            ->type_name ("N");
        command->footer (exportNote().toStdString());
        return command;
    }

    // --key and --engine are checked by readHistory and stored as a filter, not passed to the
    // processor.
    CLI::App* describeHistory (CLI::App& app, Words& words)
    {
        auto* command = app.add_subcommand ("history", "Lists past runs, newest first: date, key, engine, rhythm profile, the\n"
                                                       "templates with their scores and the run folder. Writes nothing.");
        command->add_option ("--last", words.last, "only the newest N")->type_name ("N");
        command->add_option ("--key", words.key, "only that key, in any spelling (c#m also finds Db minor)")->type_name ("KEY");
        command->add_option ("--engine", words.engine, "only that engine")->type_name ("NAME");
        command->add_flag ("--json", words.json, "one JSON array instead of lines");
        command->footer (exportNote().toStdString());
        return command;
    }

    // --out is not marked required to CLI11, so "pack --help" still works without it; readPack
    // demands it instead.
    CLI::App* describePack (CLI::App& app, Words& words)
    {
        auto* command = app.add_subcommand ("pack", "Runs every key x engine --runs-per times and lays the files out as\n"
                                                    "DIR/<engine>/<key>/<NNN>_rank<r>_<template>.mid with DIR/manifest.json\n"
                                                    "and DIR/manifest.csv.");
        command->add_option ("--out", words.out, "the pack's folder: new or empty, outside the export\nfolder (required)")->type_name ("DIR");
        command->add_option ("--keys", words.keys, "all (the default: the 24 keys) or a comma-separated\nlist (\"C minor,F#m\")")->type_name ("all|LIST");
        command->add_option ("--engines", words.engines, "all (the default: every engine) or a comma-separated list")->type_name ("all|LIST");
        command->add_option ("--runs-per", words.runsPer, "runs of each key and engine, 1 to 100000 (default 1)")->type_name ("N");
        command->add_option ("--bpm", words.bpm, "tempo, as for generate")->type_name ("N");
        command->add_option ("--seed", words.seed, "as for generate")->type_name ("N");
        command->add_flag ("--resume", words.resume, "go on with a pack that was stopped, into the same DIR\nwith the same options");
        command->footer (exportNote().toStdString());
        return command;
    }

    //==========================================================================
    // From words to a Request

    void readGenerate (const CLI::App& command, const Words& words, Request& request)
    {
        // Checked before anything else, so a bad key together with --random reports the conflict
        // first.
        if (given (&command, "--key") && words.random)
            throw UsageError ("--key and --random exclude each other");

        if (given (&command, "--key"))
        {
            juce::String resolved;
            // readKey is used to validate and resolve the key. request.key receives the resolved
            // spelling, not the user's text.
            readKey (fromUtf8 (words.key), "unknown key", resolved);
            request.key = resolved;
        }

        // The flag's value is copied whether or not it was given; it starts false.
        request.randomKey = words.random;

        // Passed on as written: the processor names the engine as the user did.
        if (given (&command, "--engine"))
        {
            // Called only to validate; the canonical name it returns is discarded.
            readEngine (words.engine);
            request.engine = fromUtf8 (words.engine);
        }

        // Without --bpm the request keeps the kDefaultBpm that parseArguments set first.
        if (given (&command, "--bpm"))
            request.bpm = readBpm (words.bpm, request.notes);
        if (given (&command, "--runs"))
            request.runs = readCount ("--runs", words.runs, kMaxRuns);
        if (given (&command, "--seed"))
            request.seed = readSeed (words.seed);
    }

    void readHistory (const CLI::App& command, const Words& words, Request& request)
    {
        // There is no upper limit here, so a very large count saturates to INT_MAX.
        if (given (&command, "--last"))
            request.filter.last = readCount ("--last", words.last);

        if (given (&command, "--key"))
        {
            juce::String resolved;
            const auto key = readKey (fromUtf8 (words.key), "unknown key", resolved);
            // The filter keeps the root pitch class and mode, not the text, so different spellings
            // of the same key select the same runs.
            request.filter.byKey = true;
            request.filter.keyPitchClass = key.rootPc;
            request.filter.keyMode = key.mode.toStdString();
        }

        if (given (&command, "--engine"))
            request.filter.engine = readEngine (words.engine).toStdString();

        request.json = words.json;
    }

    void readPack (const CLI::App& command, const Words& words, Request& request)
    {
        // Text containing only whitespace is refused, but outDir keeps the untrimmed text as
        // given.
        if (! given (&command, "--out"))
            throw UsageError ("pack needs --out DIR");

        request.outDir = fromUtf8 (words.out);
        if (request.outDir.trim().isEmpty())
            throw UsageError ("--out needs a folder");

        // Missing --keys means every key, and missing --engines is read as "all". A pack therefore
        // always has a full list of keys and engines.
        request.packKeys = given (&command, "--keys") ? readPackKeys (words.keys) : allKeys();
        request.packEngines = readPackEngines (given (&command, "--engines") ? words.engines : std::string ("all"));

        if (given (&command, "--runs-per"))
            request.runsPerKey = readCount ("--runs-per", words.runsPer, kMaxRuns);
        if (given (&command, "--bpm"))
            request.bpm = readBpm (words.bpm, request.notes);
        if (given (&command, "--seed"))
            request.seed = readSeed (words.seed);

        // A plain copy of the flag. The caller decides what resuming means for the folder.
        request.resume = words.resume;
    }

    // The one list of command names. It is used both to screen the first word and to pick the
    // command-specific --help pointer.
    const juce::StringArray& commandNames()
    {
        static const juce::StringArray names { "generate", "history", "pack", "engines" };
        return names;
    }

    /** CLI11's own errors, for what it checks itself, in the same voice as ours. */
    juce::String describe (const CLI::ParseError& error)
    {
        // CLI11's ArgumentMismatch for a missing value, such as "--bpm: 1 required N missing",
        // becomes "--bpm needs a value". Every other CLI11 message passes through unchanged.
        const auto message = fromUtf8 (error.what());

        // "--bpm: 1 required N missing"
        if (dynamic_cast<const CLI::ArgumentMismatch*> (&error) != nullptr && message.startsWith ("--"))
            return message.upToFirstOccurrenceOf (":", false, false) + " needs a value";

        return message;
    }
} // namespace

// HALVIX_VERSION is joined by literal concatenation, so it has to expand to a string literal.
juce::String versionText()
{
    return "halvix-cli " HALVIX_VERSION;
}

// The whole program's usage. main prints it when a help Request has an empty helpText.
juce::String usageText()
{
    // Each command's options are told by its own help (CLI11's, from the descriptions above).
    juce::String text;
    text << "usage: halvix-cli generate [--key \"C# minor\" | --random] [--engine NAME] [--bpm N] [--runs N] [--seed N]\n"
         << "       halvix-cli history [--last N] [--key K] [--engine E] [--json]\n"
         << "       halvix-cli pack --out DIR [--keys all|LIST] [--engines all|LIST] [--runs-per N] [--bpm B] [--seed N] [--resume]\n"
         << "       halvix-cli engines\n"
         << "       halvix-cli [COMMAND] --help | --version\n"
         << "\n"
         << "generate  runs the generator as the app does and files the results in\n"
         << "          ~/halvix_exports; prints each run's status line and run folder\n"
         << "history   lists past runs, newest first\n"
         << "pack      runs every key x engine and lays the files out as a sample pack in DIR\n"
         << "engines   lists the engines with their template and rhythm profile counts\n"
         << "\n"
         << "'halvix-cli COMMAND --help' describes a command's options. An option takes its\n"
         << "value as the next word or after '=' (--key=Eb).\n"
         << "Key text: a note A-G, an optional # or b, then m, min, minor, maj or major, in\n"
         << "any letter case, with or without a space (\"C# minor\", \"Ebmaj\", \"F#m\"); a note\n"
         << "alone is major.\n"
         << "\n"
         << "HALVIX_EXPORT_ROOT  when set, runs are filed in (and history and pack look at)\n"
         << "                    this folder instead of ~/halvix_exports, and no older\n"
         << "                    desktop folder is imported\n";
    return text;
}

std::optional<Request> parseArguments (const juce::StringArray& args, juce::String& problem)
{
    Request request;
    // Set before parsing, so only an explicit --bpm changes the tempo.
    request.bpm = kDefaultBpm;

    if (args.isEmpty())
    {
        problem = "no command given\nRun 'halvix-cli --help' for more information.";
        return std::nullopt;
    }

    const auto first = args[0];
    // A bare "help" is handled without CLI11 and always gives the whole usage; any words after it
    // are ignored.
    if (first == "help")
    {
        request.command = Request::Command::help;
        return request;
    }

    // Anything else in the first place is taken for a command the user thinks exists.
    if (! commandNames().contains (first) && first != "--help" && first != "-h" && first != "--version")
    {
        problem = "unknown command: " + first + "\nRun 'halvix-cli --help' for more information.";
        return std::nullopt;
    }

    // All four subcommands are added to this app before parsing, so CLI11 knows every name it may
    // meet.
    CLI::App app ("Generates chord progressions as MIDI files.", "halvix-cli");
    app.set_version_flag ("--version", versionText().toStdString());
    // At most one command; zero is allowed so that "--help" and "--version" alone reach their
    // flags.
    app.require_subcommand (0, 1);
    app.option_defaults()->multi_option_policy (CLI::MultiOptionPolicy::TakeLast); // the last one given counts
    // Sets the option column width of CLI11's help layout.
    app.get_formatter()->column_width (22);

    Words words;
    // With extras allowed, unknown words are kept in remaining() instead of raising CLI11's error,
    // so the message below can name them in this program's wording.
    for (auto* command : { describeGenerate (app, words),
                           describeHistory (app, words),
                           describePack (app, words),
                           app.add_subcommand ("engines", "Lists the engines with their major and minor template counts and rhythm\nprofile count.") })
        command->allow_extras(); // reported below, in our words

    // For "pack ..." this becomes "Run 'halvix-cli pack --help' ..."; for "--help" or "--version"
    // it points to the general help.
    const auto helpPointer = "\nRun 'halvix-cli " + (commandNames().contains (first) ? first + " " : juce::String()) + "--help' for more information.";

    std::vector<std::string> reversed; // CLI11 takes the words last first
    // Walks from the last word down to index 0.
    for (int i = args.size(); --i >= 0;)
        reversed.push_back (args[i].toStdString());

    try
    {
        app.parse (reversed);

        // At most one subcommand can be selected, so the first one is the only one.
        const auto* command = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
        if (command == nullptr)
        {
            problem = "no command given" + helpPointer;
            return std::nullopt;
        }

        const auto name = fromUtf8 (command->get_name());
        // Only the first extra word is named in the error.
        const auto extras = command->remaining();
        if (! extras.empty())
            throw UsageError ((name == "engines" ? "engines takes no options: " : "unknown option: ") + fromUtf8 (extras.front()));

        // Each branch sets the command, then fills its fields. engines has nothing to read.
        if (name == "generate")
        {
            request.command = Request::Command::generate;
            readGenerate (*command, words, request);
        }
        else if (name == "history")
        {
            request.command = Request::Command::history;
            readHistory (*command, words, request);
        }
        else if (name == "pack")
        {
            request.command = Request::Command::pack;
            readPack (*command, words, request);
        }
        else
            request.command = Request::Command::engines;

        return request;
    }
    catch (const CLI::CallForHelp&)
    {
        request.command = Request::Command::help;
        if (! app.get_subcommands().empty())
            request.helpText = fromUtf8 (app.help());
        return request;
    }
    catch (const CLI::CallForVersion&)
    {
        request.command = Request::Command::version;
        return request;
    }
    catch (const CLI::ParseError& error)
    {
        // Both error paths add helpPointer, so every problem ends with a line pointing to --help.
        problem = describe (error) + helpPointer;
    }
    catch (const UsageError& error)
    {
        problem = fromUtf8 (error.what()) + helpPointer;
    }

    // Reached only after one of the two error handlers has set problem.
    return std::nullopt;
}

} // namespace halvix::cli
