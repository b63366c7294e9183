#pragma once

#include "GenerationEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Seeded-run digests: a hash, a way to start the cached tables from a known seed, and the
// comparison with a golden file that HALVIX_GOLDEN=1 rewrites instead.
namespace halvix::testing
{
/** FNV-1a, 64 bits. */
struct Fnv1a
{
    std::uint64_t h = 1469598103934665603ull;

    void add (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
    }

    void add (const String& text) { add (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1); }
};

inline bool sameTable (const TemplateTable& a, const TemplateTable& b)
{
    auto samePlan = [] (const ChordPlan& x, const ChordPlan& y)
    {
        return x.degree == y.degree && x.quality == y.quality && x.durationBeats == y.durationBeats && x.bar == y.bar
               && x.function == y.function && x.inversion == y.inversion;
    };
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [&] (const TemplateEntry& x, const TemplateEntry& y)
                       { return x.first == y.first && std::equal (x.second.begin(), x.second.end(), y.second.begin(), y.second.end(), samePlan); });
}

// Engines whose table is built once per process draw from the shared generator while
// building it, so the digests hold only if that first build happens here, from a known seed.
// Under ctest every test runs in a process of its own.
inline bool primeCachedTables()
{
    constexpr std::uint32_t kTableSeed = 4242u;
    halvix::globalRng().seed (kTableSeed);
    const auto& major = briskoMajorTemplates();
    const auto& minor = briskoMinorTemplates();

    halvix::globalRng().seed (kTableSeed);
    return sameTable (buildBriskoTemplatesForMode ("major"), major) && sameTable (buildBriskoTemplatesForMode ("minor"), minor);
}

inline void compareWithGolden (const juce::File& golden, const juce::StringArray& lines)
{
    if (std::getenv ("HALVIX_GOLDEN") != nullptr)
    {
        ASSERT_TRUE (golden.getParentDirectory().createDirectory());
        ASSERT_TRUE (golden.replaceWithText (lines.joinIntoString ("\n") + "\n"));
        GTEST_SKIP() << "golden digests written to " << golden.getFullPathName();
    }

    juce::StringArray expected;
    expected.addLines (golden.loadFileAsString().trimEnd());
    ASSERT_EQ (expected.size(), lines.size()) << "missing or stale " << golden.getFullPathName();
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ (lines[i], expected[i]);
}

} // namespace halvix::testing
