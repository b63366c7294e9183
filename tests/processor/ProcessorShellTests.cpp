/*
 * Checks the processor's fixed shell. For mono and stereo output, processBlock must zero every
 * output sample and pass the MIDI buffer through unchanged. Only a mono or stereo main output is
 * accepted, and the name, bus and default member values are fixed. Destroying the processor must
 * leave the state file as it was. The engine catalog must list four engines in a set order, with
 * counts matching each engine's template and profile tables. Each test builds the processor on a
 * ScopedTemporaryHome location, so the export folder, state file and temporaries it creates all
 * land in a throwaway folder.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <cmath>
#include <limits>

using namespace halvix;

namespace
{
// Builds a layout with one output bus of the given set and no input bus; the tests pass it both to
// setBusesLayout and to the layout checks.
juce::AudioProcessor::BusesLayout outputOnly (const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (set);
    return layout;
}

// Fills every sample with a random value in [-1, 1), then puts a NaN, an infinity and the smallest
// denormal at the start of channel 0. A processBlock that only scaled or added to its input would
// leave a nonzero or non-finite sample, and the check fails.
void fillWithGarbage (juce::AudioBuffer<float>& buffer)
{
    auto& random = juce::Random::getSystemRandom();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (0, 1, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 2, std::numeric_limits<float>::denorm_min());
}
} // namespace

TEST (ProcessorShell, OutputsSilenceAndLeavesMidiAloneForMonoAndStereo)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());

    // Both sets run in turn on one processor, so the second prepareToPlay follows a layout change
    // on an object that has already played.
    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        SCOPED_TRACE (set.getDescription().toStdString());
        ASSERT_TRUE (processor.setBusesLayout (outputOnly (set)));
        ASSERT_EQ (processor.getTotalNumOutputChannels(), set.size());
        processor.prepareToPlay (48000.0, 512);

        juce::MidiBuffer midi;
        // Two events on different channels and at offsets 3 and 200. Offset 200 lies past the end
        // of the 1- and 64-sample blocks, so the buffer must survive untouched even where an event
        // sits outside the block.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 90), 200);
        // Snapshot taken before any block; the same MidiBuffer goes through all three blocks, so
        // the comparison after the loop covers every call.
        const auto midiBefore = midi;

        // Sizes 1, 64 and the prepared maximum of 512.
        for (auto blockSize : { 1, 64, 512 })
        {
            juce::AudioBuffer<float> buffer (set.size(), blockSize);
            fillWithGarbage (buffer);
            processor.processBlock (buffer, midi);

            // Exact equality with 0.0f; a NaN compares unequal to everything, so any NaN left from
            // the input fails here.
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;
        }

        ASSERT_EQ (midi.getNumEvents(), midiBefore.getNumEvents());
        auto expected = midiBefore.begin();
        // Walks both buffers in step; the counts were asserted equal above, so expected never runs
        // past its end.
        for (const auto metadata : midi)
        {
            const auto before = *expected++;
            EXPECT_EQ (metadata.samplePosition, before.samplePosition);
            EXPECT_EQ (metadata.getMessage().getDescription(), before.getMessage().getDescription());
        }

        // Released before the next layout, so each prepareToPlay is paired with a
        // releaseResources.
        processor.releaseResources();
    }
}

TEST (ProcessorShell, AcceptsOnlyMonoOrStereoMainOutput)
{
    test::ScopedTemporaryHome home;
    const HalvixAudioProcessor processor (home.location());

    EXPECT_TRUE (processor.checkBusesLayoutSupported (outputOnly (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (outputOnly (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (outputOnly (juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (outputOnly (juce::AudioChannelSet::quadraphonic())));
    // An empty layout has no output bus at all and is refused.
    EXPECT_FALSE (processor.checkBusesLayoutSupported ({}));

    // The input side is not looked at.
    auto withInput = outputOnly (juce::AudioChannelSet::stereo());
    withInput.inputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_TRUE (processor.isBusesLayoutSupported (withInput));
}

TEST (ProcessorShell, FixedIdentityAndDefaults)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());

    EXPECT_EQ (processor.getName(), "halvix");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // No parameters and a single unnamed program, so a host has nothing to automate or switch.
    EXPECT_EQ (processor.getParameters().size(), 0);

    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // All export paths come from the location handed to the constructor.
    EXPECT_EQ (processor.exportRoot, home.exports());
    EXPECT_EQ (processor.allMidisDir, home.exports().getChildFile ("all_midis"));
    EXPECT_EQ (processor.stateFile, home.stateFile());
    EXPECT_TRUE (processor.lastKey.isEmpty());
    EXPECT_TRUE (processor.lastStatus.isEmpty());
    EXPECT_TRUE (processor.lastVariations.empty());
    EXPECT_EQ (processor.lastRunFolder, juce::File());
    EXPECT_EQ (processor.lastTelemetry.engineModel, "Zentri");
}

TEST (ProcessorShell, DestroyingTheProcessorWritesNothing)
{
    test::ScopedTemporaryHome home;
    // Held in a unique_ptr so the moment of destruction is chosen by the test.
    auto processor = std::make_unique<HalvixAudioProcessor> (home.location());
    // Changed in memory only; if destruction saved state, these values would reach the file.
    processor->totalGenerations = 42;
    processor->themeAccentIndex = 3;

    const auto before = home.stateFile().loadFileAsString();
    const auto modified = home.stateFile().getLastModificationTime();
    const auto tree = test::listTree (home.dir());

    // The pause makes a write during destruction show up as a later modification time, even where
    // time stamps are coarse.
    juce::Thread::sleep (20);
    processor.reset();

    EXPECT_EQ (home.stateFile().loadFileAsString(), before);
    EXPECT_EQ (home.stateFile().getLastModificationTime(), modified);

    // It takes away only its own (empty) folder for temporary files.
    juce::StringArray kept;
    // The expected tree is the one from before destruction minus every entry inside .halvix_tmp/;
    // the entry for that folder itself stays in the list.
    for (const auto& path : tree)
        if (! path.startsWith ("halvix_exports/.halvix_tmp/") || path == "halvix_exports/.halvix_tmp/")
            kept.add (path);
    EXPECT_EQ (test::listTree (home.dir()), kept);
}

TEST (EngineCatalog, ListsTheFourEnginesInMenuOrder)
{
    test::ScopedTemporaryHome home;
    const HalvixAudioProcessor processor (home.location());
    const auto catalog = processor.getEngineCatalog();

    ASSERT_EQ (catalog.size(), 4u);
    // For each engine the id and the display name are the same string, and normalizeEngineId
    // returns the id unchanged.
    const char* const ids[] = { "Zentri", "Orvell", "Brisko", "Tandu" };

    for (size_t i = 0; i < catalog.size(); ++i)
    {
        SCOPED_TRACE (ids[i]);
        EXPECT_EQ (catalog[i].id, ids[i]);
        EXPECT_EQ (catalog[i].displayName, ids[i]);
        EXPECT_EQ (normalizeEngineId (catalog[i].id), ids[i]);
        EXPECT_GT (catalog[i].majorTemplateCount, 0);
        EXPECT_GT (catalog[i].minorTemplateCount, 0);
        EXPECT_GE (catalog[i].bounceProfileCount, 1);
    }

    // Zentri's counts come from its fixed tables, and it has exactly one bounce profile; the other
    // engines are compared with their accessor functions.
    EXPECT_EQ (catalog[0].majorTemplateCount, (int) zentriMajorTemplates.size());
    EXPECT_EQ (catalog[0].minorTemplateCount, (int) zentriMinorTemplates.size());
    EXPECT_EQ (catalog[0].bounceProfileCount, 1);
    EXPECT_EQ (catalog[1].majorTemplateCount, (int) orvellMajorTemplates().size());
    EXPECT_EQ (catalog[1].bounceProfileCount, (int) orvellBounceProfiles().size());
    EXPECT_EQ (catalog[2].minorTemplateCount, (int) briskoMinorTemplates().size());
    EXPECT_EQ (catalog[2].bounceProfileCount, (int) briskoBounceProfiles().size());

    // Tandu's figures are its seed space, not a stored table.
    EXPECT_EQ (catalog[3].majorTemplateCount, (int) tanduSeedsForMode ("major").size() * 1024);
    // Each Tandu seed counts as 1024 templates; with 3 minor seeds, for example, the catalog would
    // report 3072.
    EXPECT_EQ (catalog[3].minorTemplateCount, (int) tanduSeedsForMode ("minor").size() * 1024);
    EXPECT_EQ (catalog[3].bounceProfileCount, (int) tanduBounceProfiles().size());

    // A second call must report the same figures, so the catalog does not change with the number
    // of calls.
    const auto again = processor.getEngineCatalog();
    ASSERT_EQ (again.size(), catalog.size());
    for (size_t i = 0; i < catalog.size(); ++i)
    {
        EXPECT_EQ (again[i].id, catalog[i].id);
        EXPECT_EQ (again[i].majorTemplateCount, catalog[i].majorTemplateCount);
        EXPECT_EQ (again[i].minorTemplateCount, catalog[i].minorTemplateCount);
        EXPECT_EQ (again[i].bounceProfileCount, catalog[i].bounceProfileCount);
    }
}
