#pragma once

// The chord-progression engine's public face: the records passed between engine,
// processor and editor, and the engine's entry points. It includes every part of the
// engine so that callers and tests need only this header; the engine's own sources
// include just the parts they use (see engine/).

#include "model/GenerationRecords.h"

#include "model/ChordSymbols.h"
#include "model/ChordVocabulary.h"
#include "model/Keys.h"
#include "model/Random.h"

#include "rendering/BounceRhythm.h"
#include "rendering/ChordRendering.h"
#include "rendering/MidiEvents.h"
#include "rendering/MidiWriter.h"

#include "engines/BounceProfiles.h"
#include "engines/BriskoTemplates.h"
#include "engines/OrvellTemplates.h"
#include "engines/Palettes.h"
#include "engines/TanduTemplates.h"
#include "engines/ZentriTables.h"

#include "generation/EngineRegistry.h"
#include "generation/TemplateGeneration.h"

#include <vector>

namespace halvix
{

namespace GenerationEngine
{
    /** The engine's single entry point: resolves the engine, parses the key, picks the
        table and rhythm, generates and ranks, and writes the MIDI files. */
    bool generateWithOptions (const String& keyText,
                              int bpm,
                              const File& exportDir,
                              const GenerationOptions& options,
                              GenerationTelemetry& telemetry,
                              std::vector<VariationData>& results,
                              String& resolvedKey,
                              String& error);

    // randomKeyName (bool preferMinor), a random key text, is declared with the keys.
} // namespace GenerationEngine

/** Canonical engine name of a text ("Zentri", "Orvell", "Brisko", "Tandu") or empty. */
String normalizeEngineId (const String& text);

} // namespace halvix
