#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"
#include "RunDigestSupport.h"

// Seeded runs through the processor, reduced to one digest each: the summary (with every
// path cut down to its file name, since folders carry the time), the rank files, their
// archive copies, the latest copy, the state file and the status line. After an intended
// change, regenerate with HALVIX_GOLDEN=1 and say why in the commit.

using namespace halvix;

namespace
{
/** The summary's text with each "midi_file" path reduced to its file name. */
juce::String summaryWithoutFolders (const juce::File& summary)
{
    auto parsed = juce::JSON::parse (summary.loadFileAsString());
    for (auto& variation : *parsed["variations_ranked"].getArray())
        variation.getDynamicObject()->setProperty ("midi_file", juce::File (variation["midi_file"].toString()).getFileName());
    return juce::JSON::toString (parsed, true);
}

void addFile (halvix::testing::Fnv1a& d, const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    d.add (bytes.getData(), bytes.getSize());
}
} // namespace

TEST (RunSummaryDigests, SeededProcessorRunsFileTheSameBytes)
{
    if (! halvix::testing::primeCachedTables())
        GTEST_SKIP() << "the cached tables were built earlier in this process; run this test on its own";

    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());

    juce::StringArray lines;
    for (auto* engine : { "Zentri", "Orvell", "Brisko", "Tandu" })
        for (auto* key : { "D minor", "Bb major" })
        {
            globalRng().seed (99u);
            juce::String error;
            ASSERT_TRUE (processor.generateTop3 (key, false, 131, engine, error)) << error;

            halvix::testing::Fnv1a d;
            d.add (summaryWithoutFolders (processor.lastRunFolder.getChildFile ("progressions.json")));
            for (const auto& v : processor.lastVariations)
            {
                d.add (v.midiFile.getFileName());
                addFile (d, v.midiFile);
                const auto archived = processor.allMidisDir.getChildFile (processor.lastRunFolder.getFileName() + "_" + slugify (processor.lastKey) + "_" + v.midiFile.getFileName());
                addFile (d, archived);
            }
            addFile (d, processor.exportRoot.getChildFile ("halvix_latest.mid"));
            addFile (d, processor.stateFile);
            d.add (processor.lastStatus);

            lines.add (juce::String (engine) + " | " + key + " | " + juce::String::toHexString ((juce::int64) d.h));
        }

    halvix::testing::compareWithGolden (juce::File (HALVIX_TEST_SOURCE_DIR).getChildFile ("processor/golden/run_summaries.txt"), lines);
}
