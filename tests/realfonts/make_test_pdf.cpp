// The test-side PDF writer as a program, for the real-font suites: writes a
// one-page PDF that shows a line of text in an embedded Type 1 font program.
//
//   make_test_pdf PARAMS OUT.pdf
//
// PARAMS holds "key=value" lines:
//   program=FILE       the FontFile program, with
//   lengths=L1 L2 L3   its three lengths (as the report gives them); or
//   pfb=FILE           a PFB file, split into the three parts by its segments
//   basefont=NAME  firstchar=N  widths=W W ...  bbox=A B C D  italic=X
//   ascent=X  descent=X  capheight=X  stemv=X  flags=N
//   charset=HEX        the CharSet string's bytes in hexadecimal (may be empty)
//   text=HEX           the bytes to show, in the font's encoding
// Exit status 0, or 1 with a message on standard error.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "FontBuilder.h"
#include "PdfWriter.h"
#include "ProcessRunner.h"

namespace {

std::vector<double> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> values;
    for (double v; in >> v;) values.push_back(v);
    return values;
}

std::string Unhex(const std::string& hex) { return fixture::ToText(fixture::FromHex(hex)); }

}   // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_test_pdf PARAMS OUT.pdf\n");
        return 1;
    }
    try {
        std::map<std::string, std::string> p;
        std::ifstream in(argv[1]);
        for (std::string line; std::getline(in, line);) {
            size_t eq = line.find('=');
            if (eq != std::string::npos) p[line.substr(0, eq)] = line.substr(eq + 1);
        }
        testsupport::PdfFont font;
        if (p.count("pfb") != 0) {
            font.Program = testsupport::SplitPfb(testsupport::ReadWholeFile(p.at("pfb")));
        } else {
            std::vector<double> l = Numbers(p.at("lengths"));
            if (l.size() != 3) throw std::runtime_error("lengths: three numbers");
            font.Program =
                testsupport::SplitByLengths(testsupport::ReadWholeFile(p.at("program")), static_cast<size_t>(l[0]),
                                            static_cast<size_t>(l[1]), static_cast<size_t>(l[2]));
        }
        font.BaseFont = p.at("basefont");
        font.FirstChar = std::stoi(p.at("firstchar"));
        font.Widths = Numbers(p.at("widths"));
        std::vector<double> bbox = Numbers(p.at("bbox"));
        if (bbox.size() != 4) throw std::runtime_error("bbox: four numbers");
        for (size_t i = 0; i < 4; ++i) font.FontBBox[i] = bbox[i];
        font.ItalicAngle = std::stod(p.at("italic"));
        font.Ascent = std::stod(p.at("ascent"));
        font.Descent = std::stod(p.at("descent"));
        font.CapHeight = std::stod(p.at("capheight"));
        font.StemV = std::stod(p.at("stemv"));
        font.Flags = std::stoi(p.at("flags"));
        font.CharSet = Unhex(p.at("charset"));
        testsupport::WriteWholeFile(argv[2], testsupport::WriteOnePagePdf(font, Unhex(p.at("text"))));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_test_pdf: %s\n", e.what());
        return 1;
    }
    return 0;
}
