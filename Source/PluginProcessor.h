#pragma once

// The processor sits above the engine: engine code may not include it.
#if HALVIX_UNIT_ENGINE
#error "The engine calls nothing above it: do not include PluginProcessor.h from engine code."
#endif

#include <juce_audio_processors/juce_audio_processors.h>

#include "GenerationEngine.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace halvix
{

/** The tempo range a run accepts, and the tempo the window and the command line start at. */
constexpr int kMinBpm = 50;
constexpr int kMaxBpm = 220;
constexpr int kDefaultBpm = 148;

/** How many accent colours the window offers; the state file stores an index below this. */
constexpr int kAccentCount = 6;

/** Where a processor files its runs, and the older export folder it imports at start-up. */
struct ExportLocation
{
    juce::File exportRoot;
    juce::File olderExportFolder; // none: nothing to import

    /** ~/halvix_exports, importing the desktop's "halvix_exports". */
    static ExportLocation forCurrentUser();
};

/** Where a run folder's name takes its time and its random part (0-999) from. */
struct RunNameSources
{
    std::function<juce::Time()> now;
    std::function<int()> randomPart;
};

/** What one instance's window shows besides what the shared state file holds: the key box,
    the tempo, the RANDOM switch and the last run's cards. A host keeps it with its project
    (the state blob), the stand-alone app in its settings. */
struct SessionView
{
    static constexpr int kCardCount = 3;
    static constexpr const char* kDefaultKey = "C# minor";

    juce::String key { kDefaultKey };
    int bpm = kDefaultBpm;
    bool randomKey = true;

    /** The cards in order; an empty one shows its number (a placeholder). */
    std::array<std::optional<VariationData>, kCardCount> cards;

    /** What the status line says after a restore; empty otherwise. */
    juce::String restoredNote;
};

class TemporaryFolder;
struct WriteFailure;

/** The plug-in object. It makes no sound: all its work (generation runs, the export
    folder and the state file) happens on the message thread. */
class HalvixAudioProcessor : public juce::AudioProcessor
{
public:
    /** Files its runs in the current user's export folder. */
    HalvixAudioProcessor();

    /** Files its runs in another folder: tests, benchmarks and the command line's
        HALVIX_EXPORT_ROOT use this, so that they never touch a user's real files. */
    explicit HalvixAudioProcessor (const ExportLocation& location);

    ~HalvixAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** One complete generation run; false with a reason in error on failure. */
    bool generateTop3 (const juce::String& key, bool randomKey, int bpm, const juce::String& vibe, juce::String& error);

    /** Writes the run summary for the given results and lastTelemetry. */
    bool writeProgressionsJson (const juce::String& key,
                                const std::vector<VariationData>& variations,
                                const juce::File& file,
                                juce::String& error) const;

    /** Rewrites the state file from the members; failures are ignored. */
    void saveState() const;

    /** Replaces the clock and the random part of run folder names, so a test can make
        two runs draw the same name. */
    void setRunNameSources (RunNameSources sources);

    std::vector<EngineCatalogEntry> getEngineCatalog() const;

    //==============================================================================
    // Shared with the editor. activeEngineModel, lastStatus, lastVariations and
    // totalGenerations are read and written under stateLock.
    juce::File exportRoot;
    juce::File allMidisDir;
    juce::File stateFile;
    int totalGenerations = 0;
    juce::String lastKey;
    juce::String lastStatus;
    juce::String startupNote; // what start-up had to set right, for the status line; empty when nothing
    juce::String activeEngineModel { "Brisko" };
    int themeAccentIndex = 0;
    juce::String themeBgImage;
    juce::File lastRunFolder;
    std::vector<VariationData> lastVariations;
    GenerationTelemetry lastTelemetry;
    juce::CriticalSection stateLock;

    // What the window shows, kept here so that a host can save it while the window is
    // closed; read and written under stateLock. Every restore counts up sessionRestores,
    // which an open window watches.
    SessionView session;
    std::atomic<int> sessionRestores { 0 };

private:
    /** Prepares the export folder, imports an older one and loads or writes the state file. */
    void runStartupSequence (const ExportLocation& location);

    /** saveState's write, for callers that already hold the export folder's lock;
        false, with the reason in failure, when the file could not be written. */
    bool writeStateFile (WriteFailure* failure = nullptr) const;

    /** A name for this run's folder that nothing in the export root has; none when every
        name drawn was taken. The folder is made elsewhere and moved there when whole. */
    juce::File freeRunFolder (const juce::String& runKey) const;

    /** Checks that a run can write where it must: the export folder, the archive, the
        state file and this instance's temporary folder (made again if it went away). */
    bool prepareRunFolders (juce::String& error);

    juce::File temporaryFolder() const;

    RunNameSources runNameSources;
    std::unique_ptr<TemporaryFolder> temporaries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvixAudioProcessor)
};

/** The file-name fragment of a key or template name: "C# minor" -> "c_minor". */
juce::String slugify (const juce::String& text);

} // namespace halvix
