// The library against the command line: for every fixture font, output form
// and glyph list, glyphcut_subset gives the bytes the tool writes, the
// messages it prints (its font path read as the library's placeholder name,
// the "Totaly" line left out) and its exit status.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ApiSupport.h"
#include "FontBuilder.h"
#include "glyphcut/glyphcut.h"
#include "glyphcut/glyphcut.hpp"

using namespace apitest;

namespace {

struct NamedFont {
    std::string label;
    std::string bytes;
};

// A font whose glyphs depend on other parts: A calls Subr 5, and Aacute is built by seac from A
// and acute. A subset of Aacute alone therefore needs A, acute and, through A, Subr 5.
fixture::Font RichFont() {
    fixture::Font font = fixture::SimpleFont({"A", "B", "a", "Aacute", "acute"});
    font.fontName = "Rich";
    font.AddStandardSubrs();
    // Number 5 is also written into A's charstring below and, as 10 divided by 2, in the
    // renumbering test; change them together.
    font.AddSubr(5, fixture::Assemble("0 0 rmoveto 10 0 rlineto return"));
    font.Glyph("A").body = fixture::Assemble("50 500 hsbw 5 callsubr closepath endchar");
    font.Glyph("Aacute").body = fixture::CharString().Nums({0, 500}).Op("hsbw").Seac(0, 100, 200, "A", "acute");
    return font;
}

std::string Text(const fixture::Bytes& b) { return fixture::ToText(b); }

// Good fonts in every input form the reader takes.
std::vector<NamedFont> GoodFonts() {
    fixture::Font rich = RichFont();
    fixture::Font crlf = RichFont();
    crlf.fontName = "Crlf";
    crlf.clearLineEnd = "\r\n";
    fixture::Font noIV = fixture::SimpleFont({"A", "B"});
    noIV.fontName = "NoLenIV";
    // In Type 1 fonts a lenIV of -1 means that the charstrings are stored without encryption.
    noIV.lenIV = -1;
    fixture::Font sharing = fixture::SimpleFont({"A", "B", "a"});
    sharing.fontName = "Explicit";
    // Spells out the encoding entry by entry, in place of a reference to StandardEncoding.
    sharing.standardEncoding = false;
    sharing.encoding = {{65, "A"}, {66, "B"}, {97, "a"}};
    fixture::PfbOptions pieces;
    pieces.maxSegment = 100;
    // Tests pick from this list by position: 0 must stay the plain PFA and 1 the plain PFB. The
    // thread test also counts on there being seven entries, so add new ones at the end and look at
    // that test.
    return {
        {"pfa", Text(fixture::WritePfa(rich))},
        {"pfb", Text(fixture::WritePfb(rich))},
        {"pfb in segments", Text(fixture::WritePfb(rich, pieces))},
        {"binary eexec pfa", Text(fixture::WritePfaBinary(rich))},
        {"crlf pfa", Text(fixture::WritePfa(crlf))},
        {"lenIV -1", Text(fixture::WritePfb(noIV))},
        {"explicit encoding", Text(fixture::WritePfa(sharing))},
    };
}

// Inputs the tool refuses or reads only in part.
std::vector<NamedFont> BadFonts() {
    std::string pfb = Text(fixture::WritePfb(RichFont()));
    std::string pfa = Text(fixture::WritePfa(RichFont()));
    // Order matters here too: entry 3, the halved PFB, is used by index, and the last entry must
    // be the one that does not end a subsetting run with a fatal error. The byte strings carry
    // explicit lengths because a literal with a zero byte in it would otherwise be cut there; the
    // garbage one starts with such a byte and would come out empty.
    return {
        {"empty", ""},
        {"garbage text", "hello, this is no font\n"},
        {"garbage bytes", std::string("\x00\xff\x13\x80\x02\x01", 6)},
        {"pfb cut in half", pfb.substr(0, pfb.size() / 2)},
        {"pfb header only", std::string("\x80\x01", 2)},
        {"pfa cut in the eexec section", pfa.substr(0, pfa.size() * 2 / 3)},
        {"pfa without its trailer", pfa.substr(0, pfa.find("0000000000"))},
    };
}

// A null pointer means no list at all, so the whole font is written, while "" is a list that was
// given but names nothing; the command line then gets a bare -n. No fixture font has a glyph zzz.
const std::vector<const char*> kLists = {nullptr, "/A/", "/Aacute/a/", "/zzz/", ""};
const std::vector<int> kForms = {GLYPHCUT_PFA, GLYPHCUT_PFB, GLYPHCUT_CLEAR};

std::string Label(const NamedFont& f, const char* list, int form) {
    return f.label + ", list " + (list == nullptr ? "none" : std::string("\"") + list + "\"") + ", form " +
           FormName(form);
}

// Each combination costs one API call and one process run: seven good fonts with five lists and
// three forms make 105 comparisons, so a new list or form adds noticeably to the test time.
void CompareAll(const std::vector<NamedFont>& fonts, const std::vector<const char*>& lists) {
    for (const NamedFont& f : fonts) {
        for (const char* list : lists) {
            for (int form : kForms) {
                std::string label = Label(f, list, form);
                ExpectSame(CallApi(f.bytes, list, form), RunCommandLine(f.bytes, list, form), label);
            }
        }
    }
}

TEST(Api, GoodFontsGiveTheCommandLinesBytesMessagesAndStatus) {
    CompareAll(GoodFonts(), kLists);
    // Agreement alone would also hold if both sides failed in the same way, so one plain subset is
    // checked for success and silence by itself.
    Outcome ok = CallApi(GoodFonts()[0].bytes, "/A/", GLYPHCUT_PFA);
    EXPECT_EQ(ok.status, 0);
    EXPECT_TRUE(ok.messagesNull);
}

TEST(Api, BadFontsGiveTheCommandLinesBytesMessagesAndStatus) {
    CompareAll(BadFonts(), {nullptr, "/A/"});
    // Each of them but the last ends a subsetting run with a fatal error.
    std::vector<NamedFont> bad = BadFonts();
    bad.pop_back();
    for (const NamedFont& f : bad) {
        // Needs a glyph list, since what is expected here holds for subsetting runs; whole-font
        // runs are only compared with the command line above.
        Outcome o = CallApi(f.bytes, "/A/", GLYPHCUT_PFB);
        EXPECT_EQ(o.status, 1) << f.label;
        EXPECT_FALSE(o.messagesNull) << f.label;
    }
}

// After every kind of failure the next call gives what a first call gives.
TEST(Api, AFailedCallLeavesTheLibraryUsable) {
    // The reference result is taken before any failing call of this test, so state left behind by
    // a failure would show as a difference from it.
    std::string good = GoodFonts()[1].bytes;
    Outcome first = CallApi(good, "/A/a/", GLYPHCUT_PFB);
    ASSERT_EQ(first.status, 0);
    for (const NamedFont& bad : BadFonts()) {
        for (int form : kForms) {
            // The result is dropped on purpose; only its effect on the following good call counts.
            // Seven bad inputs in three forms give 21 such pairs.
            CallApi(bad.bytes, "/A/", form);
            Outcome again = CallApi(good, "/A/a/", GLYPHCUT_PFB);
            EXPECT_EQ(again.status, 0) << bad.label;
            EXPECT_TRUE(again.font == first.font) << "after " << bad.label;
            EXPECT_EQ(again.messages, first.messages) << "after " << bad.label;
        }
    }
}

// A call reads no standard stream and leaves the state of standard input as
// it found it (a command-line run clears its flags; a library call is none).
TEST(Api, CallsLeaveStandardInputAsItIs) {
    // Reading once from an empty stream sets the end-of-file flag, which then serves as the probe:
    // a call that cleared it would be noticed. Standard input stays on /dev/null for the rest of
    // the test program.
    ASSERT_NE(std::freopen("/dev/null", "rb", stdin), nullptr);
    EXPECT_EQ(std::fgetc(stdin), EOF);
    ASSERT_NE(std::feof(stdin), 0);
    for (int form : kForms) {
        Outcome r = CallApi(GoodFonts()[1].bytes, "/A/a/", form);
        EXPECT_EQ(r.status, 0) << form;
        EXPECT_NE(std::feof(stdin), 0) << "form " << form << " cleared the end-of-file flag of standard input";
    }
}

TEST(Api, ANamedFontIsNamedAsTheCommandLineNamesItsFile) {
    // Counts the messages that hold the path. Without it the test would also pass if no message
    // named a font, and so prove nothing about names.
    int naming = 0;
    for (const NamedFont& f : BadFonts()) {
        for (const char* list : {static_cast<const char*>(nullptr), "/A/"}) {
            testsupport::ScratchDir dir;
            // Only the text of this path is used, and no file is written there. RunCommandLine has
            // a scratch folder of its own and puts this path in place of its real one.
            std::string path = dir.File("font");
            Outcome cli = RunCommandLine(f.bytes, list, GLYPHCUT_PFA, false, path.c_str());
            Outcome api = CallApi(f.bytes, list, GLYPHCUT_PFA, path.c_str(), 0);
            ExpectSame(api, cli, f.label);
            if (api.messages.find(path) != std::string::npos) ++naming;
        }
    }
    EXPECT_GT(naming, 0) << "no message named the font";
}

TEST(Api, VerboseGivesTheMessagesOfMinusV) {
    std::vector<NamedFont> fonts = GoodFonts();
    // A text font, a binary one and the PFB cut in half, so verbose messages are compared for
    // failing runs as well.
    for (const NamedFont& f : {fonts[0], fonts[1], BadFonts()[3]}) {
        for (const char* list : {static_cast<const char*>(nullptr), "/A/"}) {
            for (int form : kForms) {
                std::string label = "verbose, " + Label(f, list, form);
                Outcome cli = RunCommandLine(f.bytes, list, form, true);
                ExpectSame(CallApi(f.bytes, list, form, GLYPHCUT_DEFAULT_NAME, GLYPHCUT_VERBOSE), cli, label);
                // Only a subset that succeeded is expected to print this line. It is spelled with
                // two l's, unlike the "Totaly" line that RunCommandLine takes out, so it survives
                // that removal.
                if (list != nullptr && cli.status == 0) {
                    EXPECT_NE(cli.messages.find("Totally "), std::string::npos) << label;
                }
            }
        }
    }
}

TEST(Api, RenumberSubrsIsTheLongOption) {
    std::vector<NamedFont> fonts = GoodFonts();
    fixture::Font computed = RichFont();
    // The charstring computes the Subr number: 10 2 div leaves 5 on the stack, the same Subr as
    // before. But callsubr then has an operator right before it, not a number, so the Subrs cannot
    // be renumbered and a message says so.
    computed.Glyph("A").body = fixture::Assemble("50 500 hsbw 10 2 div callsubr closepath endchar");
    fonts.push_back({"not renumbered", Text(fixture::WritePfb(computed))});
    for (const NamedFont& f : fonts) {
        for (const char* list : {"/A/", "/Aacute/a/"}) {
            for (int form : kForms) {
                std::string label = "renumbered, " + Label(f, list, form);
                Outcome cli = RunCommandLine(f.bytes, list, form, false, GLYPHCUT_DEFAULT_NAME, true);
                ExpectSame(CallApi(f.bytes, list, form, GLYPHCUT_DEFAULT_NAME, GLYPHCUT_RENUMBER_SUBRS), cli, label);
                // The same run with -v added, to show that the two flags combine by OR and that
                // neither hides the messages of the other.
                Outcome both = RunCommandLine(f.bytes, list, form, true, GLYPHCUT_DEFAULT_NAME, true);
                ExpectSame(
                    CallApi(f.bytes, list, form, GLYPHCUT_DEFAULT_NAME, GLYPHCUT_VERBOSE | GLYPHCUT_RENUMBER_SUBRS),
                    both, "verbose, " + label);
            }
        }
    }
    // The C++ layer hands the option on.
    glyphcut::Options options;
    options.glyphs = std::vector<std::string>{"A"};
    options.renumberSubrs = true;
    // Relies on the computed font having been added last. No name is set in the options, so the
    // message shows the default '<memory>'.
    glyphcut::Result r = glyphcut::Subset(fonts.back().bytes, options);
    EXPECT_EQ(r.messages,
              "? Glyphcut: Subrs of '<memory>' not renumbered: glyph /A: callsubr without a number right "
              "before it\n");
}

TEST(Api, InvalidArgumentsAreRefused) {
    const std::string refusal = "? Glyphcut: Invalid argument to glyphcut_subset\n";
    std::string font = GoodFonts()[0].bytes;
    void* out = nullptr;
    size_t len = 0;
    char* messages = nullptr;
    struct Case {
        const char* label;
        const void* font;
        size_t length;
        int form;
        int flags;
        bool noOut;
    };
    std::vector<Case> cases = {
        {"form 3", font.data(), font.size(), 3, 0, false},
        {"form -1", font.data(), font.size(), -1, 0, false},
        {"null font with a length", nullptr, 10, GLYPHCUT_PFA, 0, false},
        {"unknown flag", font.data(), font.size(), GLYPHCUT_PFA, 4, false},
        {"no out", font.data(), font.size(), GLYPHCUT_PFA, 0, true},
    };
    for (const Case& c : cases) {
        // Even with a null out the call still gets messages, so the refusal can be reported there.
        int rc = c.noOut
                     ? glyphcut_subset_ex(c.font, c.length, "/A/", c.form, nullptr, c.flags, nullptr, &len, &messages)
                     : glyphcut_subset_ex(c.font, c.length, "/A/", c.form, nullptr, c.flags, &out, &len, &messages);
        EXPECT_EQ(rc, 1) << c.label;
        ASSERT_NE(messages, nullptr) << c.label;
        EXPECT_EQ(std::string(messages), refusal) << c.label;
        glyphcut_free(messages);
        // Reset after the free, so that a later case which sets no message fails the null check
        // and does not read freed memory.
        messages = nullptr;
        if (!c.noOut) {
            EXPECT_EQ(out, nullptr) << c.label;
        }
    }
    // A null font of length 0 is an empty font, and messages may be left out.
    EXPECT_EQ(glyphcut_subset(nullptr, 0, "/A/", GLYPHCUT_PFA, &out, &len, nullptr), 1);
    glyphcut_free(out);
    EXPECT_EQ(glyphcut_subset(font.data(), font.size(), "/A/", GLYPHCUT_PFA, &out, &len, nullptr), 0);
    EXPECT_GT(len, 0u);
    glyphcut_free(out);
}

TEST(Api, VersionIsTheProjectsVersion) {
    // A new version number has to be entered in both lines, for the C and the C++ layer.
    EXPECT_STREQ(glyphcut_version(), "1.4");
    EXPECT_EQ(glyphcut::Version(), "1.4");
}

TEST(CppApi, SubsetGivesTheResultOfTheCApi) {
    std::string font = GoodFonts()[0].bytes;
    glyphcut::Options options;
    // Stands for the list "/Aacute/a/" in the C call below; the order of the names is the same in
    // both.
    options.glyphs = std::vector<std::string>{"Aacute", "a"};
    options.form = glyphcut::Form::Pfb;
    glyphcut::Result r = glyphcut::Subset(font, options);
    EXPECT_TRUE(r);
    Outcome c = CallApi(font, "/Aacute/a/", GLYPHCUT_PFB);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.font == c.font);
    EXPECT_EQ(r.messages, c.messages);

    glyphcut::Options whole;
    whole.form = glyphcut::Form::Clear;
    // With glyphs left unset the C++ layer must behave like a null list and write the whole font,
    // which is what the C call compared with it does.
    r = glyphcut::Subset(font.data(), font.size(), whole);
    c = CallApi(font, nullptr, GLYPHCUT_CLEAR);
    EXPECT_TRUE(r.font == c.font);

    glyphcut::Options named;
    named.name = "fonts/Rich.pfa";
    // Half of the PFA makes the call complain, which gives a message for the name to appear in.
    r = glyphcut::Subset(font.substr(0, font.size() / 2), named);
    EXPECT_NE(r.messages.find("fonts/Rich.pfa"), std::string::npos) << r.messages;
    EXPECT_EQ(r.messages, CallApi(font.substr(0, font.size() / 2), nullptr, GLYPHCUT_PFA, "fonts/Rich.pfa").messages);

    EXPECT_EQ(glyphcut::GlyphListText({"A", "a"}), "/A/a/");
    // Each name gets a slash before it and one more slash closes the list, so no names give "/",
    // which is not the same as an empty text.
    EXPECT_EQ(glyphcut::GlyphListText({}), "/");
}

// Eight threads at once, each on its own font and form, agree with the same
// calls made one at a time.
TEST(ApiThreads, EightThreadsAgreeWithOneAtATime) {
    std::vector<NamedFont> fonts = GoodFonts();
    std::vector<NamedFont> bad = BadFonts();
    // Brings the seven good fonts to eight, one for each job, so one thread works on a damaged
    // font while the others succeed.
    fonts.push_back(bad[3]);
    struct Job {
        std::string font;
        const char* list;
        int form;
        Outcome expected;
        std::vector<Outcome> got;
    };
    std::vector<Job> jobs;
    for (size_t i = 0; i < 8; ++i) {
        Job j;
        j.font = fonts[i % fonts.size()].bytes;
        // List and form both follow i modulo 3 and so change together: jobs 0, 3 and 6 write whole
        // PFA fonts, 1, 4 and 7 write /A/ as PFB, and 2 and 5 write /Aacute/a/ in clear.
        j.list = i % 3 == 0 ? nullptr : (i % 3 == 1 ? "/A/" : "/Aacute/a/");
        j.form = kForms[i % kForms.size()];
        // Worked out before any thread starts, so the expected results come from calls that ran
        // alone.
        j.expected = CallApi(j.font, j.list, j.form);
        jobs.push_back(j);
    }
    std::vector<std::thread> threads;
    // All jobs are in place by now. Adding one later could move the vector's elements and leave
    // the threads with dangling references.
    for (Job& j : jobs) {
        threads.emplace_back([&j] {
            for (int round = 0; round < 20; ++round) j.got.push_back(CallApi(j.font, j.list, j.form));
        });
    }
    // The results are read only after the join, when no thread can still be adding to its got
    // list.
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < jobs.size(); ++i) {
        for (const Outcome& o : jobs[i].got) {
            EXPECT_EQ(o.status, jobs[i].expected.status) << "job " << i;
            EXPECT_TRUE(o.font == jobs[i].expected.font) << "job " << i;
            EXPECT_EQ(o.messages, jobs[i].expected.messages) << "job " << i;
        }
    }
}

}   // namespace
