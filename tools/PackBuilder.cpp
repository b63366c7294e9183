#include "PackBuilder.h"

#include <csignal>
#include <filesystem>
#include <iostream>

#include <unistd.h>

namespace halvix::cli
{

namespace
{
    volatile std::sig_atomic_t stopSignal = 0;

    // Scores are rounded to three decimals when they are made; more digits would only
    // show the binary noise of that rounding.
    constexpr int kScoreDecimals = 3;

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

    /** A whole copy or none: the copy is made under a hidden name and renamed at the end. */
    bool copyWhole (const juce::File& source, const juce::File& target)
    {
        juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
        return source.existsAsFile() && source.copyFileTo (temp.getFile()) && temp.overwriteTargetFileWithTemporary();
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

    bool writeManifests (const juce::File& packFolder,
                         const Request& request,
                         std::uint32_t seed,
                         int runsPlanned,
                         int runsFinished,
                         const std::vector<PackEntry>& entries)
    {
        auto* root = new juce::DynamicObject();
        const juce::var document (root);

        juce::Array<juce::var> keys, engines, files;
        for (const auto& key : request.packKeys)
            keys.add (key.text);
        for (const auto& engine : request.packEngines)
            engines.add (engine);

        juce::String csv ("engine,key,bpm,run_folder,rank,template,emotional_score,chord_names,file\n");

        for (const auto& entry : entries)
        {
            auto* object = new juce::DynamicObject();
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
            files.add (juce::var (object));

            csv << csvField (entry.engine) << "," << csvField (entry.key) << "," << entry.bpm << ","
                << csvField (entry.runFolder) << "," << entry.rank << "," << csvField (entry.templateName) << ","
                << scoreText (entry.score) << "," << csvField (entry.chordNames.joinIntoString (" ")) << ","
                << csvField (entry.file) << "\n";
        }

        root->setProperty ("seed", (juce::int64) seed);
        root->setProperty ("bpm", request.bpm);
        root->setProperty ("runs_per_key", request.runsPerKey);
        root->setProperty ("engines", engines);
        root->setProperty ("keys", keys);
        root->setProperty ("runs_planned", runsPlanned);
        root->setProperty ("runs_finished", runsFinished);
        root->setProperty ("complete", runsFinished == runsPlanned);
        root->setProperty ("files", files);

        // Both are replaced whole, so a reader never sees half a manifest.
        return packFolder.getChildFile ("manifest.json").replaceWithText (juce::JSON::toString (document, false, kScoreDecimals) + "\n", false, false, "\n")
               && packFolder.getChildFile ("manifest.csv").replaceWithText (csv, false, false, "\n");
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

bool preparePackFolder (const juce::File& packFolder, const juce::File& exportFolder, juce::String& problem)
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
        if (packFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") > 0) // hidden files count too
        {
            problem = "the pack folder " + path + " exists and is not empty; give a new or empty folder";
            return false;
        }

        if (::access (path.toRawUTF8(), W_OK | X_OK) != 0)
        {
            problem = "cannot write to the pack folder " + path;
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

    for (const auto signal : { SIGINT, SIGTERM })
    {
        // A shell starts background jobs with Ctrl-C ignored; they keep ignoring it.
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

    std::vector<PackEntry> entries;
    int runsFinished = 0;
    int exitCode = 0;
    juce::String failure;
    Progress progress;

    for (const auto& engine : request.packEngines)
    {
        for (const auto& key : request.packKeys)
        {
            for (int n = 1; n <= request.runsPerKey && exitCode == 0; ++n)
            {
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
                folder.createDirectory();

                std::vector<PackEntry> runEntries;
                for (const auto& variation : processor.lastVariations)
                {
                    const auto name = juce::String (n).paddedLeft ('0', numberWidth) + "_rank" + juce::String (variation.rank)
                                      + "_" + slugify (variation.templateName) + ".mid";

                    if (! copyWhole (variation.midiFile, folder.getChildFile (name)))
                    {
                        failure = "cannot copy " + variation.midiFile.getFullPathName() + " to " + folder.getChildFile (name).getFullPathName();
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
                    runEntries.push_back (std::move (entry));
                }

                // A run counts once all its files are in the pack; the manifest lists whole runs only.
                if (exitCode == 0)
                {
                    entries.insert (entries.end(), runEntries.begin(), runEntries.end());
                    ++runsFinished;
                }
            }

            if (exitCode != 0)
                break;
        }

        if (exitCode != 0)
            break;
    }

    progress.finish();

    if (! writeManifests (packFolder, request, seed, runsPlanned, runsFinished, entries))
    {
        std::cerr << "halvix-cli: cannot write the manifest in " << packFolder.getFullPathName() << "\n";
        return exitCode != 0 ? exitCode : 1;
    }

    if (exitCode == 1)
        std::cerr << "halvix-cli: " << failure << "\n";
    else if (exitCode != 0)
        std::cerr << "halvix-cli: stopped after " << runsFinished << " of " << runsPlanned
                  << " runs; the manifest lists the files of the finished runs\n";

    std::cout << "Pack " << packFolder.getFullPathName() << ": " << runsFinished << " of " << runsPlanned
              << " runs, " << (int) entries.size() << " MIDI files\n"
              << std::flush;
    return exitCode;
}

} // namespace halvix::cli
