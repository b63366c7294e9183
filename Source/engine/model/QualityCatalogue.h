#pragma once

#include "model/ChordVocabulary.h"
#include "model/GenerationRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Quality words and bar functions as small ids, so that voicing thousands of templates
// compares numbers instead of texts. The texts stay at the interfaces.

namespace halvix
{

/** A plan's function as voicing and the palettes read it; any other text acts as foundation. */
enum class Role : std::uint8_t
{
    foundation,
    movement,
    lift,
    resolve
};

Role roleOf (const String& function);

/** The text of a role: "foundation", "movement", "lift" or "resolve". */
const String& roleText (Role role);

/** Everything voicing, naming and scoring need to know about one quality word. */
struct QualityInfo
{
    String word;
    ToneRecipe recipe;
    int velocityMin = 70;
    int velocityMax = 92;
    bool colourNinth = false; // contains "add9" or is "9"
    bool colourSuspended = false; // starts with "sus"
    std::array<String, 24> names; // chord names by root: flat spellings 0-11, sharp 12-23
    std::array<int, 24> nameIds {}; // equal names, equal ids
};

/** The chord name's slot in QualityInfo::names. */
inline size_t nameSlot (int rootPc, bool useSharps)
{
    return static_cast<size_t> ((useSharps ? 12 : 0) + rootPc);
}

/** Quality words by id: every word the vocabulary knows, made once, then any other word
    the owner meets, numbered after them. */
class QualityCatalogue
{
public:
    QualityCatalogue();

    /** How many ids the catalogue has given out. */
    int size() const { return knownSize + static_cast<int> (extras.size()); }

    /** The id of a word, adding it if it is new to this catalogue. */
    int idOf (const String& word);

    /** The id of a word the vocabulary knows, or -1. */
    static int knownIdOf (const char* word);

    const QualityInfo& operator[] (int id) const
    {
        return id < knownSize ? knownInfos[id] : extras[static_cast<size_t> (id - knownSize)];
    }

private:
    static const std::vector<QualityInfo>& known();
    static int knownCount();

    const QualityInfo* knownInfos;
    int knownSize;
    std::vector<QualityInfo> extras;
    std::unordered_map<std::string, int> extraNameIds;
};

} // namespace halvix
