#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <utility>
#include <vector>

// The records passed between engine, processor and editor. Positions and lengths are
// beats (quarter notes) from the start of bar 1.

namespace halvix
{
using juce::File;
using juce::String;
using juce::StringArray;

//==============================================================================
// Output records, kept and displayed by the processor and the editor.

struct ChordData
{
    String chordName;
    StringArray midiNotes; // note names, lowest first, e.g. "C#4"
    double durationBeats = 0.0;
    int velocityMin = 70;
    int velocityMax = 92;
    double startBeat = 0.0;
};

struct VariationData
{
    int rank = 0;
    String templateName;
    double emotionalScore = 0.0;
    File midiFile;
    std::vector<ChordData> chords;
};

struct BounceProfile
{
    int id = 0;
    String name;
    std::array<int, 6> offsets {}; // per-chord onset shift in ticks; chord k uses k mod 6
    int velocityBoost = 0;
};

/** How varied and how tense a run's templates may be (0-100); every run uses these. */
constexpr int kDefaultComplexity = 58;
constexpr int kDefaultTension = 52;

namespace GenerationEngine
{
    struct KeySpec
    {
        int rootPc = 0;
        String tonic = "C";
        String mode = "major";
        bool useSharps = true;
    };

    /** One chord step of a template, before voicing. */
    struct ChordPlan
    {
        int degree = 1;
        String quality = "triad";
        double durationBeats = 4.0;
        int bar = 1;
        String function = "foundation";
        int inversion = 0;
    };

    /** One voiced chord, ready to be written as MIDI. */
    struct ChordRender
    {
        String name;
        std::vector<int> midiNotes; // ascending, distinct
        double durationBeats = 0.0;
        int velocityMin = 70;
        int velocityMax = 92;
        double startBeat = 0.0;
        int bar = 1;
    };

    struct GenerationOptions
    {
        String engineId = "Orvell";
        int variationCount = 3;
        int complexity = kDefaultComplexity;
        int tension = kDefaultTension;
        bool quantize = true;
        bool melody = true;
    };

    struct GenerationTelemetry
    {
        String engineModel = "Zentri";
        String bounceProfile = "Default";
        int bounceProfileIndex = 0;
        int bounceProfileCount = 1;
        int templatePoolSize = 0;
        bool quantized = false;
        bool melodyAdded = false;
        int melodyNoteCount = 0;
    };

    struct EngineCatalogEntry
    {
        String id;
        String displayName;
        int majorTemplateCount = 0;
        int minorTemplateCount = 0;
        int bounceProfileCount = 0;
    };

    using TemplateEntry = std::pair<String, std::vector<ChordPlan>>;
    using TemplateTable = std::vector<TemplateEntry>;
} // namespace GenerationEngine

using GenerationEngine::ChordPlan;
using GenerationEngine::ChordRender;
using GenerationEngine::EngineCatalogEntry;
using GenerationEngine::GenerationOptions;
using GenerationEngine::GenerationTelemetry;
using GenerationEngine::KeySpec;
using GenerationEngine::TemplateEntry;
using GenerationEngine::TemplateTable;

} // namespace halvix
