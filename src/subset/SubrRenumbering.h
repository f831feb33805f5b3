// Renumbering the Subrs entries a subset keeps: after selection has marked
// what the kept glyphs reach, the entries to keep are numbered 0, 1, 2, ...
// in their old order (entries 0 to 3, the flex and hint-replacement
// conventions, stay at their numbers), and every charstring whose
// subroutine numbers change is re-encoded with the new numbers.
#pragma once

#include <string>

#include "subset/SubsetOptions.h"

struct Font;

struct SubrRenumberingResult {
    bool Renumbered = false;
    std::string Reason;   // why not, when Renumbered is false
};

// Renumbers the Subrs of a selected font (Used marks set by the walk) in
// place: the arrays become the kept entries without gaps, the kept glyphs
// and entries carry the new numbers. Where some subroutine number is not a
// literal the patterns can trace to its call, nothing of the font is changed
// and the result says why. A font without Subrs is renumbered as it is.
SubrRenumberingResult RenumberSubrs(Font& font);

// Leaves out of the pool the Encoding lines "dup N /name put" whose glyph
// the subset does not keep, in an explicit Encoding that first sets every
// code to .notdef: such a code shows .notdef either way. A line of several
// entries keeps the entries of kept glyphs. Returns the bytes left out.
long DropEncodingEntriesOfUnkeptGlyphs(Font& font);

// What --renumber-subrs does to a selected font: RenumberSubrs, and when
// that succeeds DropEncodingEntriesOfUnkeptGlyphs. When it does not, the
// font stays as selection left it (it is written as without the option),
// outcome keeps the reason, and standard error gets
// "? Glyphcut: Subrs of '<fontName>' not renumbered: <reason>".
void RenumberKeptSubrs(Font& font, const std::string& fontName, SubsetOutcome& outcome);
