// Several instances (plug-ins in one host, or separate processes) share the export folder,
// its state file, its lock and its folder for temporary files.

#include <gtest/gtest.h>

#include "ExportFolderLock.h"
#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace halvix;

namespace
{
juce::var storedState (const test::ScopedTemporaryHome& home)
{
    const auto parsed = juce::JSON::parse (home.stateFile().loadFileAsString());
    EXPECT_TRUE (parsed.getDynamicObject() != nullptr) << home.stateFile().loadFileAsString();
    return parsed;
}

bool run (HalvixAudioProcessor& p, const char* vibe)
{
    juce::String error;
    const bool ok = p.generateTop3 ("A minor", false, 120, vibe, error);
    EXPECT_TRUE (ok) << error;
    return ok;
}
} // namespace

TEST (MultipleInstances, ShareOneStateFileWithoutLosingRuns)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor first (home.location()), second (home.location());

    ASSERT_TRUE (run (first, "Zentri"));
    EXPECT_EQ ((int) storedState (home)["total_generations"], 1);

    // The second instance still holds the counter it read at start-up; saving its
    // accent must not take the shared counter back.
    second.themeAccentIndex = 3;
    second.saveState();
    auto state = storedState (home);
    EXPECT_EQ ((int) state["total_generations"], 1);
    EXPECT_EQ ((int) state["theme_accent_index"], 3);

    ASSERT_TRUE (run (second, "Orvell"));
    EXPECT_EQ (second.totalGenerations, 2);
    ASSERT_TRUE (run (first, "Emotional"));
    EXPECT_EQ (first.totalGenerations, 3);
    EXPECT_TRUE (first.lastStatus.endsWith ("Total runs 3")) << first.lastStatus;

    state = storedState (home);
    EXPECT_EQ ((int) state["total_generations"], 3);

    // Each instance keeps its own results and its own engine.
    EXPECT_EQ (first.activeEngineModel, juce::String ("Zentri"));
    EXPECT_EQ (second.activeEngineModel, juce::String ("Orvell"));
    EXPECT_NE (first.lastRunFolder, second.lastRunFolder);
    ASSERT_EQ (first.lastVariations.size(), 3u);
    ASSERT_EQ (second.lastVariations.size(), 3u);
    EXPECT_TRUE (first.lastVariations[0].midiFile.isAChildOf (first.lastRunFolder));
    EXPECT_TRUE (second.lastVariations[0].midiFile.isAChildOf (second.lastRunFolder));

    // A third instance started now sees every run.
    HalvixAudioProcessor third (home.location());
    EXPECT_EQ (third.totalGenerations, 3);
}

namespace
{
/** A run folder name's sources stuck at one instant, with the random parts given in turn
    (the last one repeated). */
RunNameSources fixedSources (std::vector<int> randomParts)
{
    const auto instant = juce::Time (2025, 0, 14, 9, 35, 12, 45);
    auto next = std::make_shared<size_t> (0);
    return { [instant]
             { return instant; },
             [randomParts, next]
             { return randomParts[juce::jmin ((*next)++, randomParts.size() - 1)]; } };
}

/** Every file of a run folder with its content. */
juce::StringPairArray filesOf (const juce::File& folder)
{
    juce::StringPairArray files;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        files.set (f.getFileName(), f.loadFileAsString());
    return files;
}
} // namespace

TEST (MultipleInstances, RunsThatDrawTheSameFolderNameKeepTheirOwnFolders)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor first (home.location()), second (home.location());
    first.setRunNameSources (fixedSources ({ 317 }));
    second.setRunNameSources (fixedSources ({ 317, 317, 318 }));

    ASSERT_TRUE (run (first, "Orvell"));
    const auto firstFiles = filesOf (first.lastRunFolder);
    ASSERT_TRUE (run (second, "Tandu"));

    EXPECT_EQ (first.lastRunFolder.getFileName(), "20250114_093512_045_317_a_minor");
    EXPECT_EQ (second.lastRunFolder.getFileName(), "20250114_093512_045_318_a_minor");
    EXPECT_EQ (filesOf (first.lastRunFolder), firstFiles);
    EXPECT_TRUE (firstFiles["progressions.json"].contains ("\"engine_model\": \"Orvell\""));
    EXPECT_TRUE (filesOf (second.lastRunFolder)["progressions.json"].contains ("\"engine_model\": \"Tandu\""));
    EXPECT_EQ (home.exports().getChildFile ("all_midis").getNumberOfChildFiles (juce::File::findFiles), 6);

    // When every name drawn is taken the run fails and says so; nothing is overwritten.
    juce::String error;
    EXPECT_FALSE (second.generateTop3 ("A minor", false, 120, "Zentri", error));
    EXPECT_EQ (error, "No free run folder name in " + home.exports().getFullPathName());
    EXPECT_EQ (second.lastStatus, "Generation failed");
    EXPECT_EQ (filesOf (first.lastRunFolder), firstFiles);
    EXPECT_EQ (second.totalGenerations, 2);
}

TEST (MultipleInstances, ANameTakenWhileTheRunIsMadeIsNeitherReplacedNorShared)
{
    // Another process takes the run's folder name while the run is still being made in
    // the temporary folder: seen with inotify, the moment the run's folder appears there.
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());
    processor.setRunNameSources (fixedSources ({ 317, 318 }));
    const auto taken = home.exports().getChildFile ("20250114_093512_045_317_a_minor");

    const auto instances = home.exports().getChildFile (".halvix_tmp").findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (instances.size(), 1);
    const int watch = ::inotify_init1 (IN_CLOEXEC);
    ASSERT_GE (watch, 0);
    ASSERT_GE (::inotify_add_watch (watch, instances[0].getFullPathName().toRawUTF8(), IN_CREATE), 0);

    auto squatter = std::async (std::launch::async, [&]
                                {
                                    alignas (inotify_event) char buffer[4096];
                                    for (;;)
                                    {
                                        const auto got = ::read (watch, buffer, sizeof (buffer));
                                        if (got <= 0)
                                            return false;
                                        for (auto* p = buffer; p < buffer + got;)
                                        {
                                            const auto* event = reinterpret_cast<const inotify_event*> (p);
                                            if (event->len > 0 && taken.getFileName() == event->name)
                                            {
                                                test::writeFile (taken.getChildFile ("mine.txt"), "someone else's");
                                                return true;
                                            }
                                            p += sizeof (inotify_event) + event->len;
                                        }
                                    } });

    juce::String error;
    ASSERT_TRUE (processor.generateTop3 ("A minor", false, 120, "Tandu", error)) << error;
    ASSERT_TRUE (squatter.get());
    ::close (watch);

    EXPECT_EQ (test::listTree (taken), juce::StringArray ("mine.txt"));
    EXPECT_EQ (taken.getChildFile ("mine.txt").loadFileAsString(), "someone else's");

    // The run went to a name drawn again, and its summary and archive name that place.
    EXPECT_EQ (processor.lastRunFolder.getFileName(), "20250114_093512_045_318_a_minor");
    const auto summary = processor.lastRunFolder.getChildFile ("progressions.json").loadFileAsString();
    EXPECT_TRUE (summary.contains (processor.lastRunFolder.getFullPathName() + "/rank_1_")) << summary;
    EXPECT_FALSE (summary.contains ("_317_")) << summary;
    for (const auto& v : processor.lastVariations)
        EXPECT_TRUE (v.midiFile.existsAsFile() && v.midiFile.isAChildOf (processor.lastRunFolder)) << v.midiFile.getFullPathName();
    EXPECT_EQ (home.exports().getChildFile ("all_midis").findChildFiles (juce::File::findFiles, false, "*_318_*").size(), 3);
    EXPECT_TRUE (home.exports().getChildFile ("all_midis").findChildFiles (juce::File::findFiles, false, "*_317_*").isEmpty());
}

TEST (ExportFolderLock, WaitsForAHolderAndGivesUpAfterItsBound)
{
    test::ScopedTemporaryHome home;
    home.exports().createDirectory();

    auto held = std::make_unique<ExportFolderLock> (home.exports());
    ASSERT_TRUE (held->isLocked());

    // A second holder in the same process is shut out as another process would be.
    const ExportFolderLock shutOut (home.exports(), 50);
    EXPECT_FALSE (shutOut.isLocked());
    EXPECT_TRUE (shutOut.timedOut());

    // One that waits gets the lock as soon as the holder lets go.
    auto waiter = std::async (std::launch::async, [&]
                              { return ExportFolderLock (home.exports(), 20000).isLocked(); });
    juce::Thread::sleep (100);
    held.reset();
    ASSERT_EQ (waiter.wait_for (std::chrono::seconds (30)), std::future_status::ready);
    EXPECT_TRUE (waiter.get());

    // A folder that cannot hold the lock file is not waited for.
    const ExportFolderLock nowhere (home.dir().getChildFile ("missing"), 20000);
    EXPECT_FALSE (nowhere.isLocked());
    EXPECT_FALSE (nowhere.timedOut());
}

TEST (ExportFolderLock, AHolderKilledWithTheLockBlocksNobody)
{
    test::ScopedTemporaryHome home;
    home.exports().createDirectory();

    const std::string lockPath = home.exports().getChildFile (".halvix_lock").getFullPathName().toStdString();
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // Only async-signal-safe calls in the forked child: no allocation.
        const auto fd = ::open (lockPath.c_str(), O_RDWR | O_CREAT, 0644);
        const bool locked = fd >= 0 && ::flock (fd, LOCK_EX) == 0;
        (void) ! ::write (ready[1], locked ? "x" : "-", 1);
        ::pause();
        ::_exit (0);
    }

    char byte = 0;
    EXPECT_EQ (::read (ready[0], &byte, 1), 1);
    EXPECT_EQ (byte, 'x') << "the child could not take the lock";
    EXPECT_FALSE (ExportFolderLock (home.exports(), 50).isLocked());

    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
    ::close (ready[0]);
    ::close (ready[1]);

    EXPECT_TRUE (ExportFolderLock (home.exports(), 50).isLocked());
}

TEST (MultipleInstances, StartUpRemovesTemporariesOfDeadInstancesOnly)
{
    test::ScopedTemporaryHome home;
    const HalvixAudioProcessor live (home.location());
    const auto temporaries = home.exports().getChildFile (".halvix_tmp");
    const auto liveTree = test::listTree (temporaries);
    ASSERT_EQ (liveTree.size(), 2) << liveTree.joinIntoString (" "); // its folder and its lock file
    const auto liveFolder = liveTree[0].endsWith ("/") ? liveTree[0] : liveTree[1];
    const auto underWay = temporaries.getChildFile (liveFolder).getChildFile ("rank_1_x_temp1a2b.mid");
    test::writeFile (underWay, "a write under way");

    // What killed instances leave: a folder whose lock nobody holds (with a run's folder
    // inside), a folder whose lock file is already gone, and a lock file whose folder never came.
    test::writeFile (temporaries.getChildFile ("dead/progressions_temp77.json"), "{\"key\"");
    test::writeFile (temporaries.getChildFile ("dead/run/rank_1_x.mid"), "MThd");
    test::writeFile (temporaries.getChildFile ("dead.lock"), {});
    test::writeFile (temporaries.getChildFile ("0ff1ce/halvix_latest_temp12.mid"), "MThd");
    test::writeFile (temporaries.getChildFile ("7e57.lock"), {});

    // What halvix never names so: not its to remove.
    test::writeFile (temporaries.getChildFile ("notes/mine.txt"), "someone's");
    test::writeFile (temporaries.getChildFile ("readme.txt"), "someone's");

    {
        const HalvixAudioProcessor next (home.location());
        EXPECT_FALSE (temporaries.getChildFile ("dead").exists());
        EXPECT_FALSE (temporaries.getChildFile ("dead.lock").exists());
        EXPECT_FALSE (temporaries.getChildFile ("0ff1ce").exists());
        EXPECT_FALSE (temporaries.getChildFile ("7e57.lock").exists());
        EXPECT_EQ (underWay.loadFileAsString(), "a write under way");
        EXPECT_TRUE (next.startupNote.isEmpty()) << next.startupNote;
    }

    // The instance that went away took its own folder with it.
    auto expected = liveTree;
    expected.addArray ({ liveFolder + "rank_1_x_temp1a2b.mid", "notes/", "notes/mine.txt", "readme.txt" });
    expected.sort (false);
    EXPECT_EQ (test::listTree (temporaries), expected);
}

TEST (MultipleInstances, StartUpNeverFollowsOrEmptiesWhatIsNotItsOwn)
{
    test::ScopedTemporaryHome home;
    const auto temporaries = home.exports().getChildFile (".halvix_tmp");

    // Someone's files, named as halvix names its own, with every lock free.
    const auto precious = home.dir().getChildFile ("precious");
    test::writeFile (precious.getChildFile ("letter.txt"), "dear");
    test::writeFile (precious.getChildFile ("abc123/inside.txt"), "kept");
    test::writeFile (precious.getChildFile ("abc123.lock"), {});
    const auto preciousTree = test::listTree (precious);

    struct Case
    {
        const char* name;
        std::function<void()> make;
        const char* setAside; // what the note calls it, or nullptr when nothing is set aside
    };

    const Case cases[] = {
        { "the whole folder a link", [&]
          { home.exports().createDirectory();
            ASSERT_TRUE (precious.createSymbolicLink (temporaries, true)); },
          "a link" },
        { "the whole folder a file", [&]
          { test::writeFile (temporaries, "not a folder"); },
          "not a folder" },
        { "links inside a real folder", [&]
          {
              temporaries.createDirectory();
              ASSERT_TRUE (precious.createSymbolicLink (temporaries.getChildFile ("1234abcd"), true));
              ASSERT_TRUE (precious.getChildFile ("abc123.lock").createSymbolicLink (temporaries.getChildFile ("9abc.lock"), true));
              test::writeFile (temporaries.getChildFile ("5678/halvix_latest_temp1.mid"), "MThd");
              ASSERT_TRUE (precious.createSymbolicLink (temporaries.getChildFile ("5678/link"), true));
              ASSERT_TRUE (precious.getChildFile ("letter.txt").createSymbolicLink (temporaries.getChildFile ("5678/letter.txt"), true));
          },
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        home.exports().deleteRecursively (false);
        c.make();

        for (int start = 0; start < 2; ++start)
        {
            HalvixAudioProcessor processor (home.location());
            juce::String error;
            EXPECT_TRUE (processor.generateTop3 ("A minor", false, 120, "Emotional", error)) << error;

            EXPECT_EQ (test::listTree (precious), preciousTree);
            EXPECT_EQ (precious.getChildFile ("abc123/inside.txt").loadFileAsString(), "kept");

            // Its own folder for temporary files is a real one again.
            EXPECT_TRUE (temporaries.isDirectory() && ! temporaries.isSymbolicLink());

            if (c.setAside != nullptr && start == 0)
            {
                EXPECT_TRUE (processor.startupNote.contains (temporaries.getFullPathName() + " was " + c.setAside)) << processor.startupNote;
                EXPECT_TRUE (processor.startupNote.contains ("renamed it to .halvix_tmp.set_aside")) << processor.startupNote;
            }
            else
            {
                EXPECT_TRUE (processor.startupNote.isEmpty()) << processor.startupNote;
            }
        }

        if (c.setAside != nullptr)
        {
            const auto aside = home.exports().getChildFile (".halvix_tmp.set_aside");
            EXPECT_TRUE (aside.isSymbolicLink() || aside.existsAsFile());
            EXPECT_FALSE (home.exports().getChildFile (".halvix_tmp.set_aside_2").exists());
        }
        else
        {
            // The links stay (they are not halvix's), and so does the folder holding one;
            // the stale file of its own beside them went.
            EXPECT_TRUE (temporaries.getChildFile ("1234abcd").isSymbolicLink());
            EXPECT_TRUE (temporaries.getChildFile ("5678/link").isSymbolicLink());
            EXPECT_FALSE (temporaries.getChildFile ("5678/halvix_latest_temp1.mid").exists());
        }
    }
}
