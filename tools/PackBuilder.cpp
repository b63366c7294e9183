#include "PackBuilder.h"

#include "processor/ProcessorFiles.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace halvix::cli
{

namespace
{
    volatile std::sig_atomic_t stopSignal = 0;

    // Scores are rounded to three decimals when they are made; more digits would only
    // show the binary noise of that rounding.
    constexpr int kScoreDecimals = 3;

    // The pack's temporary files, on the pack's own file system; what a killed pack left
    // there is removed when it is resumed.
    const char* const kTemporaryFolderName = ".halvix_tmp";

    // A manifest of ours lists a few hundred files per run at most; JUCE's parser recurses
    // once per level, so deeper text is refused before it is parsed.
    constexpr juce::int64 kMaxManifestBytes = 256 * 1024 * 1024;

    extern "C" void rememberStopSignal (int signal)
    {
        stopSignal = signal;
    }

    /** One MIDI file of the pack, a row of the manifest. */
    struct PackEntry
    {
        juce::String engine;
        juce::String key;
        int bpm = 0;
        juce::String runFolder;
        int rank = 0;
        juce::String templateName;
        double score = 0.0;
        juce::StringArray chordNames;
        juce::String file; // relative to the pack folder, "/"-separated

        // Its text in each manifest, made once: the manifests are rewritten after every run.
        juce::String jsonText, csvLine;
    };

    std::filesystem::path canonicalPath (const juce::File& file)
    {
        std::error_code error;
        const std::filesystem::path path (file.getFullPathName().toStdString());
        auto canonical = std::filesystem::weakly_canonical (path, error);
        return error ? path.lexically_normal() : canonical;
    }

    /** Whether inner is outer or lies somewhere below it. */
    bool isWithin (const std::filesystem::path& inner, const std::filesystem::path& outer)
    {
        auto i = inner.begin();
        for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        {
            if (o->empty()) // the empty last element of a path ending in "/"
                continue;
            if (i == inner.end() || *i != *o)
                return false;
        }
        return true;
    }

    /** Runs a write that says why it failed; the cause in plain words, or nothing. */
    template <typename Write>
    std::optional<juce::String> failureOf (Write&& write)
    {
        WriteFailure why;
        if (write (&why))
            return std::nullopt;
        return why.cause();
    }

    /** A real folder of ours inside the pack: never a link or a file put in its place. */
    bool isRealFolder (const juce::File& folder)
    {
        struct stat info
        {
        };
        return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    bool isRealFile (const juce::File& file)
    {
        struct stat info
        {
        };
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    /** Removes the files a stopped pack left in its temporary folder, and the folder. */
    void removeTemporaryFolder (const juce::File& temporary)
    {
        if (! isRealFolder (temporary))
            return;

        for (const auto& file : temporary.findChildFiles (juce::File::findFiles, false, "*"))
            if (isRealFile (file))
                file.deleteFile();

        ::rmdir (temporary.getFullPathName().toRawUTF8());
    }

    using Json = nlohmann::json;

    /** A member's text; empty when it is missing or not a string. */
    juce::String textOf (const Json& object, const char* name)
    {
        const auto found = object.find (name);
        return found != object.end() && found->is_string() ? juce::String::fromUTF8 (found->get_ref<const std::string&>().c_str()) : juce::String();
    }

    /** A member's whole number; 0 when it is missing or not one. */
    juce::int64 integerOf (const Json& object, const char* name)
    {
        const auto found = object.find (name);
        return found != object.end() && found->is_number_integer() ? found->get<juce::int64>() : 0;
    }

    /** Texts of a member's array, strings only. */
    juce::StringArray textsOf (const Json& list)
    {
        juce::StringArray texts;
        for (const auto& item : list)
            texts.add (item.is_string() ? juce::String::fromUTF8 (item.get_ref<const std::string&>().c_str()) : juce::String());
        return texts;
    }

    juce::String csvField (const juce::String& text)
    {
        if (! text.containsAnyOf (",\"\r\n"))
            return text;
        return "\"" + text.replace ("\"", "\"\"") + "\"";
    }

    juce::String scoreText (double score)
    {
        return juce::JSON::toString (score, true, kScoreDecimals);
    }

    /** JSON text laid out on lines as JUCE lays it out, with Unix line ends. */
    juce::String jsonText (const juce::var& value)
    {
        // JSON strings hold no raw line breaks, so every one is the layout's.
        return juce::JSON::toString (value, false, kScoreDecimals).replace ("\r\n", "\n");
    }

    /** Makes the entry's texts: its object as it stands in manifest.json's "files" (JUCE's
        layout, indented two levels) and its row of manifest.csv. */
    void formatEntry (PackEntry& entry)
    {
        auto* object = new juce::DynamicObject();
        const juce::var value (object);
        object->setProperty ("engine", entry.engine);
        object->setProperty ("key", entry.key);
        object->setProperty ("bpm", entry.bpm);
        object->setProperty ("run_folder", entry.runFolder);
        object->setProperty ("rank", entry.rank);
        object->setProperty ("template", entry.templateName);
        object->setProperty ("emotional_score", entry.score);

        juce::Array<juce::var> chords;
        for (const auto& chord : entry.chordNames)
            chords.add (chord);
        object->setProperty ("chord_names", chords);
        object->setProperty ("file", entry.file);

        entry.jsonText = "    " + jsonText (value).replace ("\n", "\n    ");

        entry.csvLine.clear();
        entry.csvLine << csvField (entry.engine) << "," << csvField (entry.key) << "," << entry.bpm << ","
                      << csvField (entry.runFolder) << "," << entry.rank << "," << csvField (entry.templateName) << ","
                      << scoreText (entry.score) << "," << csvField (entry.chordNames.joinIntoString (" ")) << ","
                      << csvField (entry.file) << "\n";
    }

    juce::String manifestJson (const Request& request,
                               std::uint32_t seed,
                               int runsPlanned,
                               int runsFinished,
                               const std::vector<PackEntry>& entries,
                               juce::String& csv)
    {
        auto* root = new juce::DynamicObject();
        const juce::var document (root);

        juce::Array<juce::var> keys, engines;
        for (const auto& key : request.packKeys)
            keys.add (key.text);
        for (const auto& engine : request.packEngines)
            engines.add (engine);

        root->setProperty ("seed", (juce::int64) seed);
        root->setProperty ("bpm", request.bpm);
        root->setProperty ("runs_per_key", request.runsPerKey);
        root->setProperty ("engines", engines);
        root->setProperty ("keys", keys);
        root->setProperty ("runs_planned", runsPlanned);
        root->setProperty ("runs_finished", runsFinished);
        root->setProperty ("complete", runsFinished == runsPlanned);
        root->setProperty ("files", juce::Array<juce::var>());

        // The files, the bulk of it, are joined from their texts made once each.
        const auto head = jsonText (document);
        jassert (head.endsWith ("\"files\": []\n}"));
        juce::MemoryOutputStream json, rows;
        json << head.dropLastCharacters (3);
        rows << "engine,key,bpm,run_folder,rank,template,emotional_score,chord_names,file\n";

        for (size_t i = 0; i < entries.size(); ++i)
        {
            json << (i == 0 ? "\n" : ",\n") << entries[i].jsonText;
            rows << entries[i].csvLine;
        }

        json << (entries.empty() ? "]\n}\n" : "\n  ]\n}\n");
        csv = rows.toUTF8();
        return json.toUTF8();
    }

    /** Replaces both manifests: each is written whole, then both reach the disk with the
        run's files in one sync, and only then are they renamed into place. A reader, or a
        pack killed at any moment, finds the old pair or the new one. */
    std::optional<juce::String> writeManifests (const juce::File& packFolder,
                                                const juce::File& temporary,
                                                const Request& request,
                                                std::uint32_t seed,
                                                int runsPlanned,
                                                int runsFinished,
                                                const std::vector<PackEntry>& entries)
    {
        juce::String csv;
        const auto json = manifestJson (request, seed, runsPlanned, runsFinished, entries, csv);

        StagedFile csvFile (packFolder.getChildFile ("manifest.csv"), temporary);
        StagedFile jsonFile (packFolder.getChildFile ("manifest.json"), temporary);

        if (auto cause = failureOf ([&] (WriteFailure* why)
                                    { return csvFile.write (csv, why) && jsonFile.write (json, why) && syncFileSystemOf (packFolder, why); }))
            return cause;

        // The CSV first: the JSON, which a resumed pack reads, never lists more than it.
        return failureOf ([&] (WriteFailure* why)
                          { return csvFile.commit (why) && jsonFile.commit (why); });
    }

    /** A stopped pack, read back from its manifest. */
    struct StoppedPack
    {
        std::uint32_t seed = 0;
        int runsFinished = 0;
        std::vector<PackEntry> entries;
    };

    /** Reads a stopped pack's manifest and checks it was made with the request's options;
        false with a reason otherwise. */
    bool readStoppedPack (const juce::File& packFolder, const Request& request, StoppedPack& pack, juce::String& problem)
    {
        const auto manifestFile = packFolder.getChildFile ("manifest.json");
        const auto path = manifestFile.getFullPathName();
        juce::MemoryBlock text;

        if (! isRealFile (manifestFile) || manifestFile.getSize() > kMaxManifestBytes || ! manifestFile.loadFileAsData (text))
        {
            problem = "cannot resume the pack in " + packFolder.getFullPathName() + ": it holds no readable manifest.json";
            return false;
        }

        // A bad or hostile manifest (any nesting, any size up to the cap) is just "not a
        // pack manifest": the parser keeps its own stack and throws nothing here.
        const auto manifest = Json::parse (static_cast<const char*> (text.getData()),
                                           static_cast<const char*> (text.getData()) + text.getSize(),
                                           nullptr,
                                           false);
        const auto member = [&manifest] (const char* name)
        { return manifest.is_object() && manifest.contains (name) ? &manifest[name] : nullptr; };
        const auto* files = member ("files");
        const auto* storedKeyList = member ("keys");
        const auto* storedEngineList = member ("engines");
        const auto* seed = member ("seed");
        if (files == nullptr || ! files->is_array() || storedKeyList == nullptr || ! storedKeyList->is_array()
            || storedEngineList == nullptr || ! storedEngineList->is_array() || seed == nullptr || ! seed->is_number_integer())
        {
            problem = "cannot resume the pack in " + packFolder.getFullPathName() + ": " + path + " is not a pack manifest";
            return false;
        }

        juce::StringArray keys;
        for (const auto& key : request.packKeys)
            keys.add (key.text);
        const auto storedKeys = textsOf (*storedKeyList);
        const auto storedEngines = textsOf (*storedEngineList);

        const auto storedSeed = seed->get<juce::int64>();
        const auto storedRunsPerKey = integerOf (manifest, "runs_per_key");
        const auto storedBpm = integerOf (manifest, "bpm");
        juce::StringArray differences;
        if (storedKeys != keys)
            differences.add ("--keys \"" + storedKeys.joinIntoString (",") + "\"");
        if (storedEngines != request.packEngines)
            differences.add ("--engines " + storedEngines.joinIntoString (",").toLowerCase());
        if (storedRunsPerKey != request.runsPerKey)
            differences.add ("--runs-per " + juce::String (storedRunsPerKey));
        if (storedBpm != request.bpm)
            differences.add ("--bpm " + juce::String (storedBpm));
        if (request.seed && (juce::int64) *request.seed != storedSeed)
            differences.add ("--seed " + juce::String (storedSeed));

        if (! differences.isEmpty())
        {
            problem = "the pack in " + packFolder.getFullPathName() + " was made with other options; resume it with "
                      + differences.joinIntoString (" ");
            return false;
        }

        pack.seed = (std::uint32_t) storedSeed;
        pack.runsFinished = (int) integerOf (manifest, "runs_finished");
        pack.entries.clear();

        for (const auto& file : *files)
        {
            if (! file.is_object())
            {
                problem = "cannot resume the pack in " + packFolder.getFullPathName() + ": " + path + " is not a pack manifest";
                return false;
            }

            PackEntry entry;
            entry.engine = textOf (file, "engine");
            entry.key = textOf (file, "key");
            entry.bpm = (int) integerOf (file, "bpm");
            entry.runFolder = textOf (file, "run_folder");
            entry.rank = (int) integerOf (file, "rank");
            entry.templateName = textOf (file, "template");
            const auto score = file.find ("emotional_score");
            entry.score = score != file.end() && score->is_number() ? score->get<double>() : 0.0;
            const auto chords = file.find ("chord_names");
            if (chords != file.end() && chords->is_array())
                entry.chordNames = textsOf (*chords);
            entry.file = textOf (file, "file");
            formatEntry (entry);

            if (entry.file.isEmpty() || entry.file.startsWith ("/") || entry.file.contains ("..") || ! isRealFile (packFolder.getChildFile (entry.file)))
            {
                problem = "cannot resume the pack in " + packFolder.getFullPathName() + ": its manifest lists " + entry.file + ", which is not there";
                return false;
            }
            pack.entries.push_back (std::move (entry));
        }

        return true;
    }

    /** The MIDI files of a stopped pack's unfinished run: in its engine and key folders,
        named as the pack names them, and in no manifest. */
    void removeUnlistedFiles (const juce::File& packFolder, const std::vector<PackEntry>& entries)
    {
        std::set<juce::String> listed;
        for (const auto& entry : entries)
            listed.insert (entry.file);

        for (const auto& engine : packFolder.findChildFiles (juce::File::findDirectories, false))
        {
            if (! isRealFolder (engine) || engine.getFileName().startsWith ("."))
                continue;

            for (const auto& key : engine.findChildFiles (juce::File::findDirectories, false))
            {
                if (! isRealFolder (key))
                    continue;

                for (const auto& file : key.findChildFiles (juce::File::findFiles, false, "*_rank*.mid"))
                {
                    const auto relative = engine.getFileName() + "/" + key.getFileName() + "/" + file.getFileName();
                    if (isRealFile (file) && listed.count (relative) == 0 && file.getFileName().initialSectionContainingOnly ("0123456789").isNotEmpty())
                        file.deleteFile();
                }
            }
        }
    }

    /** Progress on stderr: one line rewritten in place on a terminal, a line per run in a log. */
    class Progress
    {
    public:
        Progress()
            : terminal (::isatty (STDERR_FILENO) == 1)
        {
        }

        ~Progress() { finish(); }

        void show (const juce::String& text)
        {
            if (terminal)
                std::cerr << "\r\x1b[K" << text << std::flush;
            else
                std::cerr << text << "\n"
                          << std::flush;
            shown = true;
        }

        void finish()
        {
            if (terminal && shown)
                std::cerr << "\n"
                          << std::flush;
            shown = false;
        }

    private:
        const bool terminal;
        bool shown = false;
    };
} // namespace

bool preparePackFolder (const juce::File& packFolder,
                        const juce::File& exportFolder,
                        const Request& request,
                        std::optional<std::uint32_t>& seed,
                        juce::String& problem)
{
    const auto path = packFolder.getFullPathName();
    const auto pack = canonicalPath (packFolder);
    const auto exports = canonicalPath (exportFolder);

    if (isWithin (pack, exports))
    {
        problem = "the pack folder " + path + " lies inside the export folder " + exportFolder.getFullPathName() + "; choose a folder outside it";
        return false;
    }

    if (isWithin (exports, pack))
    {
        problem = "the pack folder " + path + " would hold the export folder " + exportFolder.getFullPathName() + "; choose another folder";
        return false;
    }

    if (packFolder.exists() && ! packFolder.isDirectory())
    {
        problem = "cannot create the pack folder " + path + ": a file of that name exists";
        return false;
    }

    if (packFolder.isDirectory())
    {
        // Hidden files count too; a pack killed as it began left only its temporary folder.
        const auto temporary = packFolder.getChildFile (kTemporaryFolderName);
        const auto children = packFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
        if (children > 0 && ! (request.resume && children == 1 && isRealFolder (temporary)))
        {
            const bool stoppedPack = packFolder.getChildFile ("manifest.json").existsAsFile();

            if (! request.resume)
            {
                problem = "the pack folder " + path + " exists and is not empty; give a new or empty folder";
                if (stoppedPack)
                    problem << ", or add --resume to finish the pack stopped there";
                return false;
            }

            StoppedPack stopped;
            if (! readStoppedPack (packFolder, request, stopped, problem))
                return false;

            if (temporary.exists() && ! isRealFolder (temporary))
            {
                problem = "cannot resume the pack in " + path + ": " + temporary.getFullPathName() + " is not a folder halvix made; remove it";
                return false;
            }

            seed = stopped.seed;
        }

        if (::access (path.toRawUTF8(), W_OK | X_OK) != 0)
        {
            problem = "cannot write to the pack folder " + path + ": " + describeWriteFailure (errno, packFolder);
            return false;
        }

        return true;
    }

    const auto created = packFolder.createDirectory();
    if (created.failed() || ! packFolder.isDirectory())
    {
        problem = "cannot create the pack folder " + path + ": " + created.getErrorMessage();
        return false;
    }

    return true;
}

void stopPackOnSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = rememberStopSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESETHAND; // a second signal takes its default course: the user insists

    // SIGHUP: the terminal closed or the SSH session was lost.
    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
    {
        // A shell starts background jobs with Ctrl-C ignored, and nohup ignores SIGHUP;
        // they keep ignoring them.
        struct sigaction previous
        {
        };
        if (sigaction (signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction (signal, &action, nullptr);
    }
}

int makePack (HalvixAudioProcessor& processor, const Request& request, const juce::File& packFolder, std::uint32_t seed)
{
    const auto runsPlanned = (int) request.packEngines.size() * (int) request.packKeys.size() * request.runsPerKey;
    const auto numberWidth = juce::jmax (3, (int) juce::String (request.runsPerKey).length());
    const auto temporary = packFolder.getChildFile (kTemporaryFolderName);

    std::vector<PackEntry> entries;
    int runsFinished = 0;
    int exitCode = 0;
    juce::String failure;
    Progress progress;

    if (request.resume && packFolder.getChildFile ("manifest.json").existsAsFile())
    {
        StoppedPack stopped;
        juce::String problem;
        if (! readStoppedPack (packFolder, request, stopped, problem))
        {
            std::cerr << "halvix-cli: " << problem << "\n";
            return 2;
        }

        entries = std::move (stopped.entries);
        runsFinished = stopped.runsFinished;

        // Carrying on from the seed itself would make the first runs' files again for
        // the runs left of the same engine and key.
        std::seed_seq resumedSeed { seed, (std::uint32_t) runsFinished };
        globalRng().seed (resumedSeed);
    }

    // What a killed pack left in its temporary folder is of no use.
    if (request.resume)
        removeTemporaryFolder (temporary);

    // A manifest from the start: a pack stopped at once (a second Ctrl-C) still has one.
    // A resumed pack's pair is made to agree first (a kill may fall between their
    // renames), and only then goes what the unfinished run had begun.
    auto cause = failureOf ([&] (WriteFailure* why)
                            { return createFolder (temporary, why) && isRealFolder (temporary); });
    if (! cause)
        cause = writeManifests (packFolder, temporary, request, seed, runsPlanned, runsFinished, entries);
    if (cause)
    {
        failure = "cannot write the manifest in " + packFolder.getFullPathName() + ": " + *cause;
        exitCode = 1;
    }
    else if (request.resume)
        removeUnlistedFiles (packFolder, entries);

    int runIndex = 0;
    for (const auto& engine : request.packEngines)
    {
        for (const auto& key : request.packKeys)
        {
            for (int n = 1; n <= request.runsPerKey && exitCode == 0; ++n, ++runIndex)
            {
                if (runIndex < runsFinished)
                    continue;

                if (stopSignal != 0)
                {
                    exitCode = 128 + stopSignal;
                    break;
                }

                progress.show ("pack " + juce::String (runsFinished + 1) + "/" + juce::String (runsPlanned) + ": "
                               + engine + ", " + key.text + ", run " + juce::String (n) + "/" + juce::String (request.runsPerKey));

                juce::String error;
                if (! processor.generateTop3 (key.text, false, request.bpm, engine, error))
                {
                    failure = error;
                    exitCode = 1;
                    break;
                }

                const juce::ScopedLock lock (processor.stateLock);
                const auto relativeFolder = slugify (engine) + "/" + key.slug;
                const auto folder = packFolder.getChildFile (relativeFolder);

                std::vector<PackEntry> runEntries;
                if (auto folderFailure = failureOf ([&] (WriteFailure* why)
                                                    { return createFolder (folder, why) && isRealFolder (folder); }))
                {
                    failure = "cannot create " + folder.getFullPathName() + ": " + *folderFailure;
                    exitCode = 1;
                }

                for (const auto& variation : processor.lastVariations)
                {
                    if (exitCode != 0)
                        break;

                    const auto name = juce::String (n).paddedLeft ('0', numberWidth) + "_rank" + juce::String (variation.rank)
                                      + "_" + slugify (variation.templateName) + ".mid";
                    const auto target = folder.getChildFile (name);

                    // Renamed into place only once whole; on the disk with the manifest's sync.
                    if (auto copyFailure = failureOf ([&] (WriteFailure* why)
                                                      { return copyFileUnsynced (variation.midiFile, target, temporary, why); }))
                    {
                        failure = "cannot copy " + variation.midiFile.getFullPathName() + " to " + target.getFullPathName() + ": " + *copyFailure;
                        exitCode = 1;
                        break;
                    }

                    PackEntry entry;
                    entry.engine = processor.lastTelemetry.engineModel;
                    entry.key = processor.lastKey;
                    entry.bpm = request.bpm;
                    entry.runFolder = processor.lastRunFolder.getFullPathName();
                    entry.rank = variation.rank;
                    entry.templateName = variation.templateName;
                    entry.score = variation.emotionalScore;
                    for (const auto& chord : variation.chords)
                        entry.chordNames.add (chord.chordName);
                    entry.file = relativeFolder + "/" + name;
                    formatEntry (entry);
                    runEntries.push_back (std::move (entry));
                }

                // A run counts once all its files are in the pack; the manifest lists whole
                // runs only, and is rewritten after each so that a killed pack keeps one.
                if (exitCode == 0)
                {
                    auto withRun = entries;
                    withRun.insert (withRun.end(), runEntries.begin(), runEntries.end());

                    if (auto manifestFailure = writeManifests (packFolder, temporary, request, seed, runsPlanned, runsFinished + 1, withRun))
                    {
                        failure = "cannot write the manifest in " + packFolder.getFullPathName() + ": " + *manifestFailure;
                        exitCode = 1;
                    }
                    else
                    {
                        entries = std::move (withRun);
                        ++runsFinished;
                    }
                }

                // The files of a run that did not finish are in no manifest: they go.
                if (exitCode == 1)
                    for (const auto& entry : runEntries)
                        packFolder.getChildFile (entry.file).deleteFile();
            }

            if (exitCode != 0)
                break;
        }

        if (exitCode != 0)
            break;
    }

    progress.finish();
    removeTemporaryFolder (temporary);

    if (exitCode == 1)
        std::cerr << "halvix-cli: " << failure << "\n";
    else if (exitCode != 0)
        std::cerr << "halvix-cli: stopped after " << runsFinished << " of " << runsPlanned
                  << " runs; the manifest lists the files of the finished runs; --resume finishes the pack\n";

    std::cout << "Pack " << packFolder.getFullPathName() << ": " << runsFinished << " of " << runsPlanned
              << " runs, " << (int) entries.size() << " MIDI files\n"
              << std::flush;
    return exitCode;
}

} // namespace halvix::cli
