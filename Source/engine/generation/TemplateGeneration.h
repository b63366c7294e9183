#pragma once

#include "model/GenerationRecords.h"

#include <vector>

// Voicing every template of a table, scoring, ranking, selecting and writing the results.

namespace halvix
{

/** The emotional score of one template, rounded to three decimals. */
double emotionalScore (const std::vector<ChordPlan>& plans, const std::vector<ChordRender>& renders);

/** The lottery weight of one candidate: its score above the pool's floor, with a nudge on the
    first pick by opening degree and penalties for repeating an opening degree or chord. */
double lotteryWeight (double score,
                      double floorScore,
                      bool minorKey,
                      int firstDegree,
                      const String& firstChordName,
                      const std::vector<int>& chosenFirstDegrees,
                      const std::vector<String>& chosenFirstChordNames,
                      bool anyChosen);

/** Voices, scores, ranks and selects templates, then writes one MIDI file per result. */
bool generateWithTemplates (const KeySpec& key,
                            int bpm,
                            const File& exportDir,
                            const TemplateTable& table,
                            const GenerationOptions& options,
                            const BounceProfile* profile,
                            bool fixedRhythm,
                            GenerationTelemetry& telemetry,
                            std::vector<VariationData>& results,
                            String& error);

struct CompactTable;

/** The same run over a table in compact form. */
bool generateWithCompactTable (const KeySpec& key,
                               int bpm,
                               const File& exportDir,
                               const CompactTable& table,
                               const GenerationOptions& options,
                               const BounceProfile* profile,
                               bool fixedRhythm,
                               GenerationTelemetry& telemetry,
                               std::vector<VariationData>& results,
                               String& error);

} // namespace halvix
