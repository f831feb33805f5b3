// The library against the command line on a sample of the installed real
// fonts (Latin Modern PFB, URW base 35 as .t1 and PFB), whole and subset, in
// the three output forms; skipped with the reason where a package is missing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApiSupport.h"
#include "glyphcut/glyphcut.h"

using namespace apitest;

namespace {

// Each row of the sample becomes one parameterised test, named after its font file. The body reads
// the font once and puts it through six combinations, no glyph list or a fixed one times three
// output forms. For each it compares the library's outcome with that of the command line, and it
// also requires the library's own status to be 0.
struct RealFont {
    const char* package;
    const char* path;
};

const std::vector<RealFont> kSample = {
    {"fonts-lmodern", "/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb"},
    {"fonts-lmodern", "/usr/share/texmf/fonts/type1/public/lm/lmbx12.pfb"},
    {"fonts-lmodern", "/usr/share/texmf/fonts/type1/public/lm/lmtt10.pfb"},
    {"fonts-lmodern", "/usr/share/texmf/fonts/type1/public/lm/lmmi10.pfb"},
    {"fonts-urw-base35", "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1"},
    {"fonts-urw-base35", "/usr/share/fonts/type1/urw-base35/C059-Italic.t1"},
    {"fonts-urw-base35", "/usr/share/fonts/type1/urw-base35/URWBookman-Light.t1"},
    {"fonts-urw-base35", "/usr/share/fonts/X11/Type1/NimbusSans-Bold.pfb"},
    {"fonts-urw-base35", "/usr/share/fonts/X11/Type1/P052-Roman.pfb"},
};

class RealFontApi : public testing::TestWithParam<RealFont> {};

TEST_P(RealFontApi, SameAsTheCommandLine) {
    const RealFont& f = GetParam();
    // The check stands before the read, so a machine without the package reports a skip and not a
    // failure.
    if (!testsupport::PathExists(f.path)) GTEST_SKIP() << f.path << " is missing (Debian package " << f.package << ")";
    std::string font = testsupport::ReadWholeFile(f.path);
    // The cast gives both elements the type const char*, without which the braced list has no
    // single element type. Null stands for no glyph list.
    for (const char* list : {static_cast<const char*>(nullptr), "/A/a/Aacute/fi/space/one/"}) {
        for (int form : {GLYPHCUT_PFA, GLYPHCUT_PFB, GLYPHCUT_CLEAR}) {
            std::string label = std::string(f.path) + ", list " + (list ? list : "none") + ", form " + FormName(form);
            Outcome api = CallApi(font, list, form);
            EXPECT_EQ(api.status, 0) << label;
            ExpectSame(api, RunCommandLine(font, list, form), label);
        }
    }
}

std::string FontTestName(const testing::TestParamInfo<RealFont>& info) {
    std::string name = info.param.path;
    name = name.substr(name.rfind('/') + 1);
    // GoogleTest accepts only letters, digits and underscores in a parameter name, and the names
    // must differ: lmr10.pfb becomes lmr10_pfb.
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Sample, RealFontApi, testing::ValuesIn(kSample), FontTestName);

}   // namespace
