#pragma once

#include "model/GenerationRecords.h"

// Lead-sheet chord symbols named from the notes that sound.

namespace halvix
{

/** The flag pitch names of a key are spelled with: flats for keys whose signature has flats
    (every tonic written with "b", F major, and D, G, C and F minor), sharps otherwise. */
bool keySignatureUsesSharps (const String& tonic, const String& mode);

/** The chord symbol of sounding pitch classes (bit pc of pitchClasses set for each) over
    a root: "Cmaj9", "Em7(b9)", "Cmaj9/E" when bassPc is not the root. The intervals above
    the root decide the symbol, whatever quality word the chord was built from. */
String chordSymbol (int rootPc, unsigned pitchClasses, int bassPc, bool useSharps);

/** The symbol of voiced notes (ascending): the lowest is the bass. */
String chordSymbolOfNotes (int rootPc, const int* notes, int count, bool useSharps);

} // namespace halvix
