#pragma once

#include <juce_core/juce_core.h>

#include "PluginProcessor.h"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace halvix::test
{

/** A fresh temporary folder that stands for a user's home for the lifetime of the object.
    Processors made with location() file their runs in it and import from its desktop, so
    a test never touches a user's real export folder, whatever the platform takes for home. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
        : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("halvix_test_home_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        home.createDirectory();
    }

    ~ScopedTemporaryHome() { home.deleteRecursively(); }

    juce::File dir() const { return home; }
    juce::File exports() const { return home.getChildFile ("halvix_exports"); }
    juce::File desktopExports() const { return home.getChildFile ("Desktop").getChildFile ("halvix_exports"); }
    juce::File stateFile() const { return exports().getChildFile (".halvix_state.json"); }
    ExportLocation location() const { return { exports(), desktopExports() }; }

private:
    juce::File home;
};

/** Points the home folder somewhere else for the lifetime of the object: $HOME, which
    Linux goes by, and CFFIXED_USER_HOME, which a Mac's CoreFoundation goes by (it ignores
    $HOME). CoreFoundation may read its variable only once, at start-up: the test run
    gets it from CTest as well. */
class ScopedHomeVariable
{
public:
    explicit ScopedHomeVariable (const juce::File& folder)
        : home ("HOME", folder)
        , coreFoundationHome ("CFFIXED_USER_HOME", folder)
    {
    }

private:
    class Variable
    {
    public:
        Variable (const char* nameToSet, const juce::File& folder)
            : name (nameToSet)
        {
            if (const auto* value = std::getenv (name))
                previous = value;

            ::setenv (name, folder.getFullPathName().toRawUTF8(), 1);
        }

        ~Variable()
        {
            if (previous.has_value())
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        const char* name;
        std::optional<std::string> previous;
    };

    Variable home, coreFoundationHome;
};

/** Makes every write past the given size fail with EFBIG, as a full disk would. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = previous;
        limited.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** Every file below a folder, as paths relative to it, sorted. */
inline juce::StringArray listTree (const juce::File& root)
{
    juce::StringArray paths;
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        paths.add (f.getRelativePathFrom (root) + (f.isDirectory() ? "/" : ""));

    paths.sort (false);
    return paths;
}

inline void writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

/** A run folder as the processor counts it: a folder holding "progressions.json". */
inline void makeRunFolder (const juce::File& exportRoot, const juce::String& name)
{
    writeFile (exportRoot.getChildFile (name).getChildFile ("progressions.json"), "{}");
}

} // namespace halvix::test
