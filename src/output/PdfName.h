// Glyph and font names written in PDF syntax, and the CharSet string of a
// PDF font descriptor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// name as the bytes of a PDF name object after its slash: every byte outside
// 0x21..0x7E, the delimiters ( ) < > [ ] { } / % and "#" itself written as
// "#" and two upper-case hex digits; every other byte as it is.
std::string PdfNameText(std::string_view name);

// "/" + PdfNameText(name): the whole name object.
std::string PdfNameObject(std::string_view name);

// The CharSet of a font descriptor: the name object of every glyph, in the
// order given, with nothing between them; .notdef left out. (The bytes of the
// string; PdfLiteralString writes them as a PDF string.)
std::string PdfCharSet(const std::vector<std::string>& glyphs);

// bytes as a PDF literal string: in parentheses, with "\", "(" and ")"
// escaped by a backslash and CR written as \r (a bare CR in a string reads
// as a line feed); every other byte as it is.
std::string PdfLiteralString(std::string_view bytes);
