/*
 * Takes Type 1 font programs apart, wraps one in a single-page PDF and measures rendered pages.
 * SplitPfb or SplitByLengths yields the three program parts and ReadAfm the metrics; a caller puts
 * them into a PdfFont for WriteOnePagePdf, which builds the file in one string and notes byte
 * offsets on the way for the cross-reference table. CountInk works apart from these, on a raster
 * image. Malformed input to the readers ends in std::runtime_error.
 */
#include "PdfWriter.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "ProcessRunner.h"
#include "output/PdfName.h"

namespace testsupport {

namespace {

// Six significant digits without trailing zeros: 24.0 becomes "24" and -12.5 stays "-12.5".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}   // namespace

FontProgramParts SplitPfb(std::string_view pfb) {
    FontProgramParts parts;
    bool sawBinary = false;
    size_t at = 0;
    while (true) {
        if (at + 2 > pfb.size() || static_cast<unsigned char>(pfb[at]) != 0x80) {
            throw std::runtime_error("PFB: no segment marker at byte " + std::to_string(at));
        }
        int type = static_cast<unsigned char>(pfb[at + 1]);
        // The end marker is just two bytes, 0x80 and 3, with no length after it, so it has to be
        // accepted before six header bytes are demanded.
        if (type == 3) break;
        if (type != 1 && type != 2) throw std::runtime_error("PFB: segment type " + std::to_string(type));
        if (at + 6 > pfb.size()) throw std::runtime_error("PFB: cut segment header");
        size_t length = 0;
        // The length is stored low byte first, so the loop starts at the highest: bytes 10 27 00
        // 00 (hex) give 0x27 * 256 + 0x10 = 10000.
        for (int i = 3; i >= 0; --i)
            length = length * 256 + static_cast<unsigned char>(pfb[at + 2 + static_cast<size_t>(i)]);
        at += 6;
        // Comparing with the bytes left, not adding length to at, keeps the test free of overflow;
        // at cannot exceed the size here.
        if (length > pfb.size() - at) throw std::runtime_error("PFB: segment past the end of the file");
        std::string_view data = pfb.substr(at, length);
        at += length;
        if (type == 2) {
            if (!parts.Trailer.empty()) throw std::runtime_error("PFB: binary segment after the trailer");
            parts.Binary += data;
            sawBinary = true;
        } else {
            (sawBinary ? parts.Trailer : parts.Clear) += data;
        }
    }
    return parts;
}

FontProgramParts SplitByLengths(std::string_view program, size_t length1, size_t length2, size_t length3) {
    // The tests run left to right, and each makes the next subtraction safe from unsigned
    // wraparound. With 10 bytes, 4 + 3 + 3 passes, while 4 + 7 stops at the second test because 7
    // > 6.
    if (length1 > program.size() || length2 > program.size() - length1 ||
        length3 != program.size() - length1 - length2) {
        throw std::runtime_error("lengths " + std::to_string(length1) + " + " + std::to_string(length2) + " + " +
                                 std::to_string(length3) + " are not the " + std::to_string(program.size()) +
                                 " bytes of the program");
    }
    return {std::string(program.substr(0, length1)), std::string(program.substr(length1, length2)),
            std::string(program.substr(length1 + length2))};
}

std::string WriteOnePagePdf(const PdfFont& font, std::string_view text, double fontSize) {
    // The four bytes above 127 in the second comment line tell transfer tools that the file is
    // binary.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    // Numbers follow the order of the calls: the offset is pushed first, so the first object is 1.
    // The references written as literals below (2 0 R to 7 0 R) depend on that order; an object
    // inserted or moved means renumbering them.
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Length counts data alone; the line break before endstream is not part of it.
    auto stream = [&](const std::string& dict, const std::string& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };

    std::string content =
        "BT\n" + PdfNameObject("F1") + " " + Number(fontSize) + " Tf\n10 40 Td\n" + PdfLiteralString(text) + " Tj\nET";
    std::string widths;
    // Appended piece by piece: a literal + string here makes g++ 12 warn
    // (-Wrestrict) once the link inlines it.
    auto join = [](std::string& list, double value) {
        if (!list.empty()) list += ' ';
        list += Number(value);
    };
    for (double width : font.Widths) join(widths, width);
    std::string bbox;
    for (double value : font.FontBBox) join(bbox, value);
    // With FirstChar 32 and 95 widths the last code is 32 + 95 - 1 = 126.
    int lastChar = font.FirstChar + static_cast<int>(font.Widths.size()) - 1;
    const FontProgramParts& program = font.Program;

    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 100] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>");
    object(stream("", content));
    object("<< /Type /Font /Subtype /Type1 /BaseFont " + PdfNameObject(font.BaseFont) + " /FirstChar " +
           std::to_string(font.FirstChar) + " /LastChar " + std::to_string(lastChar) + " /Widths [" + widths +
           "] /FontDescriptor 6 0 R >>");
    object("<< /Type /FontDescriptor /FontName " + PdfNameObject(font.BaseFont) + " /Flags " +
           std::to_string(font.Flags) + " /FontBBox [" + bbox + "] /ItalicAngle " + Number(font.ItalicAngle) +
           " /Ascent " + Number(font.Ascent) + " /Descent " + Number(font.Descent) + " /CapHeight " +
           Number(font.CapHeight) + " /StemV " + Number(font.StemV) +
           (font.CharSet.empty() ? "" : " /CharSet " + PdfLiteralString(font.CharSet)) + " /FontFile 7 0 R >>");
    // The three lengths are taken from the same strings that are joined as data, so they add up to
    // the stream's Length.
    object(stream("/Length1 " + std::to_string(program.Clear.size()) + " /Length2 " +
                      std::to_string(program.Binary.size()) + " /Length3 " + std::to_string(program.Trailer.size()),
                  program.Clear + program.Binary + program.Trailer));

    size_t xref = pdf.size();
    // Entry 0 is the head of the free list and has no object, so seven objects make a table of 8
    // entries.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[24];
        // A cross-reference entry must be exactly 20 bytes, as readers seek to it by number: ten
        // digits, a space, five digits, a space, the letter, and a two-byte line end, here space
        // and newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

AfmMetrics ReadAfm(const std::string& path) {
    AfmMetrics afm;
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    bool sawMetrics = false;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF file on the line, where it would stick to a
        // last word such as the font name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "FontName") {
            words >> afm.FontName;
        } else if (key == "FontBBox") {
            for (double& value : afm.FontBBox) words >> value;
        } else if (key == "ItalicAngle") {
            words >> afm.ItalicAngle;
        } else if (key == "CapHeight") {
            words >> afm.CapHeight;
        } else if (key == "Ascender") {
            words >> afm.Ascender;
        } else if (key == "Descender") {
            words >> afm.Descender;
        } else if (key == "StdVW") {
            words >> afm.StdVW;
        } else if (key == "IsFixedPitch") {
            std::string value;
            words >> value;
            afm.IsFixedPitch = value == "true";
        } else if (key == "C" || key == "CH") {
            // C 65 ; WX 667 ; N A ; B ...
            int code = -1;
            double width = 0;
            std::string name;
            // CH gives its code in hexadecimal, which is not read: code stays -1, and the glyph is
            // stored by name alone.
            if (key == "C") words >> code;
            std::string item;
            // For "C 65 ; WX 667 ; N A ;" the items after the code are a blank, " WX 667 " and " N
            // A ". Items with other keys, such as B, fall through.
            while (std::getline(words, item, ';')) {
                std::istringstream fields(item);
                std::string field;
                fields >> field;
                if (field == "WX") fields >> width;
                if (field == "N") fields >> name;
            }
            if (name.empty()) throw std::runtime_error(path + ": a metrics line without a name: " + line);
            afm.WidthByName[name] = width;
            // An unencoded glyph has code -1 and is left out of this map.
            if (code >= 0 && code <= 255) afm.NameByCode[code] = name;
            sawMetrics = true;
        }
    }
    if (afm.FontName.empty() || !sawMetrics) throw std::runtime_error(path + ": not an AFM file");
    return afm;
}

size_t CountInk(const std::string& pgm) {
    // The header: "P5", width, height and maximum value, separated by white
    // space and "#" comments, then one white-space byte before the pixels.
    size_t at = 0;
    // Skips white space and comments, then returns the next word and leaves at on the byte that
    // ended it.
    auto word = [&]() {
        while (at < pgm.size()) {
            if (pgm[at] == '#') {
                while (at < pgm.size() && pgm[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(pgm[at]))) {
                ++at;
            } else {
                break;
            }
        }
        size_t start = at;
        while (at < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
        return pgm.substr(start, at - start);
    };
    std::string magic = word(), width = word(), height = word(), maxValue = word();
    if (magic != "P5" || maxValue != "255" || at >= pgm.size()) throw std::runtime_error("not an 8-bit P5 image");
    // Exactly one byte is skipped, since the first pixel may itself have the value of a
    // white-space character.
    size_t start = at + 1;
    size_t pixels = std::stoul(width) * std::stoul(height);
    if (pgm.size() - start < pixels) throw std::runtime_error("P5 image cut short");
    size_t ink = 0;
    for (size_t i = start; i < start + pixels; ++i) {
        // Without the cast, bright pixels would be negative where char is signed and count as
        // dark.
        if (static_cast<unsigned char>(pgm[i]) < 128) ++ink;
    }
    return ink;
}

}   // namespace testsupport
