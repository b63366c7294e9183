/*
 * compactTableOf flattens a template table into one list of plans with offsets per template and
 * stores the quality words as ids in the table's own catalogue. cachedCompactTableOf keeps one
 * such form per table address. chordPlansOf turns one template back into ChordPlans.
 */
#include "generation/CompactTable.h"

#include <map>
#include <memory>
#include <mutex>

namespace halvix
{

CompactTable compactTableOf (const TemplateTable& table)
{
    CompactTable compact;
    compact.plans.reserve (table.size() * 6);
    compact.firstPlan.reserve (table.size() + 1);

    // Tables share their texts, so one lookup per distinct text object is enough.
    const char* lastText = nullptr;
    int lastId = 0;

    for (const auto& [name, plans] : table)
    {
        for (const auto& plan : plans)
        {
            const auto* text = plan.quality.toRawUTF8();
            if (text != lastText)
            {
                // A new text object still gets its id from the catalogue, so equal words held in
                // different objects map to the same id.
                lastId = compact.qualities.idOf (plan.quality);
                lastText = text;
            }
            compact.plans.push_back ({ plan.degree, plan.inversion, plan.durationBeats, plan.bar, lastId, roleOf (plan.function) });
        }
        compact.closeTemplate();
    }

    compact.nameOf = [&table] (int i)
    { return table[static_cast<size_t> (i)].first; };
    return compact;
}

const CompactTable& cachedCompactTableOf (const TemplateTable& table)
{
    static std::mutex lock;
    static std::map<const TemplateTable*, std::unique_ptr<CompactTable>> tables;

    const std::scoped_lock hold (lock);
    // operator[] adds a null pointer the first time an address is seen, and the check below builds
    // the form then. The lock is held during the build, so concurrent first calls build it once.
    // Entries are never erased.
    auto& entry = tables[&table];
    if (entry == nullptr)
        entry = std::make_unique<CompactTable> (compactTableOf (table));
    return *entry;
}

std::vector<ChordPlan> chordPlansOf (const CompactTable& table, int i)
{
    std::vector<ChordPlan> plans;
    // i must lie in [0, size()). Example: firstPlan {0, 6, 12} makes template 1 plans 6 to 11.
    const auto first = table.firstPlan[static_cast<size_t> (i)];
    const auto end = table.firstPlan[static_cast<size_t> (i) + 1];
    plans.reserve (end - first);
    for (auto p = first; p < end; ++p)
    {
        const auto& plan = table.plans[p];
        plans.push_back ({ plan.degree, table.qualities[plan.quality].word, plan.durationBeats, plan.bar, roleText (plan.role), plan.inversion });
    }
    return plans;
}

} // namespace halvix
