// A subset's own identity: the font renamed (a tagged FontName) wherever its
// code names it, and the claims to the whole font's identity (/UniqueID and
// /XUID definitions) taken out, in the loaded font's pooled lines.
#pragma once

#include <string_view>

struct Font;

// Every literal name /oldName in the pooled lines (outside strings and
// comments: the /FontName entry, a "FontDirectory/X known" preamble, a
// "/X findfont" or "/X exch definefont") becomes /newName. The lines that
// hold an array or dictionary header are left as they are. Returns the
// number of names replaced.
int RenameFont(Font& font, std::string_view oldName, std::string_view newName);

// Takes every definition "/UniqueID N def" and "/XUID [...] def" (also with
// readonly, noaccess or executeonly before def) out of the pooled lines, of
// the font dictionary and of the private dictionary alike; a line left with
// nothing but blanks goes out whole. Code that only looks at the keys
// ("/UniqueID known", "dup/UniqueID get", a list of keys to copy) stays as it
// is and still runs: it finds the keys absent. Returns the number of
// definitions taken out.
int DropUniqueIdentity(Font& font);
