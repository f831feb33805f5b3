// The library's options for PDF writers (glyphcut_subset_opt and the C++
// Options): the same font, messages and report as the command line with the
// long options they stand for.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "FontBuilder.h"
#include "ProcessRunner.h"
#include "glyphcut/glyphcut.h"
#include "glyphcut/glyphcut.hpp"

namespace {

struct Call {
    int status = -1;
    std::string font, messages, report;
};

// With report false the call gets a null pointer for the report, which is how a caller asks for
// none. The texts are copied before the buffers are freed, and a NULL result becomes an empty
// string here, so the two cannot be told apart in a Call.
Call CallOpt(const std::string& font, const glyphcut_options& options, bool report = true) {
    void* out = nullptr;
    size_t outLen = 0;
    char* messages = nullptr;
    char* text = nullptr;
    Call c;
    c.status =
        glyphcut_subset_opt(font.data(), font.size(), &options, &out, &outLen, &messages, report ? &text : nullptr);
    if (out != nullptr) c.font.assign(static_cast<const char*>(out), outLen);
    if (messages != nullptr) c.messages = messages;
    if (text != nullptr) c.report = text;
    glyphcut_free(out);
    glyphcut_free(messages);
    glyphcut_free(text);
    return c;
}

// The command line in a scratch folder, the font named "f.pfb" there and
// the report written to r.json; the "Totaly" line taken off.
Call CommandLine(const std::string& font, std::vector<std::string> args, bool pfb = false) {
    testsupport::ScratchDir dir;
    testsupport::WriteWholeFile(dir.File("f.pfb"), font);
    args.insert(args.begin(), "--report=r.json");
    args.insert(args.end(), {pfb ? "-b" : "-o", "out", "f.pfb"});
    testsupport::RunOptions options;
    // Lets the arguments be bare file names, so the tool's messages and report name the font
    // "f.pfb", just as an API call does whose name option is "f.pfb".
    options.WorkingDir = dir.Path();
    testsupport::RunResult r = testsupport::RunGlyphcut(args, options);
    Call c;
    c.status = r.Status;
    c.messages = r.Err;
    size_t totals = c.messages.find("Totaly 1 files are processed.\n");
    // Erases from the totals line to the end of the text, not just that line, so anything printed
    // after it is not compared.
    if (totals != std::string::npos) c.messages.erase(totals);
    if (testsupport::PathExists(dir.File("out"))) c.font = testsupport::ReadWholeFile(dir.File("out"));
    if (testsupport::PathExists(dir.File("r.json"))) c.report = testsupport::ReadWholeFile(dir.File("r.json"));
    return c;
}

std::string FixtureFont() {
    fixture::Font font = fixture::SimpleFont({"A", "B", "eacute"});
    // Gives the drop-uniqueid case something to remove. The eacute glyph is there for the case
    // that picks glyphs by UTF-8 text.
    font.clearLines = {"/UniqueID 4711 def"};
    return fixture::ToText(fixture::WritePfb(font));
}

TEST(PdfApi, TheOptionsGiveTheCommandLinesFontMessagesAndReport) {
    std::string font = FixtureFont();
    struct Case {
        const char* label;
        int form;
        int flags;
        const char* list;
        const char* tag;
        const char* text;
        const char* unicodes;
        const char* codes;
        std::vector<std::string> args;
    };
    // Each row holds the same request twice, as option fields and as command-line arguments, and
    // both must be edited together. Some rows ask for things the font lacks, such as U+4E2D or the
    // glyph nothere, so that the messages are compared as well. The text B\xC3\xA9 is B followed
    // by e with an acute accent, U+00E9, which needs the glyph eacute.
    const std::vector<Case> cases = {
        {"pdf", GLYPHCUT_PDF, 0, "/A/", nullptr, nullptr, nullptr, nullptr, {"--pdf", "-n/A/"}},
        {"pdf no trailer",
         GLYPHCUT_PDF,
         GLYPHCUT_PDF_NO_TRAILER,
         nullptr,
         nullptr,
         "B\xC3\xA9",
         nullptr,
         nullptr,
         {"--pdf", "--pdf-trailer=none", "--text=B\xC3\xA9"}},
        {"tag",
         GLYPHCUT_PFA,
         GLYPHCUT_SUBSET_TAG,
         nullptr,
         "QWERTY",
         nullptr,
         "U+0041,U+4E2D",
         nullptr,
         {"--subset-tag=QWERTY", "--unicodes=U+0041,U+4E2D"}},
        {"drop",
         GLYPHCUT_CLEAR,
         GLYPHCUT_DROP_UNIQUEID,
         "/B/nothere/",
         nullptr,
         nullptr,
         nullptr,
         "65,66,7",
         {"-x0", "--drop-uniqueid", "-n/B/nothere/", "--codes=65,66,7"}},
        {"list", GLYPHCUT_PFA, GLYPHCUT_LIST_GLYPHS, nullptr, nullptr, nullptr, nullptr, nullptr, {"--list-glyphs"}},
        {"whole", GLYPHCUT_PFB, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        glyphcut_options o;
        glyphcut_options_init(&o);
        o.form = c.form;
        o.flags = c.flags;
        o.glyph_list = c.list;
        // Must be the file name that CommandLine uses, since the name shows up in messages and in
        // the report.
        o.name = "f.pfb";
        o.subset_tag = c.tag;
        o.text = c.text;
        o.unicodes = c.unicodes;
        o.codes = c.codes;
        Call api = CallOpt(font, o);
        Call cli = CommandLine(font, c.args, c.form == GLYPHCUT_PFB);
        EXPECT_EQ(api.status, cli.status);
        EXPECT_EQ(api.messages, cli.messages);
        EXPECT_TRUE(api.font == cli.font);
        EXPECT_EQ(api.report, cli.report);
        // Two empty reports would also compare equal, so this makes sure there was one.
        EXPECT_FALSE(api.report.empty());
        // Without a report asked for, the same font (the listing then
        // comes as text in place of the report).
        if (c.flags != GLYPHCUT_LIST_GLYPHS) {
            EXPECT_TRUE(CallOpt(font, o, false).font == api.font);
        }
    }
}

TEST(PdfApi, BadOptionsGiveTheirMessages) {
    std::string font = FixtureFont();
    glyphcut_options o;
    glyphcut_options_init(&o);
    o.subset_tag = "abc";
    Call bad = CallOpt(font, o);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.messages, "? Glyphcut: --subset-tag: 'abc' is not six upper-case letters A-Z\n");
    EXPECT_EQ(bad.report, "");
    // Initialised again before each case, so the bad field of the one before cannot cause the next
    // refusal.
    glyphcut_options_init(&o);
    // 0xC3 opens a two-byte UTF-8 sequence and nothing follows. The fault is therefore reported at
    // byte 2, one past the only byte given.
    o.text = "\xC3";
    EXPECT_EQ(CallOpt(font, o).messages, "? Glyphcut: --text is not valid UTF-8 (byte 2)\n");
    const std::string invalid = "? Glyphcut: Invalid argument to glyphcut_subset\n";
    glyphcut_options_init(&o);
    o.flags = 1 << 10;
    EXPECT_EQ(CallOpt(font, o).messages, invalid);
    glyphcut_options_init(&o);
    o.form = 4;
    EXPECT_EQ(CallOpt(font, o).messages, invalid);
    glyphcut_options_init(&o);
    // glyphcut_options_init fills in this size, and a struct that says 0 is refused before its
    // other fields matter.
    o.struct_size = 0;
    EXPECT_EQ(CallOpt(font, o).messages, invalid);
    void* out = nullptr;
    size_t outLen = 0;
    // Null options are refused by status alone here, as the caller wants neither messages nor a
    // report.
    EXPECT_EQ(glyphcut_subset_opt(font.data(), font.size(), nullptr, &out, &outLen, nullptr, nullptr), 1);
}

TEST(PdfApi, DefaultOptionsAreGlyphcutSubset) {
    std::string font = FixtureFont();
    glyphcut_options o;
    glyphcut_options_init(&o);
    // Only the list is set. The form stays as glyphcut_options_init left it and must amount to PFA
    // for the bytes to match.
    o.glyph_list = "/A/";
    void* out = nullptr;
    size_t outLen = 0;
    ASSERT_EQ(glyphcut_subset(font.data(), font.size(), "/A/", GLYPHCUT_PFA, &out, &outLen, nullptr), 0);
    std::string plain(static_cast<const char*>(out), outLen);
    glyphcut_free(out);
    EXPECT_TRUE(CallOpt(font, o, false).font == plain);
}

TEST(PdfApi, CppOptions) {
    std::string font = FixtureFont();
    glyphcut::Options options;
    options.form = glyphcut::Form::Pdf;
    // Names and text add up: A comes from this list and B from the text, as with -n and --text
    // together on the command line.
    options.glyphs = std::vector<std::string>{"A"};
    options.text = "B";
    options.tag = "QWERTY";
    options.report = true;
    options.name = "f.pfb";
    glyphcut::Result r = glyphcut::Subset(font, options);
    ASSERT_TRUE(r) << r.messages;
    Call cli = CommandLine(font, {"--pdf", "--subset-tag=QWERTY", "-n/A/", "--text=B"});
    EXPECT_TRUE(r.font == cli.font);
    EXPECT_EQ(r.report, cli.report);
    // The tag, a plus sign and the fixture's font name make up the subset name.
    EXPECT_NE(r.report.find("\"subsetName\": \"QWERTY+Fixture\""), std::string::npos);
}

// Calls from several threads at once give what one call gives: the tap
// that copies a font's messages into its report belongs to its call.
TEST(PdfApi, ParallelCallsAgree) {
    std::string font = FixtureFont();
    glyphcut_options o;
    glyphcut_options_init(&o);
    o.form = GLYPHCUT_PDF;
    // The last three bytes encode U+4E2D: their payload bits 0100, 111000 and 101101 join to
    // 0x4E2D. The warning about it must reach both the messages and the report.
    o.text = "AB\xE4\xB8\xAD";   // one character the font lacks, for a warning
    Call one = CallOpt(font, o);
    ASSERT_EQ(one.status, 0) << one.messages;
    ASSERT_NE(one.report.find("\"Not in font '<memory>': U+4E2D\""), std::string::npos) << one.report;
    // Sized in full before the threads start, so the references they hold stay valid. Each thread
    // writes to its own element, while the font and the options are shared and only read.
    std::vector<Call> calls(8);
    std::vector<std::thread> threads;
    for (Call& c : calls) {
        threads.emplace_back([&c, &font, &o] {
            // Each round overwrites the one before, so only the tenth result of each thread is
            // compared; the earlier rounds keep the calls overlapping.
            for (int k = 0; k < 10; ++k) c = CallOpt(font, o);
        });
    }
    for (std::thread& t : threads) t.join();
    for (const Call& c : calls) {
        EXPECT_TRUE(c.font == one.font);
        EXPECT_EQ(c.messages, one.messages);
        EXPECT_EQ(c.report, one.report);
    }
}

}   // namespace
