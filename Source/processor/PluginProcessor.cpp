#include "PluginProcessor.h"
#include "ExportFolderLock.h"
#include "ProcessorFiles.h"
#include "TemporaryFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace halvix
{

namespace
{
    // Two names clash only within one millisecond and then with odds of 1 in 1000, so a
    // run that draws this many taken names is facing something else.
    constexpr int kMaxRunNameDraws = 100;

    RunNameSources systemRunNameSources()
    {
        return { []
                 { return juce::Time::getCurrentTime(); },
                 []
                 { return juce::Random::getSystemRandom().nextInt (1000); } };
    }

    /** The key part of run folder and archive names: the resolved key's slug, so that "c#m"
        and "C# minor" file alike and apart from C minor; text that names no key is slugged. */
    juce::String runKeySlug (const juce::String& key)
    {
        KeySpec parsed;
        juce::String resolved, error;
        return parseKey (key, parsed, resolved, error) ? keySlug (parsed) : slugify (key);
    }

    /** Folder name of one run: local time, milliseconds, a random part and the key's slug. */
    juce::String makeRunFolderName (const RunNameSources& sources, const juce::String& key)
    {
        const auto now = sources.now();
        const auto randomPart = sources.randomPart();

        return now.formatted ("%Y%m%d_%H%M%S")
               + "_" + juce::String (now.getMilliseconds()).paddedLeft ('0', 3)
               + "_" + juce::String (randomPart).paddedLeft ('0', 3)
               + "_" + runKeySlug (key);
    }

    const char* const kSummaryFileName = "progressions.json";
    const char* const kTemporariesFolderName = ".halvix_tmp";

    // A probe for room on the disk after a failed write: more than a run's largest file.
    constexpr size_t kSpaceProbeBytes = 64 * 1024;

    /** 0 when the current user may make entries in folder, otherwise why not. */
    int writeAccessError (const juce::File& folder)
    {
        return ::faccessat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
    }

    /** Why a write into folder fails now, found by making a probe file and folder (a file
        system may be out of entries rather than room) and writing: 0 when nothing fails. */
    int writeProbeError (const juce::File& folder)
    {
        const auto probe = folder.getChildFile (".halvix_space_probe");
        const int fd = ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return errno;

        const auto probeFolder = probe.getFullPathName() + "_folder";
        int error = ::mkdir (probeFolder.toRawUTF8(), 0777) == 0 ? 0 : errno;
        ::rmdir (probeFolder.toRawUTF8());

        std::vector<char> bytes (kSpaceProbeBytes, 0);
        for (size_t done = 0; done < bytes.size() && error == 0;)
        {
            // A short write says only that the next one fails; that one says why.
            const auto written = ::write (fd, bytes.data() + done, bytes.size() - done);
            if (written < 0 && errno != EINTR)
                error = errno;
            else if (written == 0)
                error = ENOSPC;
            else if (written > 0)
                done += (size_t) written;
        }
        ::close (fd);
        ::unlink (probe.getFullPathName().toRawUTF8());
        return error;
    }

    /** The engine names only the file it could not write. When the cause can be found
        (a full disk), its message says that instead, of the run's real place. */
    juce::String explainEngineWriteFailure (const juce::String& engineError, const juce::File& staging, const juce::File& runFolder)
    {
        for (const auto* prefix : { "Failed to open MIDI file for writing: ", "Failed to write MIDI data: " })
        {
            if (! engineError.startsWith (prefix))
                continue;

            if (const auto error = writeProbeError (staging))
                return prefix + describeWriteFailure (error, runFolder.getChildFile (engineError.fromLastOccurrenceOf ("/", false, false)));
        }

        return engineError;
    }

    /** A folder removed with everything in it when the scope ends, unless kept. */
    class RemovedUnlessKept
    {
    public:
        explicit RemovedUnlessKept (const juce::File& folderToRemove)
            : folder (folderToRemove)
        {
        }

        ~RemovedUnlessKept()
        {
            if (! kept)
                folder.deleteRecursively (false);
        }

        void keep() { kept = true; }

    private:
        juce::File folder;
        bool kept = false;

        JUCE_DECLARE_NON_COPYABLE (RemovedUnlessKept)
    };

    juce::String statusLine (const juce::String& resolvedKey,
                             const GenerationTelemetry& telemetry,
                             const GenerationOptions& options,
                             const juce::String& vibe,
                             int totalRuns)
    {
        juce::String line;
        line << "Done | Key " << resolvedKey
             << " | Engine " << telemetry.engineModel
             << " | Bounce " << telemetry.bounceProfile << " (" << (telemetry.bounceProfileIndex + 1) << "/" << telemetry.bounceProfileCount << ")"
             << " | Pool " << telemetry.templatePoolSize
             << " | Melody " << (telemetry.melodyAdded ? "On " + juce::String (telemetry.melodyNoteCount) + " notes" : juce::String ("Off"))
             << " | Complexity " << options.complexity
             << " | Tension " << options.tension
             << " | Vibe " << vibe
             << " | Total runs " << totalRuns;
        return line;
    }
} // namespace

juce::String slugify (const juce::String& text)
{
    static const juce::String separators (" /\\:;,.|+()[]{}");
    static const juce::String kept ("abcdefghijklmnopqrstuvwxyz0123456789_-");

    juce::String slug;
    for (auto c : text.toLowerCase())
        if (separators.containsChar (c))
            slug << '_';
        else if (kept.containsChar (c))
            slug << c;

    slug = slug.trimCharactersAtStart ("_").trimCharactersAtEnd ("_");
    return slug.isEmpty() ? juce::String ("item") : slug;
}

HalvixAudioProcessor::HalvixAudioProcessor()
    : HalvixAudioProcessor (ExportLocation::forCurrentUser())
{
}

HalvixAudioProcessor::HalvixAudioProcessor (const ExportLocation& location)
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , runNameSources (systemRunNameSources())
{
    runStartupSequence (location);
}

HalvixAudioProcessor::~HalvixAudioProcessor() = default;

const juce::String HalvixAudioProcessor::getName() const
{
    return "halvix";
}

void HalvixAudioProcessor::prepareToPlay (double, int) {}
void HalvixAudioProcessor::releaseResources() {}

void HalvixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Runs on the audio thread: touches no member and no lock.
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

double HalvixAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool HalvixAudioProcessor::acceptsMidi() const
{
    return false;
}
bool HalvixAudioProcessor::producesMidi() const
{
    return false;
}
bool HalvixAudioProcessor::isMidiEffect() const
{
    return false;
}

// createEditor() is defined with the editor, which the processor does not know.
bool HalvixAudioProcessor::hasEditor() const
{
    return true;
}

int HalvixAudioProcessor::getNumPrograms()
{
    return 1;
}
int HalvixAudioProcessor::getCurrentProgram()
{
    return 0;
}
void HalvixAudioProcessor::setCurrentProgram (int) {}
const juce::String HalvixAudioProcessor::getProgramName (int)
{
    return {};
}
void HalvixAudioProcessor::changeProgramName (int, const juce::String&) {}

bool HalvixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

bool HalvixAudioProcessor::prepareRunFolders (juce::String& error)
{
    WriteFailure failure;
    if (! createFolder (exportRoot, &failure))
    {
        error = "Cannot create the export folder " + exportRoot.getFullPathName() + ": " + failure.cause();
        return false;
    }

    if (! createFolder (allMidisDir, &failure))
    {
        error = failure.describe();
        return false;
    }

    // What would stop the run only after its folder is in place is refused before the
    // run starts, so that such a run leaves nothing behind.
    for (const auto& folder : { exportRoot, allMidisDir })
    {
        if (const auto refused = writeAccessError (folder))
        {
            error = describeWriteFailure (refused, folder.getChildFile ("halvix_write_check"));
            return false;
        }
    }

    if (stateFile.isDirectory())
    {
        error = describeWriteFailure (EISDIR, stateFile);
        return false;
    }

    if (! temporaryFolder().isDirectory())
    {
        // Someone removed it while we ran; a new one is made under the lock, as at start-up.
        const ExportFolderLock folderLock (exportRoot);
        temporaries = std::make_unique<TemporaryFolder> (exportRoot);
    }

    if (! temporaryFolder().isDirectory())
    {
        // Why not: the folder, the right to write in it, or room for a file in it.
        const auto parent = exportRoot.getChildFile (kTemporariesFolderName);
        auto refused = createFolder (parent, &failure) ? writeAccessError (parent) : failure.errorNumber;
        if (refused == 0)
            refused = writeProbeError (parent);
        error = describeWriteFailure (refused != 0 ? refused : EIO, parent);
        return false;
    }

    return true;
}

bool HalvixAudioProcessor::generateTop3 (const juce::String& key, bool randomKey, int bpm, const juce::String& vibe, juce::String& error)
{
    const juce::ScopedLock lock (stateLock);

    const auto failRun = [this, &error] (const juce::String& reason)
    {
        error = reason;
        lastStatus = "Generation failed";
        return false;
    };

    if (! prepareRunFolders (error))
        return failRun (error);

    // The engine text is passed on as written; the engine normalises it itself.
    const auto engine = normalizeEngineId (vibe).isNotEmpty() ? vibe.trim() : activeEngineModel;
    const auto* definition = findEngine (engine);
    const bool fixedRhythm = definition != nullptr && definition->hasFixedRhythm();

    GenerationOptions options;
    options.engineId = engine;
    options.variationCount = 3;
    options.complexity = kDefaultComplexity;
    options.tension = kDefaultTension;
    // The fixed rhythm is played as written: no grid, no melody, and random keys in either mode.
    options.quantize = ! fixedRhythm;
    options.melody = ! fixedRhythm;

    const auto runKey = randomKey ? GenerationEngine::randomKeyName (! fixedRhythm) : key;
    auto runFolder = freeRunFolder (runKey);

    if (runFolder == juce::File())
        return failRun ("No free run folder name in " + exportRoot.getFullPathName());

    // The run is made whole in this instance's temporary folder and moved into place in one
    // step, so that a run stopped at any moment (a full disk, a kill) leaves its folder whole
    // or absent, never one without its summary or with a cut-off file.
    const auto temporaries = temporaryFolder();
    const auto staging = temporaries.getChildFile (runFolder.getFileName());
    RemovedUnlessKept stagingCleanup (staging);

    if (::mkdir (staging.getFullPathName().toRawUTF8(), 0777) != 0)
        return failRun (describeWriteFailure (errno, runFolder));

    WriteFailure failure;

    // A write headed for the run's place failed in the temporary folder: say so of its place.
    const auto failWrite = [&failRun, &failure] (const juce::File& target, const juce::String& prefix = {})
    {
        if (! failure.reading)
            failure.target = target;
        return failRun (prefix + failure.describe());
    };

    std::vector<VariationData> results;
    GenerationTelemetry telemetry;
    juce::String resolvedKey;

    if (! GenerationEngine::generateWithOptions (runKey, bpm, staging, options, telemetry, results, resolvedKey, error))
        return failRun (explainEngineWriteFailure (error, staging, runFolder));

    if (results.empty())
        return failRun ("No variations generated.");

    const auto keySlugText = runKeySlug (resolvedKey);
    const auto archiveName = [&keySlugText] (const juce::File& folder, const juce::String& rankName)
    { return folder.getFileName() + "_" + keySlugText + "_" + rankName; };

    // The archive and latest copies are written now, so that one sync covers them with the
    // run's own files, and renamed into place only once the run folder is in its place.
    std::vector<std::pair<std::unique_ptr<StagedFile>, juce::String>> archiveCopies;

    for (auto& variation : results)
    {
        const auto templateSlug = slugify (variation.templateName);
        const auto rankName = "rank_" + juce::String (variation.rank) + "_" + templateSlug + ".mid";
        const auto staged = staging.getChildFile (rankName);
        const auto target = runFolder.getChildFile (rankName);

        if (variation.midiFile.existsAsFile() && ! variation.midiFile.getFullPathName().equalsIgnoreCase (staged.getFullPathName())
            && ! copyFileUnsynced (variation.midiFile, staged, temporaries, &failure))
            return failWrite (target);

        variation.midiFile = target;

        if (staged.existsAsFile())
        {
            auto copy = std::make_unique<StagedFile> (allMidisDir.getChildFile (archiveName (runFolder, rankName)), temporaries);
            if (! copy->writeCopyOf (staged, &failure))
                return failWrite (copy->getTarget());
            archiveCopies.emplace_back (std::move (copy), rankName);
        }
    }

    StagedFile latest (exportRoot.getChildFile ("halvix_latest.mid"), temporaries);
    const auto latestSource = staging.getChildFile (results.front().midiFile.getFileName());
    const bool hasLatest = latestSource.existsAsFile();
    if (hasLatest && ! latest.writeCopyOf (latestSource, &failure))
        return failWrite (latest.getTarget());

    lastTelemetry = telemetry;
    activeEngineModel = telemetry.engineModel;

    // Every file above reaches the disk in the one sync before the summary is in place.
    const auto summaryPrefix = juce::String ("Failed to write progressions JSON: ");
    StagedFile summary (staging.getChildFile (kSummaryFileName), temporaries);
    if (! summary.write (runSummaryText (resolvedKey, results, lastTelemetry), &failure)
        || ! syncFileSystemOf (temporaries, &failure)
        || ! summary.commit (&failure))
        return failWrite (runFolder.getChildFile (kSummaryFileName), summaryPrefix);

    for (int draw = 0;; ++draw)
    {
        const auto move = moveFolderIntoPlace (staging, runFolder, &failure);
        if (move == FolderMove::moved)
            break;
        if (move == FolderMove::failed)
            return failWrite (runFolder);

        // Another process took the name since it was drawn: draw again, and have the
        // summary name the new place.
        runFolder = draw + 1 < kMaxRunNameDraws ? freeRunFolder (runKey) : juce::File();
        if (runFolder == juce::File())
            return failRun ("No free run folder name in " + exportRoot.getFullPathName());

        for (auto& variation : results)
            variation.midiFile = runFolder.getChildFile (variation.midiFile.getFileName());

        if (! replaceFileContentSafely (staging.getChildFile (kSummaryFileName), runSummaryText (resolvedKey, results, lastTelemetry), temporaries, &failure))
            return failWrite (runFolder.getChildFile (kSummaryFileName), summaryPrefix);
    }

    stagingCleanup.keep();

    // The run is whole in its place. What follows is still done in full even when a part
    // fails, so that the archive, the latest copy and the counter agree with the disk as
    // far as they can; a failure still fails the run, saying what was kept.
    juce::String lateProblem;
    for (auto& [copy, rankName] : archiveCopies)
    {
        copy->retarget (allMidisDir.getChildFile (archiveName (runFolder, rankName)));
        if (! copy->commit (&failure))
        {
            lateProblem = failure.describe();
            break;
        }
    }

    if (hasLatest && ! latest.commit (&failure) && lateProblem.isEmpty())
        lateProblem = failure.describe();

    bool countedWithoutLock = false;
    {
        // Other instances count into the same file: read, add and write under their lock,
        // counting on from whatever they have saved, so no number is given out twice.
        const ExportFolderLock folderLock (exportRoot);
        countedWithoutLock = folderLock.timedOut();

        totalGenerations = juce::jmax (totalGenerations, storedTotalGenerations (stateFile));
        if (totalGenerations < std::numeric_limits<int>::max())
            ++totalGenerations;

        if (! writeStateFile (&failure) && lateProblem.isEmpty())
            lateProblem = "Failed to save the state file: " + failure.describe();
    }

    if (lateProblem.isNotEmpty())
        return failRun (lateProblem + " (the run itself is saved in " + runFolder.getFullPathName() + ")");

    lastKey = resolvedKey;
    lastRunFolder = runFolder;
    lastVariations = results;
    lastStatus = statusLine (resolvedKey, telemetry, options, vibe, totalGenerations);

    // The run's files are whole either way; the next start recounts the runs from them.
    if (countedWithoutLock)
    {
        juce::Logger::writeToLog (ExportFolderLock::busyNote (exportRoot));
        lastStatus << " | Counted without the export folder's lock";
    }

    return true;
}

juce::File HalvixAudioProcessor::freeRunFolder (const juce::String& runKey) const
{
    for (int draw = 0; draw < kMaxRunNameDraws; ++draw)
    {
        const auto folder = exportRoot.getChildFile (makeRunFolderName (runNameSources, runKey));

        // A name in use (another run's folder, or anything else there) is drawn again.
        struct stat info;
        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
            return folder;
    }

    return {};
}

void HalvixAudioProcessor::setRunNameSources (RunNameSources sources)
{
    runNameSources = std::move (sources);
}

juce::File HalvixAudioProcessor::temporaryFolder() const
{
    return temporaries != nullptr ? temporaries->folder() : juce::File();
}

std::vector<EngineCatalogEntry> HalvixAudioProcessor::getEngineCatalog() const
{
    std::vector<EngineCatalogEntry> catalog;
    for (const auto& engine : engineRegistry())
    {
        EngineCatalogEntry e;
        e.id = engine.name;
        e.displayName = engine.name;
        e.majorTemplateCount = engine.templateSpace (false);
        e.minorTemplateCount = engine.templateSpace (true);
        e.bounceProfileCount = engine.hasFixedRhythm() ? 1 : static_cast<int> (engine.bounceProfiles().size());
        catalog.push_back (std::move (e));
    }
    return catalog;
}
} // namespace halvix

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new halvix::HalvixAudioProcessor();
}
