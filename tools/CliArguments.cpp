#include "CliArguments.h"

#include "PluginProcessor.h"

#include <limits>

namespace halvix::cli
{

namespace
{
    /** A whole decimal number (optional sign), saturated to the int range; nothing for other text. */
    std::optional<int> parseWholeNumber (const juce::String& text)
    {
        auto digits = text.trim();
        const auto negative = digits.startsWithChar ('-');

        if (negative || digits.startsWithChar ('+'))
            digits = digits.substring (1);

        if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
            return std::nullopt;

        juce::int64 value = 0;
        for (auto c : digits)
            value = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, value * 10 + (c - '0'));

        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(),
                                   negative ? -value : value);
    }

    /** 0 to 4294967295 in plain digits; a sign, a fraction or anything larger is refused
        rather than wrapped, so a seed always means what it says. */
    std::optional<std::uint32_t> parseSeed (const juce::String& text)
    {
        const auto digits = text.trim();
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
            return std::nullopt;

        std::uint64_t value = 0;
        for (auto c : digits)
        {
            value = value * 10 + (std::uint64_t) (c - '0');
            if (value > std::numeric_limits<std::uint32_t>::max())
                return std::nullopt;
        }

        return (std::uint32_t) value;
    }

    bool isAll (const juce::String& text)
    {
        return text.trim().equalsIgnoreCase ("all");
    }

    /** The items of a comma-separated list, trimmed; false when one is empty. */
    bool splitList (const juce::String& text, juce::StringArray& items)
    {
        items.addTokens (text, ",", {});
        for (auto& item : items)
        {
            item = item.trim();
            if (item.isEmpty())
                return false;
        }
        return ! items.isEmpty();
    }

    std::vector<PackKey> allKeys()
    {
        std::vector<PackKey> keys;
        for (const auto* tonic : keyPool)
            for (const auto* mode : { "major", "minor" })
            {
                KeySpec parsedKey;
                juce::String resolved, error;
                parseKey (juce::String (tonic) + " " + mode, parsedKey, resolved, error);
                keys.push_back ({ resolved, keySlug (parsedKey) });
            }
        return keys;
    }

    bool parsePackKeys (const juce::String& value, std::vector<PackKey>& keys, juce::String& problem)
    {
        if (isAll (value))
        {
            keys = allKeys();
            return true;
        }

        juce::StringArray items;
        if (! splitList (value, items))
        {
            problem = "--keys needs all or a comma-separated list of keys: " + value;
            return false;
        }

        keys.clear();
        for (const auto& item : items)
        {
            KeySpec parsedKey;
            juce::String resolved, error;
            if (! parseKey (item, parsedKey, resolved, error))
            {
                problem = "unknown key in --keys: " + item + " (" + error + ")";
                return false;
            }

            // The same key twice would only repeat its runs into the same folder.
            const auto slug = keySlug (parsedKey);
            if (std::none_of (keys.begin(), keys.end(), [&] (const PackKey& k)
                              { return k.slug == slug; }))
                keys.push_back ({ resolved, slug });
        }
        return true;
    }

    bool parsePackEngines (const juce::String& value, juce::StringArray& engines, juce::String& problem)
    {
        engines.clear();

        if (isAll (value))
        {
            for (const auto& engine : engineRegistry())
                engines.add (engine.name);
            return true;
        }

        juce::StringArray items;
        if (! splitList (value, items))
        {
            problem = "--engines needs all or a comma-separated list of engines: " + value;
            return false;
        }

        for (const auto& item : items)
        {
            const auto name = normalizeEngineId (item);
            if (name.isEmpty())
            {
                problem = "unknown engine in --engines: " + item + " (" + engineNameList() + ")";
                return false;
            }
            engines.addIfNotAlreadyThere (name);
        }
        return true;
    }

    bool isHelp (const juce::String& arg)
    {
        return arg == "--help" || arg == "-h";
    }

    /** Reads the options after a command. flags take no value; every other known option
        takes one, handed to onValue, which returns false after setting problem. */
    template <typename OnFlag, typename OnValue>
    bool readOptions (const juce::StringArray& args,
                      const juce::StringArray& flags,
                      const juce::StringArray& valued,
                      Request& request,
                      juce::String& problem,
                      OnFlag&& onFlag,
                      OnValue&& onValue)
    {
        for (int i = 1; i < args.size(); ++i)
        {
            const auto& option = args[i];

            if (isHelp (option))
            {
                request.command = Request::Command::help;
                return true;
            }

            if (flags.contains (option))
            {
                onFlag (option);
                continue;
            }

            if (! valued.contains (option))
            {
                problem = "unknown option: " + option;
                return false;
            }

            if (i + 1 >= args.size())
            {
                problem = option + " needs a value";
                return false;
            }

            if (! onValue (option, args[++i]))
                return false;
        }
        return true;
    }

    bool readBpm (const juce::String& value, Request& request, juce::String& problem)
    {
        const auto bpm = parseWholeNumber (value);
        if (! bpm)
        {
            problem = "--bpm needs a whole number: " + value;
            return false;
        }

        // The same range the editor's tempo field allows.
        request.bpm = juce::jlimit (kMinBpm, kMaxBpm, *bpm);
        return true;
    }

    bool readSeed (const juce::String& value, Request& request, juce::String& problem)
    {
        request.seed = parseSeed (value);
        if (! request.seed)
            problem = "--seed needs a whole number from 0 to 4294967295: " + value;
        return request.seed.has_value();
    }

    bool readCount (const juce::String& option, const juce::String& value, int& count, juce::String& problem)
    {
        const auto number = parseWholeNumber (value);
        if (! number || *number < 1)
        {
            problem = option + " needs a whole number of at least 1: " + value;
            return false;
        }

        count = *number;
        return true;
    }

    bool parseGenerate (const juce::StringArray& args, Request& request, juce::String& problem)
    {
        bool keyGiven = false;

        const auto ok = readOptions (
            args, { "--random" }, { "--key", "--engine", "--bpm", "--runs", "--seed" }, request, problem, [&] (const juce::String&)
            { request.randomKey = true; },
            [&] (const juce::String& option, const juce::String& value)
            {
                if (option == "--key")
                {
                    request.key = value;
                    keyGiven = true;
                    return true;
                }

                if (option == "--engine")
                {
                    if (normalizeEngineId (value).isEmpty())
                    {
                        problem = "unknown engine: " + value + " (" + engineNameList() + ")";
                        return false;
                    }

                    request.engine = value;
                    return true;
                }

                if (option == "--bpm")
                    return readBpm (value, request, problem);
                if (option == "--seed")
                    return readSeed (value, request, problem);
                return readCount (option, value, request.runs, problem);
            });

        if (ok && keyGiven && request.randomKey && request.command == Request::Command::generate)
        {
            problem = "--key and --random exclude each other";
            return false;
        }

        return ok;
    }

    bool parseHistory (const juce::StringArray& args, Request& request, juce::String& problem)
    {
        return readOptions (
            args, { "--json" }, { "--last", "--key", "--engine" }, request, problem, [&] (const juce::String&)
            { request.json = true; },
            [&] (const juce::String& option, const juce::String& value)
            {
                if (option == "--last")
                    return readCount (option, value, request.filter.last, problem);

                if (option == "--engine")
                {
                    const auto name = normalizeEngineId (value);
                    if (name.isEmpty())
                    {
                        problem = "unknown engine: " + value + " (" + engineNameList() + ")";
                        return false;
                    }

                    request.filter.engine = name.toStdString();
                    return true;
                }

                KeySpec parsedKey;
                juce::String resolved, error;
                if (! parseKey (value, parsedKey, resolved, error))
                {
                    problem = "unknown key: " + value + " (" + error + ")";
                    return false;
                }

                request.filter.byKey = true;
                request.filter.keyPitchClass = parsedKey.rootPc;
                request.filter.keyMode = parsedKey.mode.toStdString();
                return true;
            });
    }

    bool parsePack (const juce::StringArray& args, Request& request, juce::String& problem)
    {
        request.packKeys = allKeys();
        for (const auto& engine : engineRegistry())
            request.packEngines.add (engine.name);

        const auto ok = readOptions (
            args, { "--resume" }, { "--out", "--keys", "--engines", "--runs-per", "--bpm", "--seed" }, request, problem, [&] (const juce::String&)
            { request.resume = true; },
            [&] (const juce::String& option, const juce::String& value)
            {
                if (option == "--out")
                {
                    request.outDir = value;
                    if (value.trim().isEmpty())
                    {
                        problem = "--out needs a folder";
                        return false;
                    }
                    return true;
                }

                if (option == "--keys")
                    return parsePackKeys (value, request.packKeys, problem);
                if (option == "--engines")
                    return parsePackEngines (value, request.packEngines, problem);
                if (option == "--bpm")
                    return readBpm (value, request, problem);
                if (option == "--seed")
                    return readSeed (value, request, problem);
                return readCount (option, value, request.runsPerKey, problem); });

        if (ok && request.command == Request::Command::pack && request.outDir.isEmpty())
        {
            problem = "pack needs --out DIR";
            return false;
        }

        return ok;
    }
} // namespace

juce::String usageText()
{
    juce::String text;
    text << "usage: halvix-cli generate [--key \"C# minor\" | --random] [--engine NAME] [--bpm N] [--runs N] [--seed N]\n"
         << "       halvix-cli history [--last N] [--key K] [--engine E] [--json]\n"
         << "       halvix-cli pack --out DIR [--keys all|LIST] [--engines all|LIST] [--runs-per N] [--bpm B] [--seed N] [--resume]\n"
         << "       halvix-cli engines\n"
         << "       halvix-cli --help\n"
         << "\n"
         << "generate  runs the generator as the app does and files the results in\n"
         << "          ~/halvix_exports; prints each run's status line and run folder.\n"
         << "          --key     key text such as \"C# minor\", \"Eb major\", \"F#m\" (default C# minor)\n"
         << "          --random  draw a random key for every run\n"
         << "          --engine  " << engineNameList() << "; becomes the active engine\n"
         << "          --bpm     tempo, clamped to " << kMinBpm << "-" << kMaxBpm << " (default " << kDefaultBpm << ")\n"
         << "          --runs    number of runs, 1 or more (default 1)\n"
         << "          --seed    0-4294967295: the same seed, options and runs give the same\n"
         << "                    files again; without it a seed is drawn and printed first\n"
         << "history   lists past runs, newest first: date, key, engine, rhythm profile,\n"
         << "          the templates with their scores and the run folder.\n"
         << "          --last N  only the newest N   --key K  only that key (any spelling)\n"
         << "          --engine  only that engine    --json   one JSON array\n"
         << "pack      runs every key x engine --runs-per times (default 1) and lays the\n"
         << "          files out as DIR/<engine>/<key>/<NNN>_rank<r>_<template>.mid with\n"
         << "          DIR/manifest.json and DIR/manifest.csv. DIR must be new or empty and\n"
         << "          outside the export folder. LIST: comma-separated keys (\"C minor,F#m\")\n"
         << "          or engines; all (the default) is the 24 keys or every engine.\n"
         << "          --resume  finish a pack that was stopped in DIR, with the same options\n"
         << "engines   lists the engines with their template and rhythm profile counts\n"
         << "\n"
         << "HALVIX_EXPORT_ROOT  when set, runs are filed in (and history and pack look at)\n"
         << "                    this folder instead of ~/halvix_exports, and no older\n"
         << "                    desktop folder is imported\n";
    return text;
}

std::optional<Request> parseArguments (const juce::StringArray& args, juce::String& problem)
{
    Request request;
    request.bpm = kDefaultBpm;

    if (args.isEmpty())
    {
        problem = "no command given";
        return std::nullopt;
    }

    if (isHelp (args[0]) || args[0] == "help")
    {
        request.command = Request::Command::help;
        return request;
    }

    if (args[0] == "engines")
    {
        request.command = Request::Command::engines;

        if (args.size() > 1)
        {
            problem = "engines takes no options: " + args[1];
            return std::nullopt;
        }

        return request;
    }

    bool ok = false;

    if (args[0] == "generate")
    {
        request.command = Request::Command::generate;
        ok = parseGenerate (args, request, problem);
    }
    else if (args[0] == "history")
    {
        request.command = Request::Command::history;
        ok = parseHistory (args, request, problem);
    }
    else if (args[0] == "pack")
    {
        request.command = Request::Command::pack;
        ok = parsePack (args, request, problem);
    }
    else
        problem = "unknown command: " + args[0];

    if (! ok)
        return std::nullopt;

    return request;
}

} // namespace halvix::cli
