// A hostile file system: folders that are files, names the system refuses, a disk that
// fills up mid-run, and an older export folder full of pipes, devices and link loops.
// Tests run as root, so permission bits cannot make anything read-only here; each test
// says what it really simulates.
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "ProcessorFiles.h"
#include "ProcessorTestSupport.h"

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace halvix;

namespace
{
/** Every entry below a folder with its content (files) or a marker (folders, links). */
std::map<juce::String, juce::String> treeWithContent (const juce::File& root)
{
    std::map<juce::String, juce::String> tree;
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        const auto name = f.getRelativePathFrom (root);
        if (f.isSymbolicLink())
            tree[name] = "-> " + f.getNativeLinkedTarget();
        else if (f.isDirectory())
            tree[name] = "/";
        else
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            tree[name] = bytes.toBase64Encoding(); // exact, binary included
        }
    }
    return tree;
}

/** The parts of the processor a failed run must leave as they were. */
struct Kept
{
    explicit Kept (const HalvixAudioProcessor& p)
        : total (p.totalGenerations)
        , lastKey (p.lastKey)
        , lastRunFolder (p.lastRunFolder)
        , state (p.stateFile.loadFileAsString())
    {
    }

    void expectKeptBy (const HalvixAudioProcessor& p) const
    {
        EXPECT_EQ (p.totalGenerations, total);
        EXPECT_EQ (p.lastKey, lastKey);
        EXPECT_EQ (p.lastRunFolder, lastRunFolder);
        EXPECT_EQ (p.stateFile.loadFileAsString(), state);
        EXPECT_EQ (p.lastStatus, "Generation failed");
    }

    int total;
    juce::String lastKey;
    juce::File lastRunFolder;
    juce::String state;
};

bool makeFifo (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0644) == 0;
}

/** Opening a pipe for writing releases a reader blocked on it; the writer goes at once. */
void releaseFifo (const juce::File& file)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close (fd);
}
} // namespace

TEST (FaultInjection, AnExportRootThatIsAFileFailsTheRunAndStaysAsItWas)
{
    // Stands for an export root that cannot be written to at all.
    test::ScopedTemporaryHome home;
    test::writeFile (home.exports(), "someone else's file");

    HalvixAudioProcessor processor (home.location());
    EXPECT_EQ (processor.totalGenerations, 0);
    const Kept kept (processor);

    juce::String error;
    EXPECT_FALSE (processor.generateTop3 ("C minor", false, 120, "Orvell", error));
    const auto path = home.exports().getFullPathName();
    EXPECT_EQ (error, "Cannot create the export folder " + path + ": " + path + " is a file, not a folder");
    kept.expectKeptBy (processor);
    EXPECT_TRUE (processor.lastVariations.empty());
    EXPECT_EQ (home.exports().loadFileAsString(), "someone else's file");
}

TEST (FaultInjection, WhatStandsInTheWayOfARunFailsItBeforeAnythingIsWritten)
{
    // An archive or a state file that cannot take the run's files would be found only
    // after the run folder is in place: the run is refused before it starts instead.
    struct Case
    {
        const char* what;
        std::function<juce::File (const test::ScopedTemporaryHome&)> putInTheWay; // gives the path named
        const char* cause;
    };

    const std::vector<Case> cases {
        { "archive a file", [] (const test::ScopedTemporaryHome& h)
          {
              const auto archive = h.exports().getChildFile ("all_midis");
              archive.deleteRecursively();
              test::writeFile (archive, "not a folder");
              return archive;
          },
          " is a file, not a folder" },
        { "state file a folder", [] (const test::ScopedTemporaryHome& h)
          {
              h.stateFile().deleteFile();
              test::writeFile (h.stateFile().getChildFile ("keep.txt"), "kept");
              return h.stateFile();
          },
          " is a folder, not a file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::ScopedTemporaryHome home;
        HalvixAudioProcessor processor (home.location());
        juce::String error;
        ASSERT_TRUE (processor.generateTop3 ("E major", false, 120, "Zentri", error)) << error;

        const auto named = c.putInTheWay (home);
        const auto before = treeWithContent (home.exports());
        const Kept kept (processor);

        EXPECT_FALSE (processor.generateTop3 ("E major", false, 120, "Zentri", error));
        EXPECT_EQ (error, named.getFullPathName() + c.cause);
        kept.expectKeptBy (processor);
        EXPECT_EQ (treeWithContent (home.exports()), before);
    }
}

TEST (FaultInjection, ARunFolderTheSystemRefusesFailsTheRunAndLeavesEarlierRuns)
{
    // The export folder made read-only in a mount namespace of this thread's own, where
    // even root cannot create folders (run folder names carry only the resolved key's slug,
    // so no key text can make a name too long for the file system).
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());
    juce::String error;
    ASSERT_TRUE (processor.generateTop3 ("D minor", false, 120, "Brisko", error)) << error;

    const auto before = treeWithContent (home.exports());
    const Kept kept (processor);

    const auto exports = home.exports().getFullPathName().toStdString();
    if (::unshare (CLONE_NEWNS) != 0 || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount (exports.c_str(), exports.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    const bool readOnly = ::mount (nullptr, exports.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    const bool ok = readOnly && processor.generateTop3 ("A minor", false, 120, "Brisko", error);
    ::umount (exports.c_str());
    ASSERT_TRUE (readOnly);

    EXPECT_FALSE (ok);
    EXPECT_TRUE (error.contains ("read-only")) << error;
    kept.expectKeptBy (processor);
    EXPECT_EQ (treeWithContent (home.exports()), before);

    const HalvixAudioProcessor restarted (home.location());
    EXPECT_EQ (restarted.totalGenerations, 1);
}

TEST (FaultInjection, ADiskThatFillsWhileWritingMidiFailsTheRunAndKeepsNoCutOffFile)
{
    // RLIMIT_FSIZE makes every write past the limit fail with EFBIG, as a full disk does.
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());
    juce::String error;
    ASSERT_TRUE (processor.generateTop3 ("G major", false, 120, "Tandu", error)) << error;

    const auto before = treeWithContent (home.exports());
    const Kept kept (processor);

    bool ok = true;
    {
        const test::ScopedFileSizeLimit limit (100);
        ok = processor.generateTop3 ("B minor", false, 120, "Orvell", error);
    }

    ASSERT_FALSE (ok);
    EXPECT_EQ (error, "Failed to write MIDI data: No room for a file this large (the file size limit) in " + home.exports().getFullPathName());
    kept.expectKeptBy (processor);

    // The run was made in the temporary folder: nothing of it reached the export folder.
    EXPECT_EQ (treeWithContent (home.exports()), before);

    // With room again the next run goes through.
    ASSERT_TRUE (processor.generateTop3 ("B minor", false, 120, "Orvell", error)) << error;
    EXPECT_EQ (processor.totalGenerations, 2);
}

TEST (FaultInjection, AnOlderExportOfPipesDevicesAndLinkLoopsImportsOnlyRealFiles)
{
    test::ScopedTemporaryHome home;
    const auto older = home.dir().getChildFile ("Desktop").getChildFile ("halvix_exports");
    const auto archive = older.getChildFile ("all_midis");
    const auto run = older.getChildFile ("20240101_101010_001_002_c_minor");

    test::writeFile (archive.getChildFile ("real.mid"), "MThd real");
    test::makeRunFolder (older, run.getFileName());
    test::writeFile (run.getChildFile ("rank_1_x.mid"), "MThd rank");
    const auto outside = home.dir().getChildFile ("elsewhere.mid");
    test::writeFile (outside, "MThd linked");

    // A pipe blocks whoever reads it until a writer comes; /dev/zero never ends.
    ASSERT_TRUE (makeFifo (archive.getChildFile ("pipe.mid")));
    ASSERT_TRUE (makeFifo (run.getChildFile ("pipe.mid")));
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (archive.getChildFile ("zero.mid"), true));
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (run.getChildFile ("zero.mid"), true));
    ASSERT_TRUE (outside.createSymbolicLink (archive.getChildFile ("linked.mid"), true));
    ASSERT_TRUE (archive.getChildFile ("loop.mid").createSymbolicLink (archive.getChildFile ("loop.mid"), true));
    ASSERT_TRUE (older.getChildFile ("loop_run").createSymbolicLink (older.getChildFile ("loop_run"), true));
    archive.getChildFile ("folder.mid").createDirectory();
    ASSERT_TRUE (makeFifo (older.getChildFile ("pipe_run/progressions.json")));

    const auto olderTree = test::listTree (older);

    // Bounded so that a regression fails here instead of hanging the suite or filling the disk.
    std::future<int> start;
    {
        const test::ScopedFileSizeLimit limit (1 << 20);
        start = std::async (std::launch::async, [&home]
                            { return HalvixAudioProcessor (home.location()).totalGenerations; });
        if (start.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
        {
            for (const auto& fifo : { archive.getChildFile ("pipe.mid"), run.getChildFile ("pipe.mid"), older.getChildFile ("pipe_run/progressions.json") })
                releaseFifo (fifo);
            ADD_FAILURE() << "start-up hung on the older export folder";
        }
    }

    EXPECT_EQ (start.get(), 1);

    const auto exports = home.exports();
    juce::StringArray archived;
    for (const auto& f : exports.getChildFile ("all_midis").findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        archived.add (f.getFileName());
    archived.sort (false);
    EXPECT_EQ (archived, juce::StringArray ("linked.mid", "real.mid"));
    EXPECT_FALSE (exports.getChildFile ("all_midis/linked.mid").isSymbolicLink());
    EXPECT_EQ (exports.getChildFile ("all_midis/linked.mid").loadFileAsString(), "MThd linked");

    EXPECT_EQ (test::listTree (exports.getChildFile (run.getFileName())), juce::StringArray ({ "progressions.json", "rank_1_x.mid" }));
    EXPECT_FALSE (exports.getChildFile ("loop_run").exists());
    EXPECT_FALSE (exports.getChildFile ("pipe_run").exists());
    EXPECT_EQ (test::listTree (older), olderTree);
}

TEST (FaultInjection, ACopyOntoAFullDiskLeavesTheOldFileWhole)
{
    // The rank copies, the archive and "halvix_latest.mid" are copied this way.
    test::ScopedTemporaryHome home;
    const auto source = home.dir().getChildFile ("new.mid");
    const auto target = home.dir().getChildFile ("halvix_latest.mid");
    test::writeFile (source, juce::String::repeatedString ("new ", 1000));
    test::writeFile (target, "the previous run's file");

    bool copied = true;
    {
        const test::ScopedFileSizeLimit limit (64);
        copied = copyFileSafely (source, target);
    }

    EXPECT_FALSE (copied);
    EXPECT_EQ (target.loadFileAsString(), "the previous run's file");
    EXPECT_EQ (home.dir().findChildFiles (juce::File::findFiles, false, "*_temp*").size(), 0);

    EXPECT_TRUE (copyFileSafely (source, target));
    EXPECT_TRUE (target.hasIdenticalContentTo (source));
}

TEST (FaultInjection, FailedWritesAndCopiesNameTheirCauseAndThePathThatFailed)
{
    // A tmpfs mount, filled up and then made read-only: needs root to mount.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";

    test::ScopedTemporaryHome home;
    const auto mount = home.dir().getChildFile ("small");
    ASSERT_TRUE (mount.createDirectory());
    if (::mount ("tmpfs", mount.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror (errno);

    const auto source = home.dir().getChildFile ("source.mid");
    test::writeFile (source, juce::String::repeatedString ("MThd", 6000)); // six pages of 4 KiB
    const auto folder = mount.getChildFile ("exports");
    ASSERT_TRUE (createFolder (folder));
    test::writeFile (folder.getChildFile ("a file"), "x");
    folder.getChildFile ("a folder").getChildFile ("inside").createDirectory();

    WriteFailure failure;
    const auto path = folder.getFullPathName();
    EXPECT_FALSE (copyFileSafely (source, folder.getChildFile ("a file/sub/x.mid"), {}, &failure));
    EXPECT_EQ (failure.describe(), path + "/a file is a file, not a folder");
    EXPECT_FALSE (createFolder (folder.getChildFile ("a file/sub"), &failure));
    EXPECT_EQ (failure.describe(), path + "/a file is a file, not a folder");
    EXPECT_FALSE (replaceFileContentSafely (folder.getChildFile ("a folder"), "text", {}, &failure));
    EXPECT_EQ (failure.describe(), path + "/a folder is a folder, not a file");

    // Two copies fit, the third does not: the copies that were made are whole.
    EXPECT_TRUE (copyFileSafely (source, folder.getChildFile ("1.mid"), {}, &failure));
    EXPECT_TRUE (copyFileSafely (source, folder.getChildFile ("2.mid"), {}, &failure));
    EXPECT_FALSE (copyFileSafely (source, folder.getChildFile ("3.mid"), {}, &failure));
    EXPECT_EQ (failure.describe(), "No space left on the disk holding " + path);
    EXPECT_FALSE (folder.getChildFile ("3.mid").exists());
    EXPECT_TRUE (folder.getChildFile ("2.mid").hasIdenticalContentTo (source));

    ASSERT_EQ (::mount ("tmpfs", mount.getFullPathName().toRawUTF8(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0) << std::strerror (errno);
    EXPECT_FALSE (replaceFileContentSafely (folder.getChildFile ("1.mid"), "text", {}, &failure));
    EXPECT_EQ (failure.describe(), path + " is read-only");
    EXPECT_TRUE (folder.getChildFile ("1.mid").hasIdenticalContentTo (source));

    EXPECT_EQ (::umount (mount.getFullPathName().toRawUTF8()), 0);
}
