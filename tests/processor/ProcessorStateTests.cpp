/*
 * Checks how the processor reads, repairs and writes its state file and fills its export folder
 * while it is constructed. The tests cover defaults on a first start, each state member read on
 * its own with its own fallback, and the background image path. They also cover files too damaged,
 * large or deep to parse, and the copy kept aside when a file cannot be read. Saves must write
 * members in a fixed order and replace the file whole, an older Desktop export folder is imported
 * once, and a host state blob is reported but never applied. Wherever the counter cannot be used,
 * the tests expect the number of run folders in the export folder instead. Each test makes the
 * processor on a ScopedTemporaryHome location and inspects the disk after construction or after
 * saveState.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

using namespace halvix;

namespace
{
// The exact text of a default or rewritten file: members in this order, engine Brisko, accent 0, a
// space after each colon and comma, and no newline.
juce::String defaultStateText (int total)
{
    return "{\"total_generations\": " + juce::String (total) + ", \"active_engine_model\": \"Brisko\", \"theme_accent_index\": 0}";
}

// Names of direct children matching *_temp*; an empty result shows a save left no temporary file
// behind in the export folder.
juce::StringArray hiddenTemporaries (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*_temp*"))
        names.add (f.getFileName());
    return names;
}
} // namespace

TEST (ProcessorState, FirstStartCreatesTheFoldersAndWritesDefaults)
{
    test::ScopedTemporaryHome home;
    // Precondition: the export folder must not exist yet, so the assertions below show that the
    // constructor created it.
    ASSERT_FALSE (home.exports().exists());

    // Construction alone creates the export folder and its all_midis subfolder, and writes the
    // state file.
    const HalvixAudioProcessor processor (home.location());

    EXPECT_TRUE (home.exports().isDirectory());
    EXPECT_TRUE (home.exports().getChildFile ("all_midis").isDirectory());
    EXPECT_EQ (processor.totalGenerations, 0);
    EXPECT_EQ (processor.activeEngineModel, "Brisko");
    EXPECT_EQ (processor.themeAccentIndex, 0);
    EXPECT_TRUE (processor.themeBgImage.isEmpty());

    juce::MemoryBlock bytes;
    // Read as raw bytes, so any byte beyond the default text, such as a trailing newline, fails
    // the comparison.
    ASSERT_TRUE (home.stateFile().loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), defaultStateText (0));
    EXPECT_TRUE (hiddenTemporaries (home.exports()).isEmpty());
}

// One row of the loading table: what is on disk before start and what the processor must end up
// with.
struct LoadCase
{
    const char* name;
    const char* stateText; // nullptr: no state file
    // Number of run folders, each made with makeRunFolder, that exist before the processor starts.
    int runFolders;
    int expectedTotal;
    const char* expectedEngine;
    int expectedAccent;
    // True when the file must be replaced by the default-form text built from the expected values;
    // false when its original bytes must stay.
    bool rewritten;
};

class StateFileLoading : public testing::TestWithParam<LoadCase>
{
};

// One bad member falls back alone while the others keep their stored values; AccentSix, for
// example, still keeps its total of 1.
TEST_P (StateFileLoading, AppliesEachMemberOnItsOwn)
{
    const auto& c = GetParam();
    test::ScopedTemporaryHome home;

    for (int i = 0; i < c.runFolders; ++i)
        test::makeRunFolder (home.exports(), "run_" + juce::String (i));

    // Neither a failed run's folder nor the archive counts.
    home.exports().getChildFile ("failed_run").createDirectory();
    // A folder without the run files and the all_midis archive with them are both present; the
    // expected totals show that neither adds to the count.
    test::makeRunFolder (home.exports(), "all_midis");

    // nullptr means no file at all, which differs from the EmptyFile case, where an empty file
    // exists.
    if (c.stateText != nullptr)
        test::writeFile (home.stateFile(), c.stateText);

    const HalvixAudioProcessor processor (home.location());

    EXPECT_EQ (processor.totalGenerations, c.expectedTotal);
    EXPECT_EQ (processor.activeEngineModel, c.expectedEngine);
    EXPECT_EQ (processor.themeAccentIndex, c.expectedAccent);

    const auto onDisk = home.stateFile().loadFileAsString();
    // Even when a value fell back, as with an unknown engine or an accent out of range, the file
    // is rewritten only in the rewritten cases.
    if (c.rewritten)
    {
        EXPECT_EQ (onDisk, "{\"total_generations\": " + juce::String (c.expectedTotal) + ", \"active_engine_model\": \"" + c.expectedEngine + "\", \"theme_accent_index\": " + juce::String (c.expectedAccent) + "}");
    }
    else
    {
        EXPECT_EQ (onDisk, c.stateText);
    }
}

// The count is the larger of the stored counter and the run folders: 3 stored with 5 folders gives
// 5, and 17 with 5 gives 17. A negative, missing or unparsable counter gives the folder count, but
// only the negative counter and the unparsable files cause a rewrite. The accent must lie in 0..5,
// an engine name is trimmed but keeps its case, text numbers are read, and 1e300 saturates at the
// int maximum.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    StateFileLoading,
    testing::Values (
        LoadCase { "NoStateFile", nullptr, 2, 2, "Brisko", 0, true },
        LoadCase { "CounterBelowFolderCount", R"({"total_generations": 3, "active_engine_model": "Tandu", "theme_accent_index": 4})", 5, 5, "Tandu", 4, false },
        LoadCase { "CounterAboveFolderCount", R"({"total_generations": 17, "active_engine_model": "Orvell", "theme_accent_index": 5})", 5, 17, "Orvell", 5, false },
        LoadCase { "NegativeCounter", R"({"total_generations": -1, "active_engine_model": "Orvell", "theme_accent_index": 2})", 3, 3, "Orvell", 2, true },
        LoadCase { "MissingCounter", R"({"active_engine_model": "Tandu"})", 4, 4, "Tandu", 0, false },
        LoadCase { "AccentSix", R"({"total_generations": 1, "theme_accent_index": 6})", 0, 1, "Brisko", 0, false },
        LoadCase { "AccentMinusOne", R"({"total_generations": 1, "theme_accent_index": -1})", 0, 1, "Brisko", 0, false },
        LoadCase { "EngineAsWrittenButTrimmed", R"({"total_generations": 0, "active_engine_model": "zentri "})", 0, 0, "zentri", 0, false },
        LoadCase { "UnknownEngine", R"({"total_generations": 0, "active_engine_model": "Wobble"})", 0, 0, "Brisko", 0, false },
        LoadCase { "NumbersAsText", R"({"total_generations": "7", "theme_accent_index": "3"})", 0, 7, "Brisko", 3, false },
        LoadCase { "HugeCounterSaturates", R"({"total_generations": 1e300})", 0, 2147483647, "Brisko", 0, false },
        LoadCase { "NotJson", "total_generations = 9", 2, 2, "Brisko", 0, true },
        LoadCase { "JsonArray", "[9, \"Tandu\", 3]", 1, 1, "Brisko", 0, true },
        LoadCase { "EmptyFile", "", 1, 1, "Brisko", 0, true }),
    [] (const testing::TestParamInfo<LoadCase>& info)
    { return std::string (info.param.name); });

TEST (ProcessorState, BackgroundImageKeepsAnAbsolutePathEvenWhileItIsMissing)
{
    test::ScopedTemporaryHome home;
    // A real file at an absolute path, so that the relative cases below would find it.
    const auto picture = home.dir().getChildFile ("pic.png");
    test::writeFile (picture, "not really a picture");

    // With the working folder holding pic.png, a relative path would find a file.
    const auto previousCwd = juce::File::getCurrentWorkingDirectory();
    home.dir().setAsCurrentWorkingDirectory();

    struct Case
    {
        juce::String stored;
        juce::String expected;
    };

    // Only an absolute path is kept, with surrounding spaces trimmed. A relative path is dropped
    // even though the working folder holds pic.png, and an absolute path to a missing file is
    // kept.
    const Case cases[] = {
        { "  " + picture.getFullPathName() + " ", picture.getFullPathName() },
        { "pic.png", {} },
        { "./pic.png", {} },
        // On a drive not mounted now: kept, for when it is back.
        { home.dir().getChildFile ("gone.png").getFullPathName(), home.dir().getChildFile ("gone.png").getFullPathName() },
        { "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toStdString());
        // The DynamicObject is reference-counted, and the var built from it takes ownership.
        auto* object = new juce::DynamicObject();
        object->setProperty ("total_generations", 2);
        object->setProperty ("theme_bg_image", c.stored);
        // Written on one line with pretty-printing off, so only the members chosen above reach the
        // file.
        test::writeFile (home.stateFile(), juce::JSON::toString (juce::var (object), true));

        // A fresh processor for each case, because the path is read during construction.
        HalvixAudioProcessor processor (home.location());
        EXPECT_EQ (processor.themeBgImage, c.expected);

        // A kept path stays in every save; a dropped one is left out.
        processor.saveState();
        // The member is present in the saved text exactly when a path was kept.
        EXPECT_EQ (home.stateFile().loadFileAsString().contains ("theme_bg_image"), c.expected.isNotEmpty());
    }

    previousCwd.setAsCurrentWorkingDirectory();
}

TEST (ProcessorState, HostileStateFilesAreTreatedAsAbsent)
{
    test::ScopedTemporaryHome home;
    test::makeRunFolder (home.exports(), "run_a");

    // Deletes first so that even a folder left at the state file's path is gone, then makes sure
    // the export folder exists before writing.
    auto write = [&] (const void* data, size_t size)
    {
        home.stateFile().deleteRecursively();
        home.exports().createDirectory();
        home.stateFile().replaceWithData (data, size);
    };

    // Invalid UTF-8 inside the engine name; the whole file must then count as absent, not only
    // that member.
    const char invalidUtf8[] = "{\"total_generations\": 5, \"active_engine_model\": \"Tandu\xff\xfe\"}";
    // JUCE's own check takes a lead byte before any byte as a character.
    const char leadBeforeSpace[] = "{\"total_generations\": 5, \"active_engine_model\": \"Tandu\xd8 \"}";
    // 100000 opening brackets followed by as many closing ones; the processor must come through
    // and treat the file as absent.
    const juce::String deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    // A counter with 20 integer digits and a fraction.
    const juce::String longNumber = R"({"total_generations": 77777777777777777777.5, "active_engine_model": "Tandu"})";
    const juce::String longExponent = R"({"total_generations": 1e+2995632212, "active_engine_model": "Tandu"})";
    // Deep nesting inside a real object, where no array at the top makes it absent anyway.
    const juce::String deepMember = R"({"total_generations": 5, "active_engine_model": "Tandu", "x": )" + juce::String::repeatedString ("[", 40) + juce::String::repeatedString ("]", 40) + "}";
    // A 19-digit integer overflows int, and the counter of 5 in the file must not be used.
    const juce::String longInteger = R"({"total_generations": 1234567890123456789, "active_engine_model": "Tandu"})";
    // A well-formed object over 200000 bytes long; its valid counter of 5 is ignored, so the size
    // alone makes the file absent.
    const juce::String huge = "{\"total_generations\": 5, \"pad\": \"" + juce::String::repeatedString ("x", 200000) + "\"}";

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    // Each case is taken as exact bytes; sizeof minus one leaves out the array's terminating zero.
    const Case cases[] = {
        { "not UTF-8", juce::MemoryBlock (invalidUtf8, sizeof (invalidUtf8) - 1) },
        { "lead byte without continuation", juce::MemoryBlock (leadBeforeSpace, sizeof (leadBeforeSpace) - 1) },
        { "deeply nested", juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()) },
        { "huge", juce::MemoryBlock (huge.toRawUTF8(), huge.getNumBytesAsUTF8()) },
        { "number too long for the parser", juce::MemoryBlock (longNumber.toRawUTF8(), longNumber.getNumBytesAsUTF8()) },
        { "exponent too long for the parser", juce::MemoryBlock (longExponent.toRawUTF8(), longExponent.getNumBytesAsUTF8()) },
        { "deeply nested member", juce::MemoryBlock (deepMember.toRawUTF8(), deepMember.getNumBytesAsUTF8()) },
        { "integer of 19 digits", juce::MemoryBlock (longInteger.toRawUTF8(), longInteger.getNumBytesAsUTF8()) },
        { "binary zeros", juce::MemoryBlock (64, true) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        write (c.bytes.getData(), c.bytes.getSize());

        const HalvixAudioProcessor processor (home.location());
        // Every case reads as absent: the total is the one run folder, the engine is the default,
        // and the file is rewritten with the defaults.
        EXPECT_EQ (processor.totalGenerations, 1);
        EXPECT_EQ (processor.activeEngineModel, "Brisko");
        EXPECT_EQ (home.stateFile().loadFileAsString(), defaultStateText (1));
    }

    // A folder where the state file should be: nothing to read, and it cannot be replaced.
    home.stateFile().deleteRecursively();
    // A folder holding a file sits where the state file belongs.
    test::writeFile (home.stateFile().getChildFile ("inside"), "x");
    {
        const HalvixAudioProcessor processor (home.location());
        EXPECT_EQ (processor.totalGenerations, 1);
        // The folder and its file survive, and the processor still starts from the folder count.
        EXPECT_TRUE (home.stateFile().getChildFile ("inside").existsAsFile());
    }

    // A state file with a byte-order mark is still read.
    home.stateFile().deleteRecursively();
    // The three bytes are a UTF-8 byte-order mark placed before the JSON; the values behind it
    // must still be read.
    test::writeFile (home.stateFile(), juce::String::fromUTF8 ("\xef\xbb\xbf") + R"({"total_generations": 9, "active_engine_model": "Orvell"})");
    const HalvixAudioProcessor processor (home.location());
    EXPECT_EQ (processor.totalGenerations, 9);
    EXPECT_EQ (processor.activeEngineModel, "Orvell");
}

TEST (ProcessorState, AnUnreadableStateFileIsKeptAsideBeforeANewOne)
{
    test::ScopedTemporaryHome home;
    test::makeRunFolder (home.exports(), "run_a");
    // An older copy is already in place; it must be overwritten by the newest damaged bytes, not
    // kept.
    const auto aside = home.exports().getChildFile (".halvix_state.json.unreadable");
    test::writeFile (aside, "an older copy");

    const juce::String whole = R"({"total_generations": 77, "active_engine_model": "Tandu", "theme_accent_index": 3})";
    // One copy has a control byte inside the counter, and the other is cut off before the object
    // closes; neither can be read.
    const juce::String damaged[] = { whole.replace ("77", "7\x01"), whole.dropLastCharacters (9) };

    for (const auto& bytes : damaged)
    {
        SCOPED_TRACE (bytes.toStdString());
        test::writeFile (home.stateFile(), bytes);

        {
            const HalvixAudioProcessor processor (home.location());
            // 1 is the single run folder, not the 77 written in the damaged file.
            EXPECT_EQ (processor.totalGenerations, 1); // as the Part says: the folder count
            EXPECT_EQ (aside.loadFileAsString(), bytes);
            EXPECT_EQ (home.stateFile().loadFileAsString(), defaultStateText (1));
            // The note names the full path of the state file and the name of the copy kept aside.
            EXPECT_EQ (processor.startupNote, home.stateFile().getFullPathName() + " could not be read; kept it as .halvix_state.json.unreadable and started a new one");
        }

        // Said once: the new file reads, and the copy stays as it is.
        const HalvixAudioProcessor again (home.location());
        EXPECT_TRUE (again.startupNote.isEmpty()) << again.startupNote;
        EXPECT_EQ (aside.loadFileAsString(), bytes);
    }

    // A file that reads but holds a negative counter is rewritten without a copy, as before.
    aside.deleteFile();
    // A readable file whose counter is out of range is rewritten but not kept aside.
    test::writeFile (home.stateFile(), R"({"total_generations": -1})");
    const HalvixAudioProcessor processor (home.location());
    EXPECT_FALSE (aside.exists());
    EXPECT_TRUE (processor.startupNote.isEmpty());

    // Damaged while the program runs: the next save keeps it too.
    test::writeFile (home.stateFile(), "{\"total_generations\": 9");
    // Before replacing the file, saveState must keep the unreadable content aside, just as
    // construction does.
    processor.saveState();
    EXPECT_EQ (aside.loadFileAsString(), "{\"total_generations\": 9");
    EXPECT_EQ (home.stateFile().loadFileAsString(), defaultStateText (1));
}

TEST (ProcessorState, SaveStateWritesMembersInOrderAndSurvivesAFailedWrite)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());

    processor.totalGenerations = 12;
    processor.activeEngineModel = "zentri";
    processor.themeAccentIndex = 5;
    // The path holds double quotes, which the save must escape.
    processor.themeBgImage = "/pictures/night \"sky\".png";
    processor.saveState();

    // theme_bg_image comes last, and the quotes in the path appear escaped with backslashes.
    const juce::String expected = R"({"total_generations": 12, "active_engine_model": "zentri", "theme_accent_index": 5, "theme_bg_image": "/pictures/night \"sky\".png"})";
    EXPECT_EQ (home.stateFile().loadFileAsString(), expected);

    // A disk that fills up mid-write must leave the previous file whole.
    processor.totalGenerations = 13;
    {
        // With files limited to 16 bytes, the new text cannot be written whole.
        const test::ScopedFileSizeLimit limit (16);
        processor.saveState();
    }

    // The old text is intact and no *_temp* file is left over; the in-memory counter still holds
    // 13 after the failed save.
    EXPECT_EQ (home.stateFile().loadFileAsString(), expected);
    EXPECT_TRUE (hiddenTemporaries (home.exports()).isEmpty());
    EXPECT_EQ (processor.totalGenerations, 13);
}

TEST (ProcessorState, ImportsAnOlderDesktopExportOnce)
{
    test::ScopedTemporaryHome home;
    // The older export folder under the home's Desktop, which the first start imports from.
    const auto older = home.dir().getChildFile ("Desktop").getChildFile ("halvix_exports");

    // Only .mid files placed directly in the older all_midis are expected in the copy; readme.txt
    // and nested/deep.mid stay behind.
    test::writeFile (older.getChildFile ("all_midis/old_a.mid"), "older a");
    test::writeFile (older.getChildFile ("all_midis/old_b.mid"), "older b");
    test::writeFile (older.getChildFile ("all_midis/readme.txt"), "not midi");
    test::writeFile (older.getChildFile ("all_midis/nested/deep.mid"), "not direct");
    test::makeRunFolder (older, "20240101_101010_001_002_c_minor");
    test::writeFile (older.getChildFile ("20240101_101010_001_002_c_minor/rank_1_x.mid"), "rank");
    test::writeFile (older.getChildFile ("20240101_101010_001_002_c_minor/sub/inner.txt"), "inner");
    // A link inside a run that points back to the older folder itself; it must not appear in the
    // copy.
    older.createSymbolicLink (older.getChildFile ("20240101_101010_001_002_c_minor/loop"), true);
    // A folder without a run's summary file is not a run and is not copied.
    older.getChildFile ("no_summary").createDirectory();
    // A run whose name is already taken in the new folder; none of its files may be merged into
    // the existing folder.
    test::makeRunFolder (older, "taken");
    test::writeFile (older.getChildFile ("taken/extra.mid"), "older taken");

    // What the new export folder already has wins.
    test::writeFile (home.exports().getChildFile ("all_midis/old_a.mid"), "newer a");
    test::writeFile (home.exports().getChildFile ("taken/own.txt"), "mine");

    // Snapshot used to show that the older folder is never changed.
    const auto olderTree = test::listTree (older);
    {
        const HalvixAudioProcessor processor (home.location());
        // "taken" in the new folder has no summary, so only the imported dated run counts.
        EXPECT_EQ (processor.totalGenerations, 1); // "taken" has no summary in the new folder
    }

    const auto exports = home.exports();
    EXPECT_EQ (exports.getChildFile ("all_midis/old_a.mid").loadFileAsString(), "newer a");
    EXPECT_EQ (exports.getChildFile ("all_midis/old_b.mid").loadFileAsString(), "older b");
    EXPECT_FALSE (exports.getChildFile ("all_midis/readme.txt").exists());
    EXPECT_FALSE (exports.getChildFile ("all_midis/nested").exists());
    EXPECT_EQ (exports.getChildFile ("20240101_101010_001_002_c_minor/rank_1_x.mid").loadFileAsString(), "rank");
    EXPECT_EQ (exports.getChildFile ("20240101_101010_001_002_c_minor/sub/inner.txt").loadFileAsString(), "inner");
    EXPECT_FALSE (exports.getChildFile ("20240101_101010_001_002_c_minor/loop").exists());
    EXPECT_FALSE (exports.getChildFile ("no_summary").exists());
    EXPECT_FALSE (exports.getChildFile ("taken/extra.mid").exists());
    EXPECT_EQ (test::listTree (exports.getChildFile ("taken")), juce::StringArray ("own.txt"));

    // A second start copies nothing again, and the older folder is never changed.
    exports.getChildFile ("all_midis/old_b.mid").replaceWithText ("edited since");
    const auto afterFirst = test::listTree (exports);
    {
        const HalvixAudioProcessor processor (home.location());
        EXPECT_EQ (processor.totalGenerations, 1);
    }

    EXPECT_EQ (test::listTree (exports), afterFirst);
    EXPECT_EQ (exports.getChildFile ("all_midis/old_b.mid").loadFileAsString(), "edited since");
    EXPECT_EQ (test::listTree (older), olderTree);
}

TEST (ProcessorState, AnInterruptedImportIsCompletedButAWholeRunIsNeverOverwritten)
{
    test::ScopedTemporaryHome home;
    const auto older = home.desktopExports();
    const auto exports = home.exports();

    // Four runs in the older folder, each with a summary, a MIDI file and a nested file.
    const juce::StringArray runs { "20240101_101010_001_002_c_minor", "20240101_101011_003_004_d_minor", "20240101_101012_005_006_e_minor", "20240101_101013_007_008_f_minor" };
    for (const auto& name : runs)
    {
        test::writeFile (older.getChildFile (name + "/progressions.json"), "{\"run\": \"" + name + "\"}");
        test::writeFile (older.getChildFile (name + "/rank_1_x.mid"), "MThd of " + name);
        test::writeFile (older.getChildFile (name + "/sub/inner.txt"), "inner of " + name);
    }
    test::writeFile (older.getChildFile ("all_midis/a.mid"), "MThd of the archive");

    // What an interrupted import left: an empty folder, a folder with one file cut off,
    // and a cut-off archive copy.
    exports.getChildFile (runs[0]).createDirectory();
    test::writeFile (exports.getChildFile (runs[1] + "/rank_1_x.mid"), "MThd o");
    // The archive copy is cut short too and must end up with the older file's full content.
    test::writeFile (exports.getChildFile ("all_midis/a.mid"), "MThd of");

    // A whole copy the user has since changed, and a folder that is no copy at all.
    for (const auto& file : { "progressions.json", "rank_1_x.mid", "sub/inner.txt" })
        test::writeFile (exports.getChildFile (runs[2]).getChildFile (file), older.getChildFile (runs[2]).getChildFile (file).loadFileAsString());
    test::writeFile (exports.getChildFile (runs[2] + "/rank_1_x.mid"), "MThd OF " + runs[2]); // same size, other bytes
    test::writeFile (exports.getChildFile (runs[2] + "/notes.txt"), "mine");
    test::writeFile (exports.getChildFile (runs[3] + "/rank_1_x.mid"), "MThd of");
    test::writeFile (exports.getChildFile (runs[3] + "/own.txt"), "mine");

    const auto changedTree = test::listTree (exports.getChildFile (runs[2]));
    const auto foreignTree = test::listTree (exports.getChildFile (runs[3]));
    {
        const HalvixAudioProcessor processor (home.location());
        // 3 runs: runs[0] and runs[1] completed, and runs[2] already has its summary; runs[3] has
        // none.
        EXPECT_EQ (processor.totalGenerations, 3);
    }

    for (const auto& name : { runs[0], runs[1] })
    {
        EXPECT_EQ (test::listTree (exports.getChildFile (name)), test::listTree (older.getChildFile (name))) << name;
        EXPECT_EQ (exports.getChildFile (name + "/rank_1_x.mid").loadFileAsString(), "MThd of " + name);
        EXPECT_EQ (exports.getChildFile (name + "/sub/inner.txt").loadFileAsString(), "inner of " + name);
    }
    EXPECT_EQ (exports.getChildFile ("all_midis/a.mid").loadFileAsString(), "MThd of the archive");

    EXPECT_EQ (test::listTree (exports.getChildFile (runs[2])), changedTree);
    EXPECT_EQ (exports.getChildFile (runs[2] + "/rank_1_x.mid").loadFileAsString(), "MThd OF " + runs[2]);
    EXPECT_EQ (test::listTree (exports.getChildFile (runs[3])), foreignTree);
    EXPECT_EQ (exports.getChildFile (runs[3] + "/rank_1_x.mid").loadFileAsString(), "MThd of");

    // An import cut short now (a full disk here) leaves no run half there, and the next
    // start finishes it.
    const auto big = "20240101_101014_009_010_g_minor";
    // A fifth run with a 4096-byte file, bigger than the limit set below.
    test::makeRunFolder (older, big);
    test::writeFile (older.getChildFile (big).getChildFile ("rank_1_x.mid"), juce::String::repeatedString ("x", 4096));
    {
        // With files limited to 1024 bytes the copy fails, and the run must not appear at all, not
        // even in part.
        const test::ScopedFileSizeLimit limit (1024);
        const HalvixAudioProcessor processor (home.location());
    }
    EXPECT_FALSE (exports.getChildFile (big).exists());
    {
        // Without the limit the next start copies the run whole, and the total rises to 4.
        const HalvixAudioProcessor processor (home.location());
        EXPECT_EQ (processor.totalGenerations, 4);
    }
    EXPECT_EQ (exports.getChildFile (big).getChildFile ("rank_1_x.mid").getSize(), 4096);
}

#if JUCE_LINUX
// The user-dirs file is Linux's; a Mac takes home and Desktop from the account record, so
// there this test would make a processor on the user's real export folder.
TEST (ProcessorState, TheDesktopFollowsTheUserDirsFile)
{
    test::ScopedTemporaryHome home;
    // The user-dirs file names Schreibtisch as the Desktop, so the plain Desktop folder must be
    // ignored.
    test::writeFile (home.dir().getChildFile (".config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    test::makeRunFolder (home.dir().getChildFile ("Schreibtisch/halvix_exports"), "run_from_schreibtisch");
    test::makeRunFolder (home.dir().getChildFile ("Desktop/halvix_exports"), "run_from_plain_desktop");

    // The user's own location, computed with this folder as home; nothing else of it is used.
    const test::ScopedHomeVariable homeVariable (home.dir());
    // forCurrentUser reads the home folder from the environment set just above.
    const auto user = ExportLocation::forCurrentUser();
    EXPECT_EQ (user.exportRoot, home.exports());

    const HalvixAudioProcessor processor (user);
    EXPECT_TRUE (home.exports().getChildFile ("run_from_schreibtisch/progressions.json").existsAsFile());
    EXPECT_FALSE (home.exports().getChildFile ("run_from_plain_desktop").exists());
    // Only the Schreibtisch run is imported, so the count is 1.
    EXPECT_EQ (processor.totalGenerations, 1);
}
#endif

TEST (ProcessorState, StateBlobIsReportedButNeverRestored)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());
    processor.totalGenerations = 4;
    processor.lastKey = "Eb major";
    processor.activeEngineModel = "Tandu";

    // The block already holds bytes; getStateInformation must replace them, not append to them.
    juce::MemoryBlock blob ("leftover", 8);
    processor.getStateInformation (blob);
    // Compact JSON with only the counter, the last key and the engine, in that order.
    EXPECT_EQ (blob.toString(), R"({"total_generations": 4, "last_key": "Eb major", "active_engine_model": "Tandu"})");
    // No terminating zero byte is added after the JSON text.
    EXPECT_NE (static_cast<const char*> (blob.getData())[blob.getSize() - 1], '\0');

    const auto stateBefore = home.stateFile().loadFileAsString();
    const juce::String foreign = R"({"total_generations": 99, "last_key": "A minor", "active_engine_model": "Zentri"})";
    // The processor's own blob, a valid blob with other values, garbage bytes and an empty block;
    // none of them may change any member.
    const juce::MemoryBlock inputs[] = { blob, juce::MemoryBlock (foreign.toRawUTF8(), foreign.getNumBytesAsUTF8()), juce::MemoryBlock ("\x01\x02garbage", 9), {} };

    for (const auto& input : inputs)
    {
        processor.setStateInformation (input.getData(), (int) input.getSize());
        EXPECT_EQ (processor.totalGenerations, 4);
        EXPECT_EQ (processor.lastKey, "Eb major");
        EXPECT_EQ (processor.activeEngineModel, "Tandu");
    }

    // A null pointer with size 0 must be ignored as well.
    processor.setStateInformation (nullptr, 0);
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    // The blob is unchanged, so none of the restore attempts touched the reported state.
    EXPECT_EQ (again, blob);
    // The state file is untouched, so setStateInformation never saves.
    EXPECT_EQ (home.stateFile().loadFileAsString(), stateBefore);
}
