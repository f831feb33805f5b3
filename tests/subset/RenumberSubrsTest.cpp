// --renumber-subrs on fixture fonts: the kept Subrs entries numbered
// without gaps in every output form, every reference rewritten (callsubr
// literals, hint replacement through othersubr 3, a subroutine calling
// another, the number a hand-on subroutine takes, seac components, both
// arrays of a font with two), any lenIV; the fall-back to the plain subset
// with its reason; the Encoding entries of glyphs not kept.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FontBuilder.h"
#include "ProcessRunner.h"
#include "SubsetSupport.h"

using namespace fixture;
using namespace subsettest;

namespace {

// ClearPfb is not in this list. Hex and Pfb carry the private part encrypted while Clear writes
// the entries as hexadecimal text, and an emptied Subrs position looks different in the two kinds,
// so a check on such a position must ask IsClear first.
const Form kForms[] = {Form::Hex, Form::Pfb, Form::Clear};

// The programs of one output: Subrs by array and index, glyphs by name.
struct Programs {
    // One map for each Subrs array, in the order of the output. Clear text may leave positions
    // out, so a missing key means "not written", which is not the same as an entry holding a lone
    // return.
    std::vector<std::map<int, std::string>> subrs;
    std::map<std::string, std::string> glyphs;
};

// Works for every form, as RunSubset has already split the output into items. lenIV must be that
// of the font, because it sets how many lead bytes decryption drops. If an index is written twice
// in an array, the later program replaces the earlier one.
Programs ReadPrograms(const Result& r, int lenIV) {
    Programs p;
    for (const Array& a : SubrArrays(r.items)) {
        std::map<int, std::string>& m = p.subrs.emplace_back();
        for (const Item& e : a.entries) m[e.index] = Disassemble(DecryptCharString(e.body, lenIV));
    }
    for (const Item& i : r.items)
        if (i.kind == Item::kGlyph) p.glyphs[i.name] = Disassemble(DecryptCharString(i.body, lenIV));
    return p;
}

Font WithLenIV(int lenIV) {
    Font f;
    f.lenIV = lenIV;
    f.lenIVLine = true;
    return f;
}

// Conventional Subrs 0-3 and the Latin Modern Subr 4, in array `array`.
void AddConventional(Font& f, int array = 0) {
    std::vector<Bytes> standard = StandardSubrs();
    for (int i = 0; i < 4; ++i) f.AddSubr(i, standard[static_cast<size_t>(i)], array);
    f.AddSubr(4, LatinModernSubr4(), array);
}

// The number is an operand of hstem, not a subroutine number, so renumbering must leave it alone.
// It thus tells which old entry landed where: "12 20 hstem return" at position 5 means that 12
// became 5.
Bytes Hints(int i) { return Assemble(std::to_string(i) + " 20 hstem return"); }

struct RenumberCase {
    const char* label;
    Font font;
    std::string list;
    // Expected programs: the Subrs of each array in order (index = position),
    // and the kept glyphs.
    std::vector<std::vector<std::string>> subrs;
    // Keys include the slash, as the parser keeps it. Glyphs the list does not name but the subset
    // needs, .notdef and seac components, must be given here too, since the whole map is compared
    // and an extra or missing glyph fails.
    std::map<std::string, std::string> glyphs;
};

// The last program hands on its caller's number. In "17 4 callsubr" the 17 stays on the stack, "1
// 3 callothersubr" takes it as its one argument, pop brings it back and callsubr calls it. So 17
// is a reference to rewrite although it does not stand right before a callsubr.
const std::vector<std::string> kConventional = {"3 0 callothersubr pop pop setcurrentpoint return",
                                                "0 1 callothersubr return", "0 2 callothersubr return", "return",
                                                "1 3 callothersubr pop callsubr return"};

// Subrs 0-3 (0 to 2 emptied positions, "", as nothing reaches them), and
// Subr 4 when a kept glyph calls it.
std::vector<std::string> Conventional(std::vector<std::string> more, bool subr4 = true) {
    // The first four positions hold their numbers even when emptied. Entry 3 keeps its return
    // because an interpreter without hint replacement answers othersubr 3 with the number 3.
    std::vector<std::string> all = {"", "", "", kConventional[3]};
    // When nothing calls Subr 4, its position goes to the first other kept entry, so `more` starts
    // at 4 instead of 5.
    if (subr4) all.push_back(kConventional[4]);
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

std::vector<RenumberCase> Cases() {
    std::vector<RenumberCase> cases;
    {
        // Literal numbers, hint replacement through Subr 4 and inline, a
        // subroutine that calls another, a 5-byte number re-encoded short.
        Font f = WithLenIV(4);
        AddConventional(f);
        for (int i = 5; i < 40; ++i) f.AddSubr(i, Hints(i));
        // The expected programs show this body for entry 30, not the one from the loop, so the
        // later AddSubr counts. Entry 25 is reached only through this call.
        f.AddSubr(30, Assemble("0 0 rmoveto 25 callsubr return"));
        f.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
        // Reaches 12, 17, 30 and 33 directly and 25 through 30. In ascending order these become 5
        // to 9: 12 to 5, 17 to 6, 25 to 7, 30 to 8 and 33 to 9. Calls of 4 and 1 keep their
        // numbers.
        f.AddGlyph("A", Assemble("#50 500 hsbw 12 callsubr 17 4 callsubr 0 0 rmoveto 33 1 3 callothersubr pop callsubr "
                                 "30 callsubr 1 callsubr 100 0 rlineto closepath endchar"));
        f.AddGlyph("B", Assemble("50 500 hsbw 0 0 rmoveto 100 0 rlineto closepath endchar"));
        // C is not in the list, so entry 38, which only C calls, must be missing from the expected
        // Subrs.
        f.AddGlyph("C", Assemble("50 500 hsbw 1 callsubr 38 callsubr endchar"));
        cases.push_back({"calls, hint replacement, nesting",
                         f,
                         "/A/B/",
                         {[] {
                             std::vector<std::string> s =
                                 Conventional({"12 20 hstem return", "17 20 hstem return", "25 20 hstem return",
                                               "0 0 rmoveto 7 callsubr return", "33 20 hstem return"});
                             s[1] = kConventional[1];   // flex, reached
                             return s;
                         }()},
                         {{"/.notdef", "0 500 hsbw endchar"},
                          {"/A",
                           "50 500 hsbw 5 callsubr 6 4 callsubr 0 0 rmoveto 9 1 3 callothersubr pop callsubr "
                           "8 callsubr 1 callsubr 100 0 rlineto closepath endchar"},
                          {"/B", "50 500 hsbw 0 0 rmoveto 100 0 rlineto closepath endchar"}}});
    }
    {
        // seac: the components' subroutines come with them.
        Font f;
        AddConventional(f);
        for (int i = 5; i < 20; ++i) f.AddSubr(i, Hints(i));
        f.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
        f.AddGlyph("A", Assemble("50 500 hsbw 16 callsubr endchar"));
        f.AddGlyph("acute", Assemble("50 300 hsbw 9 callsubr endchar"));
        // Only this glyph is listed; A brings entry 16 and acute brings entry 9. Subr 4 is not
        // called, so 9 becomes 4 and 16 becomes 5.
        f.AddGlyph("Aacute", CharString().Asm("50 500 hsbw").Seac(0, 100, 200, "A", "acute"));
        cases.push_back({"seac",
                         f,
                         "/Aacute/",
                         {Conventional({"9 20 hstem return", "16 20 hstem return"}, false)},
                         {{"/.notdef", "0 500 hsbw endchar"},
                          {"/A", "50 500 hsbw 5 callsubr endchar"},
                          {"/acute", "50 300 hsbw 4 callsubr endchar"},
                          {"/Aacute", Disassemble(CharString().Asm("50 500 hsbw").Seac(0, 100, 200, "A", "acute"))}}});
    }
    // With 0 the charstrings are encrypted without lead bytes, with -1 they are not encrypted at
    // all. A rewritten charstring has to be decrypted and stored again by the same rule.
    for (int lenIV : {0, 1, 7, -1}) {
        Font f = WithLenIV(lenIV);
        AddConventional(f);
        for (int i = 5; i < 12; ++i) f.AddSubr(i, Hints(i));
        f.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
        // 11 is called before 8, yet 8 becomes 5 and 11 becomes 6: new numbers follow the old
        // order, not the order of first use.
        f.AddGlyph("a", Assemble("50 500 hsbw 11 callsubr 8 4 callsubr endchar"));
        cases.push_back({lenIV == 0   ? "lenIV 0"
                         : lenIV == 1 ? "lenIV 1"
                         : lenIV == 7 ? "lenIV 7"
                                      : "lenIV -1",
                         f,
                         "/a/",
                         {Conventional({"8 20 hstem return", "11 20 hstem return"})},
                         {{"/.notdef", "0 500 hsbw endchar"}, {"/a", "50 500 hsbw 6 callsubr 5 4 callsubr endchar"}}});
    }
    {
        // Two arrays: one numbering for both, each array with what its own
        // entries reach; a position the other array needs stays empty.
        Font f;
        AddConventional(f, 0);
        AddConventional(f, 1);
        for (int i = 5; i < 12; ++i) {
            f.AddSubr(i, Hints(i), 0);
            // Adding 100 makes the bodies of the two arrays differ, so "109 20 hstem return" can
            // only be entry 9 of the second array.
            f.AddSubr(i, Hints(100 + i), 1);
        }
        f.AddSubr(6, Assemble("7 callsubr return"), 0);
        // The glyph's call of 6 leads on to 7 in the first array and to 9 in this one. Together 6,
        // 7 and 9 become 4, 5 and 6. The first array ends after position 5; this one runs to 6 and
        // leaves 5 empty.
        f.AddSubr(6, Assemble("9 callsubr return"), 1);
        f.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
        f.AddGlyph("A", Assemble("50 500 hsbw 6 callsubr endchar"));
        cases.push_back({"two Subrs arrays",
                         f,
                         "/A/",
                         {Conventional({"5 callsubr return", "7 20 hstem return"}, false),
                          Conventional({"6 callsubr return", "", "109 20 hstem return"}, false)},
                         {{"/.notdef", "0 500 hsbw endchar"}, {"/A", "50 500 hsbw 4 callsubr endchar"}}});
    }
    return cases;
}

// The expected programs of a case are the same for all forms, because ReadPrograms compares
// disassembled text and not stored bytes. Only emptied positions need a separate check by form.
TEST(RenumberSubrs, KeptEntriesAreNumberedWithoutGapsAndEveryReferenceFollows) {
    for (const RenumberCase& c : Cases()) {
        for (Form form : kForms) {
            SCOPED_TRACE(std::string(c.label) + ", " + FormName(form));
            Result r = RunSubset(c.font, c.list, form, {"--renumber-subrs"});
            ASSERT_EQ(r.run.Status, 0) << Describe(r);
            // Nothing but the totals line may appear. A fall-back to the plain subset adds a
            // message, so it would be caught here even though the run succeeds.
            EXPECT_EQ(r.run.Err, kTotals);
            EXPECT_EQ(r.problems, "");
            Programs p = ReadPrograms(r, c.font.lenIV);
            // Must stop the test on a mismatch: the loop below indexes p.subrs and arrays by the
            // expected count, and both come from SubrArrays.
            ASSERT_EQ(p.subrs.size(), c.subrs.size());
            std::vector<Array> arrays = SubrArrays(r.items);
            for (size_t a = 0; a < c.subrs.size(); ++a) {
                const std::vector<std::string>& want = c.subrs[a];
                // The declared size must shrink with the numbering. The first case expects 10:
                // five conventional positions and five renumbered entries.
                EXPECT_NE(arrays[a].header.find("/Subrs " + std::to_string(want.size()) + " array"), std::string::npos)
                    << arrays[a].header;
                for (size_t i = 0; i < want.size(); ++i) {
                    // "": an emptied position (one that nothing reaches
                    // in this array); in the eexec forms it holds the body
                    // of position 3, in clear text it is left out.
                    if (want[i].empty()) {
                        if (IsClear(form)) {
                            // Uses count because operator[] would insert the entry whose absence
                            // is being checked.
                            EXPECT_EQ(p.subrs[a].count(static_cast<int>(i)), 0u);
                        } else {
                            EXPECT_EQ(p.subrs[a][static_cast<int>(i)], "return");
                        }
                        continue;
                    }
                    EXPECT_EQ(p.subrs[a][static_cast<int>(i)], want[i]) << "array " << a << " entry " << i;
                }
                // Every position below want.size() has been checked by now, so a larger map means
                // an entry beyond the declared size. In clear text the map is smaller by the
                // number of emptied positions.
                EXPECT_LE(p.subrs[a].size(), want.size());
            }
            EXPECT_EQ(p.glyphs, c.glyphs);
        }
    }
}

// A calls only 1 and 3, which keep their numbers, so its stored body must equal that of a run
// without the option. B calls 10, which moves, so its body must differ.
TEST(RenumberSubrs, CharStringsWithoutChangedNumbersAreCopiedByteForByte) {
    Font f;
    AddConventional(f);
    for (int i = 5; i < 12; ++i) f.AddSubr(i, Hints(i));
    f.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
    // A 5-byte number where no subroutine number changes: left as it is.
    f.AddGlyph("A", Assemble("#50 500 hsbw 1 callsubr 3 callsubr endchar"));
    f.AddGlyph("B", Assemble("50 500 hsbw 10 callsubr endchar"));
    for (Form form : kForms) {
        SCOPED_TRACE(FormName(form));
        Result plain = RunSubset(f, "/A/B/", form);
        Result renumbered = RunSubset(f, "/A/B/", form, {"--renumber-subrs"});
        ASSERT_EQ(renumbered.run.Status, 0) << Describe(renumbered);
        for (const char* name : {"/.notdef", "/A"}) {
            ASSERT_NE(FindGlyph(renumbered.items, name), nullptr) << name;
            EXPECT_EQ(FindGlyph(renumbered.items, name)->body, FindGlyph(plain.items, name)->body) << name;
        }
        // B's number changes: re-encoded, and its lead bytes are the font's.
        const Bytes& b = FindGlyph(renumbered.items, "/B")->body;
        EXPECT_NE(b, FindGlyph(plain.items, "/B")->body);
        // No kept glyph calls Subr 4, so 10 takes the number 4.
        EXPECT_EQ(Disassemble(DecryptCharString(b)), "50 500 hsbw 4 callsubr endchar");
        // In charstring encryption a cipher byte depends on the plain bytes up to it. Equal first
        // four cipher bytes therefore mean equal lead bytes, whatever follows them.
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 4),
                  Bytes(FindGlyph(plain.items, "/B")->body.begin(), FindGlyph(plain.items, "/B")->body.begin() + 4));
    }
}

struct FallbackCase {
    const char* label;
    const char* glyph;   // program of /A
    // The text expected after "' not renumbered: " in the message, naming the glyph or Subrs entry
    // where tracing stopped.
    const char* reason;
};

TEST(RenumberSubrs, AFontWhoseNumbersCannotBeTracedIsWrittenAsWithoutTheOption) {
    const FallbackCase cases[] = {
        {"computed number", "50 500 hsbw 20 2 div callsubr endchar",
         "glyph /A: callsubr without a number right before it"},
        {"hint value not called", "50 500 hsbw 9 1 3 callothersubr pop 0 hmoveto callsubr endchar",
         "glyph /A: a hint-replacement number not called right after"},
        {"hand-on subroutine without a literal", "50 500 hsbw 20 2 div 4 callsubr endchar",
         "glyph /A: a subroutine that hands on its caller's number, called without a literal for it"},
        {"past the array, after a return", "50 500 hsbw 12 callsubr endchar",
         "Subrs entry 12: subroutine number 90 is past the end of the Subrs array"},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.label);
        Font f;
        AddConventional(f);
        for (int i = 5; i < 12; ++i) f.AddSubr(i, Hints(i));
        // The array has entries 0 to 12, so 90 is past its end. The call stands after return and
        // would not be executed, yet it blocks renumbering once entry 12 is reached. The first
        // three cases do not call 12 and must report their own glyph instead.
        f.AddSubr(12, Assemble("0 20 hstem return 90 callsubr"));
        f.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
        f.AddGlyph("A", Assemble(c.glyph));
        for (Form form : kForms) {
            SCOPED_TRACE(FormName(form));
            Result plain = RunSubset(f, "/A/", form);
            Result renumbered = RunSubset(f, "/A/", form, {"--renumber-subrs"});
            EXPECT_EQ(renumbered.run.Status, plain.run.Status);
            EXPECT_EQ(renumbered.out, plain.out);
            std::string err = renumbered.run.Err;
            size_t at = err.find("? Glyphcut: Subrs of '");
            ASSERT_NE(at, std::string::npos) << err;
            size_t end = err.find('\n', at);
            std::string line = err.substr(at, end - at);
            EXPECT_NE(line.find("' not renumbered: " + std::string(c.reason)), std::string::npos) << line;
            // The count takes in the newline, so the whole line goes. What is left must match the
            // plain run, which shows that the fall-back adds exactly one line.
            err.erase(at, end - at + 1);
            EXPECT_EQ(err, plain.run.Err);
        }
    }
}

TEST(RenumberSubrs, TwoArraysThatDisagreeOnHandingOnAreNotRenumbered) {
    // Subr 4 hands its caller's number on in the earlier array (Latin
    // Modern's) but takes its own in the other (URW's): the number before
    // "4 callsubr" is a subroutine number for one array only.
    Font f;
    AddConventional(f, 0);
    std::vector<Bytes> standard = StandardSubrs();
    // Runs to 4, not 3 as in AddConventional, so this array gets the standard Subr 4.
    for (int i = 0; i < 5; ++i) f.AddSubr(i, standard[static_cast<size_t>(i)], 1);
    // Both arrays get the same bodies here, which leaves entry 4 as the one that decides.
    for (int i = 5; i < 12; ++i) {
        f.AddSubr(i, Hints(i), 0);
        f.AddSubr(i, Hints(i), 1);
    }
    f.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
    f.AddGlyph("A", Assemble("50 500 hsbw 8 4 callsubr endchar"));
    for (Form form : kForms) {
        SCOPED_TRACE(FormName(form));
        Result plain = RunSubset(f, "/A/", form);
        Result renumbered = RunSubset(f, "/A/", form, {"--renumber-subrs"});
        EXPECT_EQ(renumbered.out, plain.out);
        // The searched text ends in a newline, so the reason must close the line.
        EXPECT_NE(renumbered.run.Err.find(
                      "' not renumbered: glyph /A: calls entry 4, which hands on its caller's number in one Subrs "
                      "array only\n"),
                  std::string::npos)
            << renumbered.run.Err;
    }
}

TEST(RenumberSubrs, EncodingEntriesOfGlyphsNotKeptAreLeftOut) {
    Font f;
    f.standardEncoding = false;
    // A has two codes, 65 and 97, and both must survive: an entry is dropped for its glyph, not
    // for its code.
    f.encoding = {{65, "A"}, {66, "B"}, {67, "C"}, {97, "A"}};
    AddConventional(f);
    f.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
    for (const char* g : {"A", "B", "C"}) f.AddGlyph(g, Assemble("50 500 hsbw 0 0 rmoveto 9 0 rlineto endchar"));
    std::string clear = ClearText(f);
    // The font first fills its encoding with /.notdef. Leaving out the line for code 66 is
    // harmless only because of that: the code then stays at .notdef.
    ASSERT_NE(clear.find("{1 index exch /.notdef put} for"), std::string::npos) << clear;
    for (Form form : {Form::Hex, Form::Clear}) {
        SCOPED_TRACE(FormName(form));
        Result plain = RunSubset(f, "/A/C/", form);
        Result r = RunSubset(f, "/A/C/", form, {"--renumber-subrs"});
        ASSERT_EQ(r.run.Status, 0) << Describe(r);
        // For Hex this is the text up to "currentfile eexec"; for Clear it is the complete output
        // file.
        const std::string& text = form == Form::Hex ? r.clear : r.out;
        const std::string& before = form == Form::Hex ? plain.clear : plain.out;
        EXPECT_NE(before.find("dup 66 /B put\n"), std::string::npos) << before;
        EXPECT_EQ(text.find("/B put"), std::string::npos) << text;
        for (const char* kept : {"dup 65 /A put\n", "dup 67 /C put\n", "dup 97 /A put\n"})
            EXPECT_NE(text.find(kept), std::string::npos) << kept << text;
        // Nothing else of the text changes.
        std::string expected = before;
        expected.erase(expected.find("dup 66 /B put\n"), std::string("dup 66 /B put\n").size());
        // The clear form's text also contains the Subrs array, which renumbering may change, so
        // only the eexec form must match exactly.
        if (form == Form::Hex) {
            EXPECT_EQ(text, expected);
        }
    }
}

TEST(RenumberSubrs, TheLongOptionIsAnOptionForTheFontsAfterIt) {
    Font f;
    AddConventional(f);
    for (int i = 5; i < 12; ++i) f.AddSubr(i, Hints(i));
    f.AddGlyph(".notdef", Assemble("0 500 hsbw endchar"));
    f.AddGlyph("A", Assemble("50 500 hsbw 10 callsubr endchar"));
    testsupport::ScratchDir dir;
    std::string font = dir.File("font.pfb");
    WriteFile(font, WritePfb(f));
    testsupport::RunResult r = testsupport::RunGlyphcut({"--renumber-subrs", "-n/A/", "-o", dir.File("out.pfa"), font});
    EXPECT_EQ(r.Status, 0) << r.Describe();
    // The option takes no value, so with "=1" the argument as a whole is unknown. The exact
    // comparison below also shows that no totals line follows the error.
    r = testsupport::RunGlyphcut({"--renumber-subrs=1", "-n/A/", "-o", dir.File("out2.pfa"), font});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "? Glyphcut: Unknown option '--renumber-subrs=1'\n");
}

}   // namespace
