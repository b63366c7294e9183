#pragma once

#include "GenerationEngine.h"

#include <unistd.h>

namespace halvix::bench
{

/** A fresh folder for a benchmark's files while it lives: on tmpfs where there is one, so
    that engine figures leave the disk out (a whole run's disk time has its own benchmark). */
struct ScratchFolder
{
    ScratchFolder()
        : folder (base().getNonexistentChildFile ("halvix_bench_" + juce::String (getpid()), "", false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    static juce::File base()
    {
        const juce::File tmpfs ("/dev/shm");
        return tmpfs.isDirectory() ? tmpfs : juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

    juce::File folder;
};

} // namespace halvix::bench
