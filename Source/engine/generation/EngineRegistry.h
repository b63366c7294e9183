#pragma once

#include "generation/CompactTable.h"
#include "model/GenerationRecords.h"

#include <vector>

// Everything that makes an engine, in one entry per engine. Dispatch, ranking, the MIDI
// file names, the catalogue, the processor and the command line all read it, so a new
// engine is one entry here plus its table.

namespace halvix
{

struct EngineDefinition
{
    /** Canonical name: shown, stored in the state file and matched by normalizeEngineId. */
    const char* name;

    /** The table of one run in the key's mode. An engine that builds a fresh table for
        every run fills scratch and returns it; the others return their cached table. */
    const TemplateTable& (*tableFor) (bool minor, const GenerationOptions& options, TemplateTable& scratch);

    /** The engine's rhythm profiles, one drawn per run; null for the fixed rhythm. */
    const std::vector<BounceProfile>& (*bounceProfiles)();

    /** The rhythm's name in a run's telemetry when the rhythm is fixed. */
    const char* fixedRhythmName;

    /** How many of the best-ranked templates the lottery draws from. */
    int lotteryPoolLimit;

    /** Digits of the number in the engine's MIDI file names (profile or template number). */
    int fileNameDigits;

    /** Templates per mode as the catalogue counts them; for a table built per run, the
        whole space its walk draws from. */
    int (*templateSpace) (bool minor);

    bool buildsTablePerRun;

    /** For a table built per run: builds it in the compact form a run ranks, the same
        templates with the same draws as tableFor; null for the cached tables. */
    void (*buildCompactTable) (bool minor, const GenerationOptions& options, CompactTable& table);
    /** Whether a run draws a hundred thousand numbers or more: such a run draws from a
        borrowed copy of the shared generator (BorrowedDraws), which pays off from some
        twenty thousand draws. */
    bool drawsInBulk;

    bool hasFixedRhythm() const { return bounceProfiles == nullptr; }
};

/** Every engine, in the order the catalogue and the menus show them. */
const std::vector<EngineDefinition>& engineRegistry();

/** The entry whose name equals text (trimmed, any case), or null. */
const EngineDefinition* findEngine (const String& text);

/** The engine a run uses when its id names none. */
const EngineDefinition& fallbackEngine();

/** The engine whose files carry the fixed rhythm. */
const EngineDefinition& fixedRhythmEngine();

/** The engines' names joined for messages: "Zentri, Orvell, Brisko or Tandu". */
String engineNameList();

} // namespace halvix
