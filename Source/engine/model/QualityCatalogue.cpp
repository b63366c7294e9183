/*
 * Gives quality words small integer ids and precomputes, for each word, its recipe, velocity
 * range, colour flags and 24 chord names with their name ids. A static table built once holds
 * every word from chordMeta and the stacked vocabulary. Each QualityCatalogue shares that table
 * and appends any other word it meets to its own extras, numbered after the known ones. Name ids
 * let words that print the same chord name compare equal by number.
 */
#include "model/QualityCatalogue.h"

#include "model/Keys.h"

#include <cstring>

namespace halvix
{

namespace
{
    const std::array<String, 4>& roleTexts()
    {
        // The order matches Role's enumerators, because roleText indexes by the enum's value.
        static const std::array<String, 4> texts { "foundation", "movement", "lift", "resolve" };
        return texts;
    }

    QualityInfo describe (const String& word)
    {
        QualityInfo info;
        info.word = word;
        info.recipe = toneRecipeFor (word);

        const auto meta = chordMetaFor (word);
        info.velocityMin = meta.velocityMin;
        info.velocityMax = meta.velocityMax;

        const auto* text = word.toRawUTF8();
        info.colourNinth = std::strstr (text, "add9") != nullptr || std::strcmp (text, "9") == 0;
        info.colourSuspended = std::strncmp (text, "sus", 3) == 0;

        for (int pc = 0; pc < 12; ++pc)
        {
            // For natural roots both slots hold the same text: maj7 on pc 1 gives "Dbmaj7" and
            // "C#maj7", but on pc 0 it gives "Cmaj7" twice.
            info.names[nameSlot (pc, false)] = pitchClassName (pc, false) + meta.label;
            info.names[nameSlot (pc, true)] = pitchClassName (pc, true) + meta.label;
        }
        return info;
    }

    struct KnownWords
    {
        std::vector<QualityInfo> infos;
        std::unordered_map<std::string, int> ids;
        std::unordered_map<std::string, int> nameIds;
    };

    int nameIdOf (std::unordered_map<std::string, int>& ids, const String& name, int next)
    {
        // emplace leaves an existing entry alone, so a repeated name keeps its first id; when next
        // is the map's size, ids stay dense from 0.
        return ids.emplace (name.toStdString(), next).first->second;
    }

    const KnownWords& knownWords()
    {
        static const KnownWords words = []
        {
            KnownWords w;
            auto add = [&w] (const String& word)
            {
                if (w.ids.count (word.toStdString()) != 0)
                    return;
                w.ids[word.toStdString()] = static_cast<int> (w.infos.size());
                auto info = describe (word);
                for (size_t slot = 0; slot < info.names.size(); ++slot)
                    info.nameIds[slot] = nameIdOf (w.nameIds, info.names[slot], static_cast<int> (w.nameIds.size()));
                w.infos.push_back (std::move (info));
            };

            // chordMeta words come first, in the map's unspecified iteration order; add skips
            // stacked words that are already present.
            for (const auto& [word, meta] : chordMeta)
                add (word);
            for (const auto* word : stackedQualityWords())
                add (word);
            return w;
        }();
        return words;
    }
} // namespace

Role roleOf (const String& function)
{
    const auto* text = function.toRawUTF8();
    // Exact, case-sensitive matches; any other text acts as foundation.
    if (std::strcmp (text, "lift") == 0)
        return Role::lift;
    if (std::strcmp (text, "resolve") == 0)
        return Role::resolve;
    if (std::strcmp (text, "movement") == 0)
        return Role::movement;
    return Role::foundation;
}

const String& roleText (Role role)
{
    return roleTexts()[static_cast<size_t> (role)];
}

// Caches the static table's pointer and size, and that table is never changed after it is built.
QualityCatalogue::QualityCatalogue()
    : knownInfos (known().data())
    , knownSize (knownCount())
{
}

const std::vector<QualityInfo>& QualityCatalogue::known()
{
    return knownWords().infos;
}

int QualityCatalogue::knownCount()
{
    return static_cast<int> (knownWords().infos.size());
}

int QualityCatalogue::knownIdOf (const char* word)
{
    const auto& ids = knownWords().ids;
    const auto found = ids.find (word);
    return found != ids.end() ? found->second : -1;
}

int QualityCatalogue::idOf (const String& word)
{
    const auto known = knownIdOf (word.toRawUTF8());
    if (known >= 0)
        return known;

    // Each word enters a catalogue's extras once.
    for (size_t i = 0; i < extras.size(); ++i)
        if (extras[i].word == word)
            return knownCount() + static_cast<int> (i);

    // A name made from an unknown word may still equal one of the known names.
    auto info = describe (word);
    const auto& knownNames = knownWords().nameIds;
    for (size_t slot = 0; slot < info.names.size(); ++slot)
    {
        const auto name = info.names[slot].toStdString();
        const auto found = knownNames.find (name);
        // Names equal to a known name reuse its id; others are numbered after all known name ids
        // and shared among this catalogue's extras.
        info.nameIds[slot] = found != knownNames.end()
                                 ? found->second
                                 : nameIdOf (extraNameIds, info.names[slot], static_cast<int> (knownNames.size() + extraNameIds.size()));
    }
    extras.push_back (std::move (info));
    return knownCount() + static_cast<int> (extras.size()) - 1;
}

} // namespace halvix
