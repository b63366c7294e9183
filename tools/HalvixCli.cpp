#include "CliArguments.h"
#include "PackBuilder.h"
#include "RunHistory.h"

#include "PluginProcessor.h"
#include "model/Utf8Text.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>

namespace
{
using halvix::cli::Request;

/** The export folder: HALVIX_EXPORT_ROOT when set (relative to the working folder), or
    the user's own. */
halvix::ExportLocation exportLocation()
{
    const auto* value = std::getenv ("HALVIX_EXPORT_ROOT");
    if (value == nullptr || *value == 0)
        return halvix::ExportLocation::forCurrentUser();

    const auto path = halvix::textFromUntrustedUtf8 (value, std::strlen (value));
    return { juce::File::getCurrentWorkingDirectory().getChildFile (path), {} };
}

/** A folder name that is not UTF-8 would be read as another name, and the runs filed
    in a folder the user did not name: it is refused instead. */
bool exportRootIsText (juce::String& problem)
{
    const auto* value = std::getenv ("HALVIX_EXPORT_ROOT");
    if (value == nullptr || halvix::isWellFormedUtf8 (value, std::strlen (value)))
        return true;

    problem = "HALVIX_EXPORT_ROOT is not valid UTF-8 text (\"" + halvix::textFromUntrustedUtf8 (value, std::strlen (value))
              + "\"); name the export folder in UTF-8";
    return false;
}

/** Where the processor files its runs, known without making one: history must not
    create anything, and pack refuses a folder before any run. */
juce::File exportFolder()
{
    return exportLocation().exportRoot;
}

int listEngines (const halvix::HalvixAudioProcessor& processor)
{
    for (const auto& entry : processor.getEngineCatalog())
        std::cout << entry.id << " major " << entry.majorTemplateCount
                  << " minor " << entry.minorTemplateCount
                  << " profiles " << entry.bounceProfileCount << "\n";

    return 0;
}

/** Restarts both of the engine's generators, once, before the first run of a batch. */
void seedGenerators (std::uint32_t seed)
{
    halvix::globalRng().seed (seed);
    halvix::GenerationEngine::seedRandomKeyName (seed);
}

int showHistory (const Request& request)
{
    std::ios::sync_with_stdio (false);

    const auto folder = exportFolder();
    halvix::cli::HistorySkips skips;
    const auto runs = halvix::cli::filterRunHistory (halvix::cli::readRunHistory (folder.getFullPathName().toStdString(), skips),
                                                     request.filter);

    if (request.json)
        halvix::cli::printHistoryJson (std::cout, runs);
    else
        halvix::cli::printHistoryText (std::cout, runs);
    std::cout << std::flush;

    if (folder.existsAsFile())
        std::cerr << "halvix-cli: " << folder.getFullPathName() << " is a file, not the export folder\n";
    else if (! folder.isDirectory())
        std::cerr << "halvix-cli: no runs yet: " << folder.getFullPathName() << " does not exist\n";

    if (skips.total() > 0)
    {
        juce::StringArray reasons;
        const auto add = [&] (int count, const char* reason)
        {
            if (count > 0)
                reasons.add (juce::String (count) + " " + reason);
        };
        add (skips.missing, "without a summary");
        add (skips.unreadable, "unreadable");
        add (skips.tooLarge, "too large");
        add (skips.notOurs, "not a run summary");
        std::cerr << "halvix-cli: skipped " << skips.total() << " run folder" << (skips.total() == 1 ? "" : "s")
                  << ": " << reasons.joinIntoString (", ") << "\n";
    }

    return 0;
}

volatile std::sig_atomic_t generateStopSignal = 0;

extern "C" void rememberGenerateStopSignal (int signal)
{
    generateStopSignal = signal;
}

/** Ctrl-C, a kill or a closed terminal stops a batch between runs: the run under way
    finishes first. A second signal ends the program at once; a run is whole or absent
    either way. */
void stopRunsOnSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = rememberGenerateStopSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESETHAND;

    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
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

int generate (halvix::HalvixAudioProcessor& processor, const Request& request)
{
    const auto vibe = request.engine.isNotEmpty() ? request.engine : juce::String ("Emotional");

    for (int run = 0; run <= request.runs; ++run)
    {
        // Checked once more after the last run: a caller's script must still learn that
        // the batch was interrupted.
        if (generateStopSignal != 0)
        {
            std::cerr << "halvix-cli: stopped after " << run << " of " << request.runs << " runs\n";
            return 128 + generateStopSignal;
        }

        if (run == request.runs)
            break;

        juce::String error;

        if (! processor.generateTop3 (request.key, request.randomKey, request.bpm, vibe, error))
        {
            std::cerr << "halvix-cli: " << error << "\n";
            return 1;
        }

        const juce::ScopedLock lock (processor.stateLock);
        std::cout << processor.lastStatus << "\n"
                  << processor.lastRunFolder.getFullPathName() << "\n"
                  << std::flush;
    }

    return 0;
}

/** A pack runs each of its engines in turn, and every run makes its engine the active
    one; the engine the user had chosen is put back when the pack ends. */
int makePackKeepingEngine (halvix::HalvixAudioProcessor& processor, const Request& request, const juce::File& packFolder, std::uint32_t seed)
{
    juce::String activeEngine;
    {
        const juce::ScopedLock lock (processor.stateLock);
        activeEngine = processor.activeEngineModel;
    }

    const auto exitCode = halvix::cli::makePack (processor, request, packFolder, seed);

    const juce::ScopedLock lock (processor.stateLock);
    if (processor.activeEngineModel != activeEngine)
    {
        processor.activeEngineModel = activeEngine;
        processor.saveState();
    }
    return exitCode;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (halvix::textFromUntrustedUtf8 (argv[i], std::strlen (argv[i]))); // a shell passes any bytes

    // Everything is checked before the processor exists, because constructing it
    // already creates and fills the export folder.
    juce::String problem;
    const auto request = halvix::cli::parseArguments (args, problem);

    if (! request)
    {
        std::cerr << "halvix-cli: " << problem << "\n";
        return 2;
    }

    if (request->command == Request::Command::help)
    {
        std::cout << (request->helpText.isNotEmpty() ? request->helpText : halvix::cli::usageText());
        return 0;
    }

    if (request->command == Request::Command::version)
    {
        std::cout << halvix::cli::versionText() << "\n";
        return 0;
    }

    if (! exportRootIsText (problem))
    {
        std::cerr << "halvix-cli: " << problem << "\n";
        return 2;
    }

    for (const auto& note : request->notes)
        std::cerr << "halvix-cli: " << note << "\n";

    if (request->command == Request::Command::history)
        return showHistory (*request);

    // A pack folder that cannot be used is refused before the processor touches anything.
    juce::File packFolder;
    auto givenSeed = request->seed;
    if (request->command == Request::Command::pack)
    {
        packFolder = juce::File::getCurrentWorkingDirectory().getChildFile (request->outDir);

        if (! halvix::cli::preparePackFolder (packFolder, exportFolder(), *request, givenSeed, problem))
        {
            std::cerr << "halvix-cli: " << problem << "\n";
            return 2;
        }
    }

    // The processor's framework side expects JUCE to be initialised; no window is opened.
    const juce::ScopedJuceInitialiser_GUI juceInit;

    if (request->command == Request::Command::pack)
        halvix::cli::stopPackOnSignals();

    halvix::HalvixAudioProcessor processor (exportLocation());

    // Only now: a signal during the start-up (a long import) stops it at once, as before.
    if (request->command == Request::Command::generate)
        stopRunsOnSignals();

    if (request->command == Request::Command::engines)
        return listEngines (processor);

    // Every batch has a seed, so any batch can be made again.
    const auto seed = givenSeed ? *givenSeed : (std::uint32_t) std::random_device {}();
    if (! givenSeed)
        std::cout << "Seed " << (juce::int64) seed << "\n"
                  << std::flush;
    seedGenerators (seed);

    if (request->command == Request::Command::pack)
        return makePackKeepingEngine (processor, *request, packFolder, seed);

    return generate (processor, *request);
}
