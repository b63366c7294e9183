#pragma once

#include "model/GenerationRecords.h"
#include "model/QualityCatalogue.h"

#include <cstdint>
#include <functional>
#include <vector>

// A template table as ranking reads it: plans with their words as ids in one flat list,
// and names made only for the templates a run picks.

namespace halvix
{

struct CompactPlan
{
    int degree = 1;
    int inversion = 0;
    double durationBeats = 4.0;
    int bar = 1;
    int quality = 0; // an id of the table's catalogue
    Role role = Role::foundation;
};

struct CompactTable
{
    QualityCatalogue qualities;
    std::vector<CompactPlan> plans;
    std::vector<std::uint32_t> firstPlan { 0 }; // template i's plans: [firstPlan[i], firstPlan[i + 1])

    /** The name of template i. */
    std::function<String (int)> nameOf;

    int size() const { return static_cast<int> (firstPlan.size()) - 1; }

    /** Ends the current template: the plans added since the last call are its plans. */
    void closeTemplate() { firstPlan.push_back (static_cast<std::uint32_t> (plans.size())); }
};

/** A table's templates in compact form; names are read from table, which must outlive it. */
CompactTable compactTableOf (const TemplateTable& table);

/** The compact form of a table that lives as long as the process (an engine's cached
    table), made on first use. */
const CompactTable& cachedCompactTableOf (const TemplateTable& table);

/** The plans of template i again as ChordPlans, the quality and function as texts. */
std::vector<ChordPlan> chordPlansOf (const CompactTable& table, int i);

} // namespace halvix
