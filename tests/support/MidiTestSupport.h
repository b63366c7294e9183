#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>
#include <unistd.h>

// The Python that runs the independent reader; the test targets pass the one CMake found.
#ifndef HALVIX_PYTHON
#define HALVIX_PYTHON "/usr/bin/python3"
#endif

// Test helpers shared by the MIDI-writing tests: a scratch folder and an independent reader.
namespace halvix::testing
{
/** A fresh folder under the temp directory, removed with everything in it afterwards. The name
    is unique per process, since several builds may run these tests at once. */
struct ScratchFolder
{
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("halvix_midi_test_" + juce::String (getpid()) + "_" + juce::String (juce::Random::getSystemRandom().nextInt64()), "", false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

/** Runs a shell command and returns its exit status and everything it printed. */
inline int runForOutput (const juce::String& command, juce::String& text)
{
    juce::MemoryOutputStream output;
    auto* pipe = popen (command.toRawUTF8(), "r");
    if (pipe == nullptr)
        return -1;

    char buffer[4096];
    size_t got = 0;
    while ((got = fread (buffer, 1, sizeof (buffer), pipe)) > 0)
        output.write (buffer, got);

    const auto status = pclose (pipe);
    text = output.toString();
    return status;
}

/** Why the independent reader cannot run on this machine (no Python 3 found when the tests
    were configured, or one without mido), or empty when it can. Asked once per process. */
inline juce::String midoUnavailable()
{
    static const juce::String reason = []() -> juce::String
    {
        const juce::String python (HALVIX_PYTHON);
        if (python.isEmpty())
            return "no Python 3 interpreter was found when the tests were configured";

        juce::String text;
        if (runForOutput (python.quoted ('\'') + " -c 'import mido' 2>&1", text) != 0)
            return python + " cannot import mido (Debian: python3-mido; elsewhere: pip install mido): "
                   + text.trim().fromLastOccurrenceOf ("\n", false, false);
        return {};
    }();
    return reason;
}

/** The JSON description of a MIDI file as read by mido (tests/e2e/midi_dump.py), or a void var
    with the reader's message in problem. Tests call HALVIX_SKIP_WITHOUT_MIDO() first. */
inline juce::var readWithMido (const juce::File& file, juce::String& problem)
{
    const juce::String python (HALVIX_PYTHON);
    const auto script = juce::File (HALVIX_TEST_SOURCE_DIR).getChildFile ("e2e/midi_dump.py");
    const auto command = python.quoted ('\'') + " " + script.getFullPathName().quoted ('\'') + " "
                         + file.getFullPathName().quoted ('\'') + " 2>&1";

    juce::String text;
    const auto status = runForOutput (command, text);

    if (status != 0)
    {
        problem = "midi_dump.py failed (" + juce::String (status) + "): " + text;
        return {};
    }

    auto parsed = juce::JSON::parse (text);
    if (! parsed.isObject())
        problem = "midi_dump.py printed no JSON: " + text;
    return parsed;
}

} // namespace halvix::testing

/** Skips the rest of the test, with the reason, where the independent reader cannot run. */
#define HALVIX_SKIP_WITHOUT_MIDO()                                           \
    if (const auto halvixMidoProblem = ::halvix::testing::midoUnavailable(); \
        halvixMidoProblem.isEmpty())                                         \
    {                                                                        \
    }                                                                        \
    else                                                                     \
        GTEST_SKIP() << halvixMidoProblem
