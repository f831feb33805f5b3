// The subset tag: six upper-case letters and "+" in front of a subset's
// FontName, so that a viewer or printer never takes two subsets of one font
// for the same font.
//
// Message for a given TAG that is not one (the caller prints it as
// "? Glyphcut: <message>\n" and stops with exit status 1):
//   "--subset-tag: '%s' is not six upper-case letters A-Z"
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whether tag is exactly six letters A-Z.
bool IsSubsetTag(std::string_view tag);

// The message for a --subset-tag value that IsSubsetTag rejects.
std::string SubsetTagError(std::string_view tag);

// The name without a subset tag it may already carry ("ABCDEF+Name" gives
// "Name"); any other name comes back as it is.
std::string_view UntaggedFontName(std::string_view fontName);

// The tag of a subset: the same font name and glyph set always give the same
// tag, whatever the order or repeats of the glyph names; a different name or
// set gives another tag with a chance of 1 in 26^6 of a clash. An existing
// tag on fontName is not part of it. The hash is 64-bit FNV-1a over the name
// and the sorted glyph names, each with its length in front, mixed and
// written in base 26.
std::string DeriveSubsetTag(std::string_view fontName, const std::vector<std::string>& glyphs);

// tag + "+" + the untagged fontName.
std::string TaggedFontName(std::string_view tag, std::string_view fontName);
