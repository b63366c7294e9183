#include "PluginProcessor.h"
#include "ExportFolderLock.h"
#include "ProcessorFiles.h"
#include "TemporaryFolder.h"

#include <limits>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <sys/stat.h>
#endif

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
        KeySpec spec;
        juce::String resolved, error;
        return parseKey (key, spec, resolved, error) ? keySlug (spec) : slugify (key);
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

    /** Puts the run's summary in place only once every file of the run is on the disk,
        with one sync for all of them, so that a summary never names a cut-off file. */
    bool fileRunSummary (const juce::File& summary, const juce::String& text, const juce::File& runFolder, const juce::File& temporaries)
    {
        StagedFile staged (summary, temporaries);
        return staged.write (text) && syncFileSystemOf (runFolder) && staged.commit();
    }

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

bool HalvixAudioProcessor::generateTop3 (const juce::String& key, bool randomKey, int bpm, const juce::String& vibe, juce::String& error)
{
    const juce::ScopedLock lock (stateLock);

    exportRoot.createDirectory();
    allMidisDir.createDirectory();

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
    const auto runFolder = createRunFolder (runKey);

    if (runFolder == juce::File())
    {
        error = "No free run folder name in " + exportRoot.getFullPathName();
        lastStatus = "Generation failed";
        return false;
    }

    const auto runFolderName = runFolder.getFileName();
    const auto temporaries = temporaryFolder();

    std::vector<VariationData> results;
    GenerationTelemetry telemetry;
    juce::String resolvedKey;

    if (! GenerationEngine::generateWithOptions (runKey, bpm, runFolder, options, telemetry, results, resolvedKey, error))
    {
        lastStatus = "Generation failed";
        return false;
    }

    if (results.empty())
    {
        error = "No variations generated.";
        lastStatus = "Generation failed";
        return false;
    }

    const auto keySlugText = runKeySlug (resolvedKey);

    for (auto& variation : results)
    {
        const auto templateSlug = slugify (variation.templateName);
        const auto rankName = "rank_" + juce::String (variation.rank) + "_" + templateSlug + ".mid";
        const auto target = runFolder.getChildFile (rankName);

        if (variation.midiFile.existsAsFile() && ! variation.midiFile.getFullPathName().equalsIgnoreCase (target.getFullPathName()))
            copyFileUnsynced (variation.midiFile, target, temporaries);

        variation.midiFile = target;

        if (target.existsAsFile())
            copyFileUnsynced (target, allMidisDir.getChildFile (runFolderName + "_" + keySlugText + "_" + rankName), temporaries);
    }

    lastTelemetry = telemetry;
    activeEngineModel = telemetry.engineModel;

    // The rank files and archive copies above reach the disk in the summary's one sync.
    const auto summary = runFolder.getChildFile ("progressions.json");
    if (! fileRunSummary (summary, runSummaryText (resolvedKey, results, lastTelemetry), runFolder, temporaries))
    {
        error = "Failed to write progressions JSON: " + summary.getFullPathName();
        lastStatus = "Generation failed";
        return false;
    }

    copyFileSafely (results.front().midiFile, exportRoot.getChildFile ("halvix_latest.mid"), temporaries);

    bool countedWithoutLock = false;
    {
        // Other instances count into the same file: read, add and write under their lock,
        // counting on from whatever they have saved, so no number is given out twice.
        const ExportFolderLock folderLock (exportRoot);
        countedWithoutLock = folderLock.timedOut();

        totalGenerations = juce::jmax (totalGenerations, storedTotalGenerations (stateFile));
        if (totalGenerations < std::numeric_limits<int>::max())
            ++totalGenerations;

        writeStateFile();
    }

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

juce::File HalvixAudioProcessor::createRunFolder (const juce::String& runKey) const
{
    for (int draw = 0; draw < kMaxRunNameDraws; ++draw)
    {
        const auto folder = exportRoot.getChildFile (makeRunFolderName (runNameSources, runKey));

#if JUCE_WINDOWS
        if (! folder.exists() && folder.createDirectory())
            return folder;
#else
        // Made exclusively: a name another run holds is drawn again, never shared.
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0)
            return folder;

        // A folder the system refuses fails later, where the engine says why.
        if (errno != EEXIST)
            return folder;
#endif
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
