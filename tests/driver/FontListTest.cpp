// Batch runs of the built executable: font lists (-f) with the font map (-m),
// the search path (-I) and the list of missing fonts (-u); the settings that
// listed fonts get; shared encoding vectors; and the font-name listing (-z).
// Every case runs glyphcut in a fresh scratch directory and compares standard
// error, the exit status and the files it leaves (or their relation to a run
// of the same font outside a list).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FontBuilder.h"
#include "ProcessRunner.h"

using testsupport::FileCheck;
using testsupport::Printable;
using testsupport::RunGlyphcut;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::ScratchDir;

namespace {

// ---- fixture fonts -------------------------------------------------------------

const std::string StandardLine = "/Encoding StandardEncoding def\n";

// An explicit encoding vector as fonts usually write it.
const std::string VectorAB =
    "/Encoding 256 array\n"
    "0 1 255 {1 index exch /.notdef put} for\n"
    "dup 65 /A put\n"
    "dup 66 /B put\n"
    "readonly def\n";

// A small font (glyphs .notdef, A and B, no Subrs) with the given /FontName.
fixture::Font MakeFont(const std::string& fontName) {
    // The fixture builder sets the glyphs; only the name changes from font to font. The name is
    // what the tests use to tell which file was opened.
    fixture::Font font = fixture::SimpleFont({"A", "B"});
    font.fontName = fontName;
    return font;
}

// Its file parts; encoding, when not empty, replaces the line
// "/Encoding StandardEncoding def".
fixture::Parts MakeParts(const std::string& fontName, const std::string& encoding) {
    // The encoding is swapped in the clear part before the file is put together, so the PFA and
    // PFB writers both get the edited text, and the private part is left as built.
    fixture::Parts parts = fixture::BuildParts(MakeFont(fontName));
    if (!encoding.empty()) {
        std::string clear = fixture::ToText(parts.clear);
        size_t at = clear.find(StandardLine);
        // Stops the test when the builder's text has changed. Going on would compare fonts that
        // still have StandardEncoding, and the sharing checks would then test nothing.
        if (at == std::string::npos) throw std::runtime_error("fixture font without a StandardEncoding line");
        // StandardLine includes its line end, so the replacement has to bring its own; VectorAB
        // and the other vectors end in a line feed.
        clear.replace(at, StandardLine.size(), encoding);
        parts.clear = fixture::ToBytes(clear);
    }
    return parts;
}

// The font as PFA text. An empty encoding keeps the StandardEncoding line, which is not captured
// for sharing, so such fonts leave the pool of vectors untouched.
std::string Pfa(const std::string& fontName, const std::string& encoding = "") {
    return fixture::ToText(fixture::WritePfa(MakeParts(fontName, encoding)));
}

std::string Pfb(const std::string& fontName, const std::string& encoding = "") {
    return fixture::ToText(fixture::WritePfb(MakeParts(fontName, encoding)));
}

// The same font with its clear part edited: `from` replaced by `to`.
std::string PfaEdited(const std::string& fontName, const std::string& from, const std::string& to) {
    // Changes the first occurrence in the clear part of a font with StandardEncoding and throws
    // when there is none, so a test cannot run on an unedited font by mistake. The new text may be
    // longer or shorter than the old.
    fixture::Parts parts = MakeParts(fontName, "");
    std::string clear = fixture::ToText(parts.clear);
    size_t at = clear.find(from);
    if (at == std::string::npos) throw std::runtime_error("fixture edit: text not found: " + from);
    clear.replace(at, from.size(), to);
    parts.clear = fixture::ToBytes(clear);
    return fixture::ToText(fixture::WritePfa(parts));
}

// ---- expected messages -----------------------------------------------------------

const std::string DefaultPath = ".;C:\\PSFONTS;C:\\GS;C:\\GS\\FONTS";
const std::string Refusal = "Processing several fonts into one PFB not available.\n";

std::string Totals(int n) { return "Totaly " + std::to_string(n) + " files are processed.\n"; }
std::string VerboseTotals(int n) { return Totals(n) + "Totally 0 unused bytes in Subr arrays\n"; }
std::string Try(const std::string& path) { return "Try open '" + path + "'\n"; }
// font is the name as the list line gives it, not the /FontName in the file, and path is the trial
// path as tried, even if the file on disk is spelled in other letter case.
std::string Process(const std::string& font, const std::string& path) {
    return "Process font '" + font + "' from file '" + path + "'\n";
}
// file is the name that was searched for, which is the map's file name when the map has an entry:
// Foo mapped to bar.pfb is reported as bar.pfb. path is repeated as given to -I, with its drive
// letters, backslashes and empty entries.
std::string Missing(const std::string& file, const std::string& path = DefaultPath) {
    return "Can't found font '" + file + "' in path '" + path + "'\n";
}
// line keeps its own line end, so "bad\n" puts the closing quote on the next line. A list read
// with CR LF shows LF alone, and a last line without a line end shows none.
std::string Invalid(const std::string& line) { return "Invalid: '" + line + "'\n"; }
std::string CantCreate(const std::string& name) { return "? Can't create file: '" + name + "'\n"; }
// Bind and Refer are the two halves of sharing. The vector itself is written in front of the font
// and defines Encoding; Bind saves that array under a numbered name, and Refer takes it back
// inside each font that has the same vector. For index 0 the first of them is /GlyphcutEncoding-0
// Encoding def.
std::string Bind(int index) { return "/GlyphcutEncoding-" + std::to_string(index) + " Encoding def\n"; }
std::string Refer(int index) { return "/Encoding GlyphcutEncoding-" + std::to_string(index) + " def\n"; }

// Every trial of the default search path for one file name, in order.
std::vector<std::string> DefaultTrials(const std::string& name, bool suffixes = true) {
    // Spells out what the default path becomes here: the drive letter is dropped and backslashes
    // turn into slashes, so C:\GS\FONTS is searched as /GS/FONTS. Foo gives 4 times 3, that is 12
    // trials; without suffixes, as for a file name that came from the map, it gives 4.
    std::vector<std::string> t;
    for (const char* dir : {".", "/PSFONTS", "/GS", "/GS/FONTS"}) {
        t.push_back(std::string(dir) + "/" + name);
        if (suffixes) {
            t.push_back(std::string(dir) + "/" + name + ".pfb");
            t.push_back(std::string(dir) + "/" + name + ".pfa");
        }
    }
    return t;
}

// prefix has to end with its slash; an empty prefix gives the bare names that an empty path entry
// stands for. The order, no suffix, then .pfb, then .pfa, is part of what the tests fix.
std::vector<std::string> Trials(const std::string& prefix, const std::string& name = "Foo") {
    return {prefix + name, prefix + name + ".pfb", prefix + name + ".pfa"};
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string TryLines(const std::vector<std::string>& paths) {
    std::string s;
    for (const std::string& p : paths) s += Try(p);
    return s;
}

// Counts without overlap, going on behind each hit. The text looked for must not be empty: it
// would be found again at the same place and the loop would not end.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The search goes on behind the inserted text, so the new text may contain the old: turning "\n"
// into "\r\n" changes each line end once, and "readonly def" can get a line put in front of it.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// rfind with position 0 can match only at the very start, so a long text is not searched through.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& suffix) {
    // The length is tested first; otherwise the subtraction would wrap round for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// ---- running -----------------------------------------------------------------------

using FileList = std::vector<std::pair<std::string, std::string>>;

// Writes the files in order and makes the folders they need. A name such as sub/x is also the way
// a case gets a folder called sub, which then stands where a font, list or map file is looked for.
void PutFiles(const ScratchDir& dir, const FileList& files) {
    for (const auto& [name, content] : files) {
        std::filesystem::path path(dir.File(name));
        std::filesystem::create_directories(path.parent_path());
        testsupport::WriteWholeFile(path.string(), content);
    }
}

// std::nullopt passes no input to the runner, while an empty string is an input that ends at once.
// The input is taken by value and moved, so callers can pass a case's member and keep it.
RunResult RunIn(const ScratchDir& dir, const std::vector<std::string>& args,
                std::optional<std::string> input = std::nullopt) {
    RunOptions options;
    options.WorkingDir = dir.Path();
    options.Stdin = std::move(input);
    return RunGlyphcut(args, options);
}

// A file that is not there reads as "<missing>" and not as empty, so a comparison with "" still
// fails for it and the helper does not have to stop the test.
std::string Read(const ScratchDir& dir, const std::string& name) {
    return testsupport::PathExists(dir.File(name)) ? testsupport::ReadWholeFile(dir.File(name)) : "<missing>";
}

// The output of a run that must succeed with the given standard error
// (unchecked when expectedErr is empty).
std::string Output(const ScratchDir& dir, std::vector<std::string> args, const std::string& out,
                   const std::string& expectedErr = "") {
    // -o goes in front of everything else, since it applies to what follows it: copies and fonts
    // among the arguments then land in this file.
    args.insert(args.begin(), {"-o", out});
    RunResult r = RunIn(dir, args);
    // An EXPECT and not an ASSERT, which can return only from a void function. After a failed run
    // the caller still gets whatever the output file holds.
    EXPECT_TRUE(r.Exited() && r.Status == 0) << r.Describe();
    if (!expectedErr.empty()) {
        EXPECT_EQ(Printable(r.Err), Printable(expectedErr));
    }
    return Read(dir, out);
}

// ==== trial paths ===================================================================

struct PathCase {
    // A search described by its steps. Which members matter depends on Opened: empty means that
    // Shown and ShownPath make up the error line, otherwise OpenedFont must be the name inside the
    // output. Rows that open a file set Shown to "" only to reach the members behind it.
    std::string Name;
    std::vector<std::string> Options;   // before "-f list.lst" (-v is added first)
    std::vector<std::string> Tried;     // the "Try open" paths, in order
    std::string Opened;                 // the trial path that opens; empty: none
    std::string Shown = "Foo";          // the file name of the "Can't found" line
    std::string ShownPath = DefaultPath;
    FileList Fonts = {};              // path -> /FontName of a font written there
    FileList Texts = {};              // path -> content (map files)
    std::string OpenedFont = "Foo";   // /FontName of the file that must open
    // The text before the first slash is also the font name expected in the Process line.
    std::string List = "Foo/A/\n";
};

// The search is a loop over path entries with the suffixes inside it: for -Ia;b the order is
// a/Foo, a/Foo.pfb, a/Foo.pfa, b/Foo and so on, and it ends at the first name that opens. Entries
// may be empty. C: alone, a semicolon at the start and two in a row each give one, and its trials
// are bare names. A semicolon at the end, or a blank, tab or 0xA0 after one, ends the path
// instead, so b in "a; b" is not searched.
std::vector<PathCase> PathCases() {
    const std::string map = "-mmap.txt";
    // Some rows turn on fine points. "/Foo (Foo) ;" names the font itself and keeps the suffixes,
    // where "(bar)" loses them, so bar.pfa is not found. A folder called Foo or Foo.pfb counts as
    // tried but does not open. Among FOO.pfa, fOo.pfa and foo.PFA the first in byte order opens,
    // as F is 0x46 and f is 0x66; an exact match goes before it. In "(bar pfa)" the name ends at
    // the blank, and in "Foo(bar.pfa)" the parenthesis belongs to the font name.
    return {
        // The default path: ".;C:\PSFONTS;C:\GS;C:\GS\FONTS" in this host's form.
        {"DefaultPathAllTrials", {}, DefaultTrials("Foo"), ""},
        {"DefaultPathBareFirst",
         {},
         {"./Foo"},
         "./Foo",
         "",
         DefaultPath,
         {{"Foo", "Bare"}, {"Foo.pfb", "Pfb"}},
         {},
         "Bare"},
        {"DefaultPathPfbBeforePfa",
         {},
         {"./Foo", "./Foo.pfb"},
         "./Foo.pfb",
         "",
         DefaultPath,
         {{"Foo.pfb", "Pfb"}, {"Foo.pfa", "Pfa"}},
         {},
         "Pfb"},
        {"DefaultPathPfa", {}, Trials("./"), "./Foo.pfa", "", DefaultPath, {{"Foo.pfa", "Pfa"}}, {}, "Pfa"},
        {"AllSuffixesOfAnEntryBeforeTheNext",
         {"-Ia;b"},
         Trials("a/"),
         "a/Foo.pfa",
         "",
         "a;b",
         {{"a/Foo.pfa", "InA"}, {"b/Foo", "InB"}},
         {},
         "InA"},
        {"NextEntryWhenFirstHasNothing",
         {"-Ia;b"},
         Concat({Trials("a/"), {"b/Foo"}}),
         "b/Foo",
         "",
         "a;b",
         {{"b/Foo", "InB"}, {"Foo", "Here"}},
         {},
         "InB"},
        {"EmptyPathTriesNothing", {"-I"}, {}, "", "Foo", "", {{"Foo.pfa", "Foo"}}},
        {"LeadingSemicolonBareNamesFirst", {"-I;sub"}, Concat({Trials(""), Trials("sub/")}), "", "Foo", ";sub"},
        {"LeadingSemicolonOpensBareName",
         {"-I;sub"},
         Trials(""),
         "Foo.pfa",
         "",
         ";sub",
         {{"Foo.pfa", "Here"}, {"sub/Foo", "Sub"}},
         {},
         "Here"},
        {"DoubleSemicolonEmptyEntry", {"-Ia;;b"}, Concat({Trials("a/"), Trials(""), Trials("b/")}), "", "Foo", "a;;b"},
        {"EntryWithTrailingSlash", {"-Isub/"}, Trials("sub/"), "", "Foo", "sub/"},
        {"EntryWithTrailingBackslash",
         {"-Isub\\"},
         {"sub/Foo", "sub/Foo.pfb"},
         "sub/Foo.pfb",
         "",
         "sub\\",
         {{"sub/Foo.pfb", "Sub"}},
         {},
         "Sub"},
        {"BackslashesInEntry",
         {"-Isub\\deep"},
         Trials("sub/deep/"),
         "sub/deep/Foo.pfa",
         "",
         "sub\\deep",
         {{"sub/deep/Foo.pfa", "Deep"}},
         {},
         "Deep"},
        {"DriveLetterDropped", {"-IC:sub;D:\\GS"}, Concat({Trials("sub/"), Trials("/GS/")}), "", "Foo", "C:sub;D:\\GS"},
        {"DriveLetterDroppedOpens", {"-IC:sub"}, {"sub/Foo"}, "sub/Foo", "", "C:sub", {{"sub/Foo", "Sub"}}, {}, "Sub"},
        {"DriveAloneIsAnEmptyEntry", {"-IC:;b"}, Concat({Trials(""), Trials("b/")}), "", "Foo", "C:;b"},
        {"DriveRoot", {"-IC:\\"}, Trials("/"), "", "Foo", "C:\\"},
        {"DriveLetterLowerCase", {"-Ic:sub"}, Trials("sub/"), "", "Foo", "c:sub"},
        {"TrailingSemicolonEndsSearch", {"-Ia;"}, Trials("a/"), "", "Foo", "a;"},
        {"BlankAfterSemicolonEndsSearch", {"-Ia; b"}, Trials("a/"), "", "Foo", "a; b"},
        {"TabAfterSemicolonEndsSearch", {"-Ia;\tb"}, Trials("a/"), "", "Foo", "a;\tb"},
        {"HighByteAfterSemicolonEndsSearch",
         {"-Ia;\xA0"
          "b"},
         Trials("a/"),
         "",
         "Foo",
         "a;\xA0"
         "b"},
        {"FolderNamedLikeTheFontSkipped",
         {"-I."},
         Trials("./"),
         "./Foo.pfa",
         "",
         ".",
         {{"Foo.pfa", "Pfa"}},
         {{"Foo/x", ""}, {"Foo.pfb/x", ""}},
         "Pfa"},
        {"BackslashInListedName",
         {"-I."},
         {"./sub/Foo", "./sub/Foo.pfb"},
         "./sub/Foo.pfb",
         "",
         ".",
         {{"sub/Foo.pfb", "Sub"}},
         {},
         "Sub",
         "sub\\Foo/A/\n"},
        {"BackslashInListedNameMissing", {"-I."}, Trials("./sub/"), "", "sub\\Foo", ".", {}, {}, "", "sub\\Foo/A/\n"},
        {"LeadingBlankTriesNothing", {"-I a"}, {}, "", "Foo", " a", {{"a/Foo", "Foo"}, {" a/Foo", "Foo"}}},
        {"EntryNotTrimmed", {"-Ia ;b"}, Concat({Trials("a /"), Trials("b/")}), "", "Foo", "a ;b", {{"a/Foo", "Foo"}}},

        // Map entries: a renamed font is tried bare only, in every entry.
        {"MapRenames",
         {map},
         DefaultTrials("bar.pfb", false),
         "",
         "bar.pfb",
         DefaultPath,
         {},
         {{"map.txt", "/Foo (bar.pfb) ;\n"}}},
        {"MapRenamedFileOpens",
         {map},
         {"./bar.pfb"},
         "./bar.pfb",
         "",
         DefaultPath,
         {{"bar.pfb", "Bar"}},
         {{"map.txt", "/Foo (bar.pfb) ;\n"}},
         "Bar"},
        {"MapRenamedGetsNoSuffix",
         {map, "-I."},
         {"./bar"},
         "",
         "bar",
         ".",
         {{"bar.pfa", "Bar"}},
         {{"map.txt", "/Foo (bar) ;\n"}}},
        {"MapToItselfKeepsSuffixes",
         {map, "-I."},
         Trials("./"),
         "./Foo.pfa",
         "",
         ".",
         {{"Foo.pfa", "Foo"}},
         {{"map.txt", "/Foo (Foo) ;\n"}}},
        {"MapNameCaseCounts",
         {map, "-I."},
         Trials("./"),
         "",
         "Foo",
         ".",
         {{"bar", "Bar"}},
         {{"map.txt", "/foo bar\n/FOO bar\n/Foo- bar\n"}}},
        {"MapLaterLineWins",
         {map, "-I."},
         {"./b.pfa"},
         "",
         "b.pfa",
         ".",
         {},
         {{"map.txt", "Foo a.pfa\n/Foo (b.pfa) ;\n"}}},
        {"MapLaterFileWins",
         {"-mm1.txt", "-mm2.txt", "-I."},
         {"./b.pfa"},
         "",
         "b.pfa",
         ".",
         {},
         {{"m1.txt", "Foo a.pfa\n"}, {"m2.txt", "Foo b.pfa\n"}}},
        {"MapLaterFileWinsReversed",
         {"-mm2.txt", "-mm1.txt", "-I."},
         {"./a.pfa"},
         "",
         "a.pfa",
         ".",
         {},
         {{"m1.txt", "Foo a.pfa\n"}, {"m2.txt", "Foo b.pfa\n"}}},
        {"MapOtherNamesIgnored",
         {"-mm1.txt", "-mm2.txt", "-I."},
         {"./a.pfa"},
         "",
         "a.pfa",
         ".",
         {},
         {{"m1.txt", "Foo a.pfa\n"}, {"m2.txt", "Fo b.pfa\nFooo c.pfa\n"}}},
        {"MapBackslashFileName",
         {map, "-I.;sub"},
         {"./sub/bar.pfa", "sub/sub/bar.pfa"},
         "",
         "sub\\bar.pfa",
         ".;sub",
         {},
         {{"map.txt", "Foo sub\\bar.pfa\n"}}},
        {"MapBackslashFileNameOpens",
         {map, "-I."},
         {"./sub/bar.pfa"},
         "./sub/bar.pfa",
         "",
         ".",
         {{"sub/bar.pfa", "Bar"}},
         {{"map.txt", "Foo sub\\bar.pfa\n"}},
         "Bar"},

        // Map line forms.
        {"MapFormBareWithSlash",
         {map, "-I."},
         {"./bar.pfa"},
         "",
         "bar.pfa",
         ".",
         {},
         {{"map.txt", "/Foo bar.pfa ;\n"}}},
        {"MapFormNoSlash", {map, "-I."}, {"./bar.pfa"}, "", "bar.pfa", ".", {}, {{"map.txt", "Foo bar.pfa\n"}}},
        {"MapFormTabsAndLeadingBlanks",
         {map, "-I."},
         {"./bar.pfa"},
         "",
         "bar.pfa",
         ".",
         {},
         {{"map.txt", " \t /Foo\t \t(bar.pfa)\t;\n"}}},
        {"MapCommentsAndBlankLinesIgnored",
         {map, "-I."},
         {"./bar.pfa"},
         "",
         "bar.pfa",
         ".",
         {},
         {{"map.txt", "% Foo a.pfa\n\n   \n\t% /Foo (b.pfa) ;\n/Foo (bar.pfa) ;\n%/Foo (c.pfa) ;\n  %Foo d\n"}}},
        {"MapCrLfLines",
         {map, "-I."},
         {"./bar.pfa"},
         "",
         "bar.pfa",
         ".",
         {},
         {{"map.txt", "/Foo (a.pfa) ;\r\n/Foo (bar.pfa) ;\r\n"}}},
        {"MapLastLineWithoutLineEnd",
         {map, "-I."},
         {"./bar.pfa"},
         "",
         "bar.pfa",
         ".",
         {},
         {{"map.txt", "/Foo (a.pfa) ;\n/Foo (bar.pfa)"}}},
        {"MapParenthesisUnclosed",
         {map, "-I."},
         {"./bar.pfa"},
         "",
         "bar.pfa",
         ".",
         {},
         {{"map.txt", "/Foo (bar.pfa\n"}}},
        {"MapParenthesisEndsAtBlank", {map, "-I."}, {"./bar"}, "", "bar", ".", {}, {{"map.txt", "/Foo (bar pfa)\n"}}},
        {"MapParenthesisFollowedByText",
         {map, "-I."},
         {"./bar.pfa"},
         "",
         "bar.pfa",
         ".",
         {},
         {{"map.txt", "/Foo (bar.pfa)x ;\n"}}},
        {"MapParenthesisGluedToNameIsPartOfIt",
         {map, "-I."},
         Trials("./"),
         "",
         "Foo",
         ".",
         {},
         {{"map.txt", "/Foo(bar.pfa) ;\n"}}},
        {"MapParenthesisGluedToNameEntry",
         {map, "-I."},
         {"./;"},
         "",
         ";",
         ".",
         {},
         {{"map.txt", "/Foo(bar.pfa) ;\n"}},
         "",
         "Foo(bar.pfa)/A/\n"},
        {"MapFileNameThatLooksLikeAFontName",
         {map, "-I."},
         {".//Bar"},
         "",
         "/Bar",
         ".",
         {},
         {{"map.txt", "/Foo /Bar\n/Bar (bar.pfa) ;\n"}}},
        {"MapNothingAfterName", {map, "-I;"}, {""}, "", "", ";", {}, {{"map.txt", "/Foo\n"}}},
        {"MapNothingAfterNameFolderIsNoFont",
         {map},
         DefaultTrials("", false),
         "",
         "",
         DefaultPath,
         {},
         {{"map.txt", "/Foo\n"}}},
        {"MapCtrlZEndsFile",
         {map, "-I."},
         {"./a.pfa"},
         "",
         "a.pfa",
         ".",
         {},
         {{"map.txt",
           "Foo a.pfa\n\x1A"
           "Foo b.pfa\n"}}},
        {"MapHighByteIsBlank",
         {map, "-I."},
         {"./bar.pfa"},
         "",
         "bar.pfa",
         ".",
         {},
         {{"map.txt", "/Foo\xA0(bar.pfa\xFF) ;\n"}}},
        {"MapNothingAfterNameThirdForm", {map, "-I;"}, {""}, "", "", ";", {}, {{"map.txt", "Foo   \n"}}},

        // MS-DOS names ignore case: the file of the folder whose name matches
        // the trial path's last component ignoring ASCII case opens; the
        // messages keep the trial path as written. Folders must match as given.
        {"CaseInsensitiveSuffix", {"-I."}, Trials("./"), "./Foo.pfa", "", ".", {{"FOO.PFA", "Upper"}}, {}, "Upper"},
        {"CaseInsensitiveBare", {"-I."}, {"./Foo"}, "./Foo", "", ".", {{"fOO", "Odd"}, {"Foo.pfb", "Pfb"}}, {}, "Odd"},
        {"CaseInsensitiveFirstInByteOrder",
         {"-I."},
         Trials("./"),
         "./Foo.pfa",
         "",
         ".",
         {{"foo.PFA", "Lower"}, {"FOO.pfa", "Upper"}, {"fOo.pfa", "Mixed"}},
         {},
         "Upper"},
        {"CaseExactNameFirst",
         {"-I."},
         Trials("./"),
         "./Foo.pfa",
         "",
         ".",
         {{"FOO.pfa", "Upper"}, {"Foo.pfa", "Exact"}},
         {},
         "Exact"},
        {"CaseInsensitiveMapName",
         {map, "-I.;sub"},
         {"./BAR.Pfa"},
         "./BAR.Pfa",
         "",
         ".;sub",
         {{"bar.pfa", "Bar"}},
         {{"map.txt", "Foo BAR.Pfa\n"}},
         "Bar"},
        {"CaseOnlyAscii",
         {"-I."},
         Trials("./", "\xE9t\xE9"),
         "",
         "\xE9t\xE9",
         ".",
         {{"\xC9T\xC9.pfa", "Upper"}},
         {},
         "",
         "\xE9t\xE9/A/\n"},
        {"CaseOfFolderCounts", {"-Isub"}, Trials("sub/"), "", "Foo", "sub", {{"SUB/Foo.pfa", "Foo"}}},
        {"CaseOfFolderInMapNameCounts",
         {map, "-I."},
         {"./sub/bar.pfa"},
         "",
         "sub/bar.pfa",
         ".",
         {{"SUB/bar.pfa", "Bar"}},
         {{"map.txt", "Foo sub/bar.pfa\n"}}},
        {"CaseInsensitiveInFolder",
         {"-Isub"},
         Trials("sub/"),
         "sub/Foo.pfa",
         "",
         "sub",
         {{"sub/foo.pfa", "Sub"}},
         {},
         "Sub"},
    };
}

// GoogleTest finds this overload through the type of its argument; without it a failing case would
// be shown as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.Name; }

class TrialPaths : public testing::TestWithParam<PathCase> {};

TEST_P(TrialPaths, Run) {
    const PathCase& t = GetParam();
    ScratchDir dir;
    // Every font is written as PFA text, also under a .pfb name or none, so its /FontName is the
    // sign of which file was opened.
    for (const auto& [path, name] : t.Fonts) PutFiles(dir, {{path, Pfa(name)}});
    PutFiles(dir, t.Texts);
    PutFiles(dir, {{"list.lst", t.List}});
    std::vector<std::string> args = {"-v", "-o", "out.ps"};
    // The case's options stand before -f because a map acts only on the lists that come after it.
    args.insert(args.end(), t.Options.begin(), t.Options.end());
    args.push_back("-flist.lst");

    RunResult r = RunIn(dir, args);
    ASSERT_TRUE(r.Exited()) << r.Describe();
    // A font that cannot be found is reported but does not fail the run, so the status is 0 in
    // both branches.
    EXPECT_EQ(r.Status, 0) << r.Describe();
    std::string tries = TryLines(t.Tried);
    // The name in the Process line is the list text up to the first slash, unchanged: "sub\Foo/A/"
    // gives sub\Foo although ./sub/Foo.pfb is what opens.
    std::string font = t.List.substr(0, t.List.find('/'));
    // Nothing opened: the error text is known to the last byte and is compared whole. out.ps was
    // created by -o and must still be empty.
    if (t.Opened.empty()) {
        std::string err = tries + Missing(t.Shown, t.ShownPath) + VerboseTotals(0);
        EXPECT_EQ(Printable(r.Err), Printable(err));
        EXPECT_EQ(Read(dir, "out.ps"), "");
    } else {
        // A font opened: with -v the tool also prints lines about loading the font, which this
        // test leaves open, so the beginning and the end of the errors are compared and the middle
        // is not.
        std::string head = tries + Process(font, t.Opened);
        EXPECT_EQ(Printable(r.Err.substr(0, head.size())), Printable(head));
        EXPECT_TRUE(EndsWith(r.Err, VerboseTotals(1))) << Printable(r.Err);
        // Guards the unchecked middle: a further trial after the opening would raise the count
        // above the expected number.
        EXPECT_EQ(Count(r.Err, "Try open"), t.Tried.size()) << Printable(r.Err);
        std::string out = Read(dir, "out.ps");
        EXPECT_TRUE(StartsWith(out, "mark %%\n")) << "listed font not in clear text: " << Printable(out, 200);
        // Exactly one definition with the expected name shows that the right one of several
        // candidates went into the output.
        EXPECT_EQ(Count(out, "/FontName /" + t.OpenedFont + " def\n"), 1u)
            << "the wrong file was opened: " << Printable(out, 600);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrialPaths, testing::ValuesIn(PathCases()),
                         [](const testing::TestParamInfo<PathCase>& tp) { return tp.param.Name; });

// ==== messages, -u, list lines, totals, refusals, listings ============================

struct BatchCase {
    // One run with its files, full error text and status. Unlike a PathCase that opens a font, it
    // has its errors compared to the last byte, so the expected text has to give every message in
    // order.
    std::string Name;
    std::vector<std::string> Args;
    FileList Files;
    std::string Err;
    int Status = 0;
    std::optional<std::string> Out = std::nullopt;   // standard output; none: not checked
    std::vector<FileCheck> Checks = {};
    std::optional<std::string> Stdin = std::nullopt;
};

// The listing rows fix how a name is read: from directly behind /FontName at the start of a line,
// past blanks, up to the next blank. "/FontNameX /Other def" therefore yields X, "/FontName/Foo
// def" yields /Foo, an empty rest yields an empty name, and an indented line is passed over. The
// first such line of a file decides, and a file with none prints nothing. After -z the arguments
// are file names, even -f or a dash.
std::vector<BatchCase> BatchCases() {
    const std::string foo = Pfa("Foo");
    const FileList fooFiles = {{"Foo.pfa", foo}};
    const std::string longName(5000, 'N');
    // A font name after 4095 bytes: read in pieces, the first piece has no "/".
    const std::string longNoSlash(5000, 'X');
    // The first slash stands at offset 5000, and the line is still valid, with the 5000 letters as
    // its font name.
    std::string farLine = longNoSlash + "/A/\n";
    // No slash in 6000 bytes: the line is invalid and has to come back whole in one message, not
    // piece by piece.
    const std::string longBad = std::string(6000, 'b') + "\n";

    // The -u file is made at the first missing font, not by the option. After that a later -u does
    // not change it, so first.txt receives both Foo and Bar; before that the later name wins. When
    // it cannot be created the error returns for each missing font, and a new name takes effect at
    // the next one. The rows around 4095 and 8191 bytes set the length with "Bar/" plus filler, 4
    // + 4091 = 4095: a line cut in two would show up as an extra Invalid message.
    return {
        // Missing fonts and the -u file.
        {"MissingAllTotalsZero",
         {"-flist.lst"},
         {{"list.lst", "Foo/A/\nBar/B/\n"}},
         Missing("Foo") + Missing("Bar") + Totals(0),
         0,
         ""},
        {"MissingShowsFileNameAndPathAsGiven",
         {"-mmap.txt", "-IC:\\X;;Y\\", "-ulist.u", "-flist.lst"},
         {{"list.lst", "Foo/A/\n"}, {"map.txt", "Foo sub\\Bar.PFB\n"}},
         Missing("sub\\Bar.PFB", "C:\\X;;Y\\") + Totals(0),
         0,
         "",
         {{"list.u", "sub\\Bar.PFB\n"}}},
        {"UndefinedListOneNamePerLine",
         {"-u", "undef.txt", "-flist.lst"},
         {{"list.lst", "Foo/A/\nFoo/B/\nBar/A/\n"}, {"undef.txt", "old content\n"}},
         Missing("Foo") + Missing("Foo") + Missing("Bar") + Totals(0),
         0,
         "",
         {{"undef.txt", "Foo\nFoo\nBar\n"}}},
        {"UndefinedListNotCreatedWhenNothingMissing",
         {"-o", "out.ps", "-u", "undef.txt", "-flist.lst"},
         {{"list.lst", "Foo/A/\n"}, {"Foo.pfa", foo}},
         Process("Foo", "./Foo.pfa") + Totals(1),
         0,
         "",
         {{"undef.txt", std::nullopt}}},
        {"UndefinedListKeepsContentWhenNothingMissing",
         {"-o", "out.ps", "-uundef.txt", "-flist.lst"},
         {{"list.lst", "Foo/A/\n"}, {"Foo.pfa", foo}, {"undef.txt", "old\n"}},
         Process("Foo", "./Foo.pfa") + Totals(1),
         0,
         "",
         {{"undef.txt", "old\n"}}},
        {"UndefinedListOverSeveralLists",
         {"-uundef.txt", "-flist.lst", "-fother.lst", "-flist.lst"},
         {{"list.lst", "Foo/A/\n"}, {"other.lst", "Bar/A/\n"}},
         Missing("Foo") + Missing("Bar") + Missing("Foo") + Totals(0),
         0,
         "",
         {{"undef.txt", "Foo\nBar\nFoo\n"}}},
        {"UndefinedListLaterNameBeforeOpening",
         {"-ufirst.txt", "-usecond.txt", "-flist.lst"},
         {{"list.lst", "Foo/A/\n"}},
         Missing("Foo") + Totals(0),
         0,
         "",
         {{"first.txt", std::nullopt}, {"second.txt", "Foo\n"}}},
        {"UndefinedListLaterNameAfterOpening",
         {"-ufirst.txt", "-flist.lst", "-usecond.txt", "-fother.lst"},
         {{"list.lst", "Foo/A/\n"}, {"other.lst", "Bar/A/\n"}},
         Missing("Foo") + Missing("Bar") + Totals(0),
         0,
         "",
         {{"first.txt", "Foo\nBar\n"}, {"second.txt", std::nullopt}}},
        {"UndefinedListLaterNameAfterFoundOnly",
         {"-o", "out.ps", "-ufirst.txt", "-fgood.lst", "-usecond.txt", "-flist.lst"},
         {{"good.lst", "Foo/A/\n"}, {"list.lst", "Bar/A/\n"}, {"Foo.pfa", foo}},
         Process("Foo", "./Foo.pfa") + Missing("Bar") + Totals(1),
         0,
         "",
         {{"first.txt", std::nullopt}, {"second.txt", "Bar\n"}}},
        {"UndefinedListCannotCreateRetried",
         {"-unodir/undef.txt", "-flist.lst"},
         {{"list.lst", "Foo/A/\nBar/A/\n"}},
         Missing("Foo") + CantCreate("nodir/undef.txt") + Missing("Bar") + CantCreate("nodir/undef.txt") + Totals(0),
         0,
         ""},
        {"UndefinedListCreatedAtLaterTryUnderNewName",
         {"-unodir/undef.txt", "-flist.lst", "-uundef.txt", "-fother.lst"},
         {{"list.lst", "Foo/A/\n"}, {"other.lst", "Bar/A/\nBaz/A/\n"}},
         Missing("Foo") + CantCreate("nodir/undef.txt") + Missing("Bar") + Missing("Baz") + Totals(0),
         0,
         "",
         {{"undef.txt", "Bar\nBaz\n"}}},
        {"UndefinedListWrittenEvenWhenRunFails",
         {"-uundef.txt", "-flist.lst"},
         {{"list.lst", "Foo/A/\nbad\n"}},
         Missing("Foo") + Invalid("bad\n"),
         1,
         "",
         {{"undef.txt", "Foo\n"}}},
        {"UndefinedListOrderOfMessagesVerbose",
         {"-v", "-I.", "-unodir/u", "-flist.lst"},
         {{"list.lst", "Foo/A/\n"}},
         TryLines(Trials("./")) + Missing("Foo", ".") + CantCreate("nodir/u") + VerboseTotals(0),
         0,
         ""},

        // List lines.
        {"InvalidNoSlash", {"-flist.lst"}, {{"list.lst", "NoSlash\n"}}, Invalid("NoSlash\n"), 1, ""},
        {"InvalidLeadingSlash", {"-flist.lst"}, {{"list.lst", "/A/B/\n"}}, Invalid("/A/B/\n"), 1, ""},
        {"InvalidEmptyLine", {"-flist.lst"}, {{"list.lst", "\n"}}, Invalid("\n"), 1, ""},
        {"InvalidBlankLine", {"-flist.lst"}, {{"list.lst", " \t \n"}}, Invalid(" \t \n"), 1, ""},
        {"InvalidCommentLine",
         {"-flist.lst"},
         {{"list.lst", "% fonts of the document\n"}},
         Invalid("% fonts of the document\n"),
         1,
         ""},
        {"InvalidLastLineWithoutLineEnd",
         {"-flist.lst"},
         {{"list.lst", "Bar/A/\nbad"}},
         Missing("Bar") + Invalid("bad"),
         1,
         ""},
        {"InvalidCrLfLine", {"-flist.lst"}, {{"list.lst", "bad\r\n"}}, Invalid("bad\n"), 1, ""},
        {"InvalidLongLineWhole", {"-flist.lst"}, {{"list.lst", longBad}}, Invalid(longBad), 1, ""},
        {"InvalidStopsListAndWalk",
         {"-o", "out.ps", "-flist.lst", "-cextra.txt"},
         {{"list.lst", "Foo/A/\nbad\nFoo/B/\n"}, {"Foo.pfa", foo}, {"extra.txt", "extra\n"}},
         Process("Foo", "./Foo.pfa") + Invalid("bad\n"),
         1,
         ""},
        {"NoListFile",
         {"-flist.lst", "-fmissing.lst"},
         {{"list.lst", "Foo/A/\n"}},
         Missing("Foo") + "No file 'missing.lst'\n",
         1,
         ""},
        {"LongFontNameWhole",
         {"-I", "-flist.lst"},
         {{"list.lst", longName + "/A/\n"}},
         Missing(longName, "") + Totals(0),
         0,
         ""},
        {"SlashAfter4095Bytes",
         {"-I", "-flist.lst"},
         {{"list.lst", farLine}},
         Missing(longNoSlash, "") + Totals(0),
         0,
         ""},
        {"LongMapLineWhole",
         {"-v", "-I.", "-mmap.txt", "-flist.lst"},
         {{"list.lst", "Bar/A/\n"}, {"map.txt", "/Foo (foo.pfa) ;" + std::string(5000, ' ') + "Bar bar.pfa\n"}},
         TryLines(Trials("./", "Bar")) + Missing("Bar", ".") + VerboseTotals(0),
         0,
         ""},
        {"LongNamesInMap",
         {"-mmap.txt", "-flist.lst"},
         {{"list.lst", longName + "/A/\n"},
          {"map.txt", "/" + longName + " (" + std::string(3000, '/') + "Foo.pfa) ;\n"},
          {"Foo.pfa", foo}},
         Process(longName, "./" + std::string(3000, '/') + "Foo.pfa") + Totals(1),
         0},
        {"LineOf4094Bytes",
         {"-flist.lst"},
         {{"list.lst", "Bar/" + std::string(4090, 'a') + "\n"}},
         Missing("Bar") + Totals(0),
         0,
         ""},
        {"LineOf4095Bytes",
         {"-flist.lst"},
         {{"list.lst", "Bar/" + std::string(4091, 'a') + "\n"}},
         Missing("Bar") + Totals(0),
         0,
         ""},
        {"LineOf4096Bytes",
         {"-flist.lst"},
         {{"list.lst", "Bar/" + std::string(4092, 'a') + "\n"}},
         Missing("Bar") + Totals(0),
         0,
         ""},
        {"LineOf8191Bytes",
         {"-flist.lst"},
         {{"list.lst", "Bar/" + std::string(8187, 'a') + "\nBaz/A/\n"}},
         Missing("Bar") + Missing("Baz") + Totals(0),
         0,
         ""},
        {"MapLineOf4095Bytes",
         {"-v", "-I.", "-mmap.txt", "-flist.lst"},
         {{"list.lst", "Bar/A/\n"}, {"map.txt", "Bar " + std::string(4091, 'b') + "\n%\n"}},
         Try("./" + std::string(4091, 'b')) + Missing(std::string(4091, 'b'), ".") + VerboseTotals(0),
         0,
         ""},
        {"CtrlZEndsList",
         {"-flist.lst"},
         {{"list.lst",
           "Bar/A/\n\x1A"
           "bad\n"}},
         Missing("Bar") + Totals(0),
         0,
         ""},
        {"CrLfList",
         {"-o", "out.ps", "-flist.lst"},
         {{"list.lst", "Foo/A/\r\nBar/B/\r\n"}, {"Foo.pfa", foo}},
         Process("Foo", "./Foo.pfa") + Missing("Bar") + Totals(1),
         0,
         ""},
        {"ListFromStdinAlone",
         {"-o", "out.ps", "-f"},
         fooFiles,
         Process("Foo", "./Foo.pfa") + Missing("Bar") + Totals(1),
         0,
         "",
         {},
         "Foo/A/\nBar/A/\n"},
        {"ListFromStdinDash",
         {"-o", "out.ps", "-F-"},
         fooFiles,
         Process("Foo", "./Foo.pfa") + Totals(1),
         0,
         "",
         {},
         "Foo/A/"},
        {"ListFromStdinSeparateDash",
         {"-o", "out.ps", "-f", "-"},
         fooFiles,
         Process("Foo", "./Foo.pfa") + Totals(1),
         0,
         "",
         {},
         "Foo/A/\n"},
        {"FontNameKeepsBlanks",
         {"-v", "-I.", "-flist.lst"},
         {{"list.lst", " Foo /A/\n"}},
         TryLines(Trials("./", " Foo ")) + Missing(" Foo ", ".") + VerboseTotals(0),
         0,
         ""},

        // Totals and refusals.
        {"EmptyListTotalsZero", {"-fempty.lst"}, {{"empty.lst", ""}}, Totals(0), 0, ""},
        {"FourListsThreeFonts",
         {"-o", "out.ps", "-ftwo.lst", "-fempty.lst", "-fmissing.lst", "-Fone.lst"},
         {{"two.lst", "Foo/A/\nFoo/B/\n"},
          {"empty.lst", ""},
          {"missing.lst", "Bar/A/\n"},
          {"one.lst", "Foo/A/\n"},
          {"Foo.pfa", foo}},
         Process("Foo", "./Foo.pfa") + Process("Foo", "./Foo.pfa") + Missing("Bar") + Process("Foo", "./Foo.pfa") +
             Totals(3),
         0,
         ""},
        {"BinaryBeforeListRefused",
         {"-b", "out.pfb", "-flist.lst"},
         {{"list.lst", "Foo/A/\n"}, {"Foo.pfa", foo}},
         Refusal,
         1,
         "",
         {{"out.pfb", ""}}},
        {"BinaryBeforeStdinListRefused", {"-bout.pfb", "-f"}, fooFiles, Refusal, 1, "", {{"out.pfb", ""}}, "Foo/A/\n"},
        {"ListThenBinaryRefusesFont",
         {"-fempty.lst", "-b", "out.pfb", "Foo.pfa"},
         {{"empty.lst", ""}, {"Foo.pfa", foo}},
         Refusal,
         1,
         "",
         {{"out.pfb", ""}}},
        {"ListThenBinaryRefusesList",
         {"-fempty.lst", "-b", "out.pfb", "-fempty.lst"},
         {{"empty.lst", ""}},
         Refusal,
         1,
         "",
         {{"out.pfb", ""}}},

        // Map files that cannot be read.
        {"MapAfterListOnlyForLaterLists",
         {"-v", "-I.", "-flist.lst", "-mmap.txt", "-flist.lst"},
         {{"list.lst", "Foo/A/\n"}, {"map.txt", "Foo bar.pfa\n"}},
         TryLines(Trials("./")) + Missing("Foo", ".") + Try("./bar.pfa") + Missing("bar.pfa", ".") + VerboseTotals(0),
         0,
         ""},
        {"ListFileIsFolder", {"-fsub"}, {{"sub/x", ""}}, "No file 'sub'\n", 1, ""},
        {"MapFileIsFolder",
         {"-msub", "-flist.lst"},
         {{"sub/x", ""}, {"list.lst", "Foo/A/\n"}},
         "? Glyphcut: Can't found file 'sub'\n",
         1,
         ""},
        {"UndefinedListIsFolder",
         {"-usub", "-flist.lst"},
         {{"sub/x", ""}, {"list.lst", "Foo/A/\n"}},
         Missing("Foo") + CantCreate("sub") + Totals(0),
         0,
         ""},
        {"MapMissing",
         {"-mnomap.txt", "-flist.lst"},
         {{"list.lst", "Foo/A/\n"}},
         "? Glyphcut: Can't found file 'nomap.txt'\n",
         1,
         ""},
        {"MapMissingAfterList",
         {"-flist.lst", "-m", "nomap.txt"},
         {{"list.lst", "Bar/A/\n"}},
         Missing("Bar") + "? Glyphcut: Can't found file 'nomap.txt'\n",
         1,
         ""},
        {"MapOnlyNoUsage",
         {"-mmap.txt", "-fempty.lst"},
         {{"map.txt", "% nothing\n"}, {"empty.lst", ""}},
         Totals(0),
         0,
         ""},

        // The font-name listing.
        {"ListingLines",
         {"-z", "Foo.pfa", "Foo.pfb", "sub/Bar.pfa"},
         {{"Foo.pfa", foo}, {"Foo.pfb", Pfb("Foo")}, {"sub/Bar.pfa", Pfa("Bar")}},
         "",
         0,
         "/Foo (Foo.pfa) ;\n/Foo (Foo.pfb) ;\n/Bar (sub/Bar.pfa) ;\n"},
        {"ListingBinaryEexecForm",
         {"-z", "Foo.t1"},
         {{"Foo.t1", fixture::ToText(fixture::WritePfaBinary(MakeParts("Foo", ""), "\r"))}},
         "",
         0,
         "/Foo (Foo.t1) ;\n"},
        {"ListingAfterOutputGoesToStdout",
         {"-o", "out.ps", "-z", "Foo.pfa"},
         fooFiles,
         "",
         0,
         "/Foo (Foo.pfa) ;\n",
         {{"out.ps", ""}}},
        {"ListingAfterListGoesToStdout",
         {"-o", "out.ps", "-fempty.lst", "-z", "Foo.pfa"},
         {{"Foo.pfa", foo}, {"empty.lst", ""}},
         "",
         0,
         "/Foo (Foo.pfa) ;\n",
         {{"out.ps", ""}}},
        {"ListingAppendsToAttachedFile",
         {"-zmap.txt", "Foo.pfa"},
         {{"Foo.pfa", foo}, {"map.txt", "% fonts\n"}},
         "",
         0,
         "",
         {{"map.txt", "% fonts\n/Foo (Foo.pfa) ;\n"}}},
        {"ListingOptionsAreFileNames",
         {"-z", "-v", "-nA", "-", "-zx", "Foo.pfa", "-f"},
         {{"Foo.pfa", foo}, {"-nA", Pfa("DashN")}},
         "? Can't found file -v\n? Can't found file -\n? Can't found file -zx\n"
         "? Can't found file -f\n",
         0,
         "/DashN (-nA) ;\n/Foo (Foo.pfa) ;\n",
         {},
         foo},
        {"ListingDashIsAFile", {"-z", "-"}, {{"-", Pfa("Dash")}}, "", 0, "/Dash (-) ;\n", {}, Pfa("Stdin")},
        {"ListingMissingGoesOn",
         {"-z", "nofile.pfa", "Foo.pfa"},
         fooFiles,
         "? Can't found file nofile.pfa\n",
         0,
         "/Foo (Foo.pfa) ;\n"},
        {"ListingNoFontNameNothing",
         {"-z", "none.ps", "Foo.pfa"},
         {{"none.ps", "%!PS\n/FontNam /X def\n"}, {"Foo.pfa", foo}},
         "",
         0,
         "/Foo (Foo.pfa) ;\n"},
        {"ListingEmptyNameWord",
         {"-z", "x.pfa"},
         {{"x.pfa", PfaEdited("Foo", "/FontName /Foo def\n", "/FontName   \n")}},
         "",
         0,
         " (x.pfa) ;\n"},
        {"ListingLongerWord",
         {"-z", "x.pfa"},
         {{"x.pfa", PfaEdited("Foo", "/FontName /Foo def\n", "/FontNameX /Other def\n/FontName /Foo def\n")}},
         "",
         0,
         "X (x.pfa) ;\n"},
        {"ListingNameWithoutSlash",
         {"-z", "x.pfa"},
         {{"x.pfa", PfaEdited("Foo", "/FontName /Foo def\n", "/FontName\t \tFoo def\n")}},
         "",
         0,
         "Foo (x.pfa) ;\n"},
        {"ListingNameGlued",
         {"-z", "x.pfa"},
         {{"x.pfa", PfaEdited("Foo", "/FontName /Foo def\n", "/FontName/Foo def\n")}},
         "",
         0,
         "/Foo (x.pfa) ;\n"},
        {"ListingIndentedLineNotTaken",
         {"-z", "x.pfa"},
         {{"x.pfa", PfaEdited("Foo", "/FontName /Foo def\n", " /FontName /Foo def\n")}},
         "",
         0,
         ""},
        {"ListingFirstLineTaken",
         {"-z", "x.pfa"},
         {{"x.pfa", PfaEdited("Foo", "/PaintType 0 def\n", "/PaintType 0 def\n/FontName /Second def\n")}},
         "",
         0,
         "/Foo (x.pfa) ;\n"},
        {"ListingHighByteIsBlank",
         {"-z", "x.pfa"},
         {{"x.pfa", PfaEdited("Foo", "/FontName /Foo def\n", "/FontName\xA0/Fo\xE9o def\n")}},
         "",
         0,
         "/Fo (x.pfa) ;\n"},
        {"ListingFolderIsNoFile",
         {"-z", "sub", "Foo.pfa"},
         {{"sub/x", ""}, {"Foo.pfa", foo}},
         "? Can't found file sub\n",
         0,
         "/Foo (Foo.pfa) ;\n"},
        {"ListingCrOnlyFont", {"-z", "x.pfa"}, {{"x.pfa", ReplaceAll(foo, "\n", "\r")}}, "", 0, "/Foo (x.pfa) ;\n"},
        {"ListingCrLfFont", {"-z", "x.pfa"}, {{"x.pfa", ReplaceAll(foo, "\n", "\r\n")}}, "", 0, "/Foo (x.pfa) ;\n"},
        {"ListingEndsRunNoTotals",
         {"-o", "out.ps", "-cFoo.pfa", "-z", "Foo.pfa"},
         fooFiles,
         "",
         0,
         "/Foo (Foo.pfa) ;\n",
         {{"out.ps", foo}}},
    };
}

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.Name; }

class Batch : public testing::TestWithParam<BatchCase> {};

TEST_P(Batch, Run) {
    const BatchCase& t = GetParam();
    ScratchDir dir;
    PutFiles(dir, t.Files);
    RunResult r = RunIn(dir, t.Args, t.Stdin);
    ASSERT_TRUE(r.Exited()) << r.Describe();
    EXPECT_EQ(Printable(r.Err), Printable(t.Err));
    EXPECT_EQ(r.Status, t.Status);
    if (t.Out) {
        EXPECT_EQ(Printable(r.Out), Printable(*t.Out));
    }
    for (const FileCheck& f : t.Checks) {
        if (!f.Content) {
            EXPECT_FALSE(testsupport::PathExists(dir.File(f.Name))) << f.Name << " should not exist";
        } else {
            EXPECT_EQ(Printable(Read(dir, f.Name)), Printable(*f.Content)) << "content of " << f.Name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Batch, testing::ValuesIn(BatchCases()),
                         [](const testing::TestParamInfo<BatchCase>& tp) { return tp.param.Name; });

// ==== listed fonts against the same font outside a list ================================

// A listed font is subset exactly as the same font given on the command line
// with the glyph list of its line, under the settings of the list table:
// -x and -e are lowered and raised by one around each listed font.
struct SettingCase {
    // Pairs options before a list with options for the same font given directly; both must produce
    // the same bytes. Clear and Shared then say what these bytes look like, so that two equally
    // wrong outputs do not pass.
    std::string Name;
    std::vector<std::string> ListOptions;     // before -f
    std::vector<std::string> DirectOptions;   // the same output for the font given directly
    bool Clear;                               // private part in clear text
    bool Shared;                              // encoding vector shared
};

// The rows follow from the shift around each listed font, with zero and nonzero as the two
// meanings. -x starts at 1 and becomes 0, so a list is in clear text by default; -x2 becomes 1 and
// -x0 becomes -1, and both give eexec. -e starts at 0 and becomes 1, so sharing is on; -e-1
// becomes 0 and turns it off, while -e-2 becomes -1 and shares.
std::vector<SettingCase> SettingCases() {
    return {
        {"NoOptions", {}, {"-x0", "-e1"}, true, true},
        {"Eexec2", {"-x2"}, {"-e1"}, false, true},
        {"Eexec1", {"-x1"}, {"-x0", "-e1"}, true, true},
        {"Eexec0", {"-x0"}, {"-e1"}, false, true},
        {"EexecMinus1", {"-x-1"}, {"-e1"}, false, true},
        {"SharingMinus1", {"-e-1"}, {"-x0"}, true, false},
        {"Sharing0", {"-e0"}, {"-x0", "-e1"}, true, true},
        {"Sharing1", {"-e1"}, {"-x0", "-e1"}, true, true},
        {"SharingMinus2", {"-e-2"}, {"-x0", "-e1"}, true, true},
        {"BothOff", {"-x2", "-e-1"}, {}, false, false},
        {"LastValueCounts", {"-x0", "-e5", "-X2", "-E-1"}, {}, false, false},
    };
}

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.Name; }

class ListedSettings : public testing::TestWithParam<SettingCase> {};

TEST_P(ListedSettings, SameAsDirect) {
    const SettingCase& t = GetParam();
    ScratchDir dir;
    // The font needs a vector of its own, as the StandardEncoding line would not be captured and
    // sharing could not be seen.
    PutFiles(dir, {{"Enc.pfa", Pfa("Enc", VectorAB)}, {"list.lst", "Enc/A/\n"}});

    std::vector<std::string> listArgs = t.ListOptions;
    listArgs.push_back("-flist.lst");
    std::string listed = Output(dir, listArgs, "listed.ps", Process("Enc", "./Enc.pfa") + Totals(1));

    std::vector<std::string> directArgs = t.DirectOptions;
    // The line feed after /A/ is needed for a fair comparison: a list line passes its line end on
    // as part of the glyph list.
    directArgs.insert(directArgs.end(), {"-n/A/\n", "Enc.pfa"});
    // A separate process with its own pool of vectors, so the first vector gets index 0 here as it
    // did in the list run and the bytes can match.
    std::string direct = Output(dir, directArgs, "direct.ps", Totals(1));

    EXPECT_EQ(Printable(listed), Printable(direct));
    // With sharing, the vector and its Bind line stand in front of the font. They are cut off so
    // that the next check sees the first line of the font itself.
    std::string font =
        StartsWith(listed, VectorAB + Bind(0)) ? listed.substr(VectorAB.size() + Bind(0).size()) : listed;
    EXPECT_EQ(StartsWith(font, "mark %%\n"), t.Clear) << Printable(listed, 300);
    EXPECT_EQ(listed.find("currentfile eexec\n") != std::string::npos, !t.Clear) << Printable(listed, 300);
    EXPECT_EQ(StartsWith(listed, VectorAB + Bind(0)), t.Shared) << Printable(listed, 300);
    // One copy in either case: in front of the font when shared, inside it when not.
    EXPECT_EQ(Count(listed, VectorAB), 1u);
    EXPECT_EQ(Count(listed, Refer(0)), t.Shared ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListedSettings, testing::ValuesIn(SettingCases()),
                         [](const testing::TestParamInfo<SettingCase>& tp) { return tp.param.Name; });

// The lowering and raising is undone after each listed font: a font given
// after the list gets the command-line values again.
TEST(ListedSettings, RestoredAfterList) {
    // The starting values lie at and on both sides of zero, because a value restored wrongly by
    // one changes the output only where zero is reached or left: -x0 left at -1 would give eexec
    // instead of clear text.
    const std::vector<std::vector<std::string>> settings = {{}, {"-x0"}, {"-x2", "-e1"}, {"-e-1"}, {"-x-1", "-e1"}};
    for (const auto& options : settings) {
        ScratchDir dir;
        // Two listed fonts, so that a shift left over from each would add up to two. Both use
        // StandardEncoding and put nothing into the pool; Enc.pfa then gets index 0 after the list
        // just as it does in the direct run.
        PutFiles(dir, {{"Enc.pfa", Pfa("Enc", VectorAB)}, {"Std.pfa", Pfa("Std")}, {"list.lst", "Std/A/\nStd/B/\n"}});
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-o", "listed.ps", "-flist.lst", "-o", "after.ps", "-n/A/", "Enc.pfa"});
        RunResult r = RunIn(dir, args);
        std::string shown;
        for (const auto& o : options) shown += " " + o;
        SCOPED_TRACE("options:" + shown);
        ASSERT_TRUE(r.Exited() && r.Status == 0) << r.Describe();

        std::vector<std::string> directArgs = options;
        directArgs.insert(directArgs.end(), {"-n/A/", "Enc.pfa"});
        EXPECT_EQ(Printable(Read(dir, "after.ps")), Printable(Output(dir, directArgs, "direct.ps", Totals(1))));
    }
}

// Fonts outside a list are eexec-encrypted and keep their vector by default;
// the same font in a list is in clear text.
TEST(ListedSettings, DefaultsOutsideAndInsideList) {
    ScratchDir dir;
    PutFiles(dir, {{"Enc.pfa", Pfa("Enc", VectorAB)}, {"list.lst", "Enc/A/\n"}});
    // Started without -x or -e, so this is the plain default: eexec form, ending in cleartomark,
    // with the vector left inside the font.
    std::string direct = Output(dir, {"-n/A/", "Enc.pfa"}, "direct.ps", Totals(1));
    EXPECT_TRUE(StartsWith(direct, "%!PS-AdobeFont-1.0: Enc")) << Printable(direct, 200);
    EXPECT_NE(direct.find("currentfile eexec\n"), std::string::npos);
    EXPECT_TRUE(EndsWith(direct, "cleartomark\n"));
    EXPECT_EQ(Count(direct, VectorAB), 1u);

    std::string listed = Output(dir, {"-flist.lst"}, "listed.ps", Process("Enc", "./Enc.pfa") + Totals(1));
    // The order in a list output: the shared vector, its Bind line, the mark line and only then
    // the font's own header comment.
    EXPECT_TRUE(StartsWith(listed, VectorAB + Bind(0) + "mark %%\n%!PS-AdobeFont-1.0: Enc")) << Printable(listed, 300);
    EXPECT_TRUE(EndsWith(listed, "end cleartomark%%\n")) << Printable(listed);
    EXPECT_EQ(listed.find("currentfile eexec"), std::string::npos);
}

// The glyph list of a line is everything from its first "/" on, line end
// included: it selects exactly what the same text selects after -n.
TEST(ListedGlyphList, TakenWithLineEnd) {
    // Neither x nor the generated names zz1000 to zz1859 are in the font, so B alone is selected,
    // at the very end of the list. With 860 times 7 bytes plus 5 the list is 6025 bytes long.
    std::string many;
    for (int i = 0; i < 860; ++i) many += "/zz" + std::to_string(1000 + i);   // 7 bytes each: 6020 bytes
    many += "/x/B/";
    // Keeps the premise true: the list must not fit into one read of 4095 bytes, or the long rows
    // would test no more than the short ones.
    ASSERT_GT(many.size(), 4095u);
    struct Line {
        std::string Text;     // the list file
        std::string Glyphs;   // the same selection after -n
        bool A, B;
        std::string Missing = "";   // the listed names the font lacks, once each
    };
    // Every name of many but B.
    std::string missingOfMany = many.substr(0, many.size() - 2);
    // A name counts only between two slashes. "/B/A" selects B and not A, and "/A\n" selects
    // nothing, because the line end is part of the text and no slash closes the name. In the row
    // with two copies of many each absent name is expected once, though it is listed twice, and
    // the A behind both copies is still found.
    const Line lines[] = {
        {"Foo/A/\n", "/A/\n", true, false},
        {"Foo/\n", "/\n", false, false},
        {"Foo/", "/", false, false},
        {"Foo/B/A", "/B/A", false, true},
        {"Foo/A\n", "/A\n", false, false},
        {"Foo/A/B/\r\n", "/A/B/\n", true, true},
        {"Foo/A/\rBar/B/\r", "/A/\rBar/B/\r", true, true, "/\rBar/"},   // a lone CR ends no line
        {"Foo/A/x/B/\n", "/A/x/B/\n", true, true, "/x/"},
        {"Foo/A/B/C/\n", "/A/B/C/\n", true, true, "/C/"},
        {"Foo/B//\n", "/B//\n", false, true},
        {"Foo" + many + "\n", many + "\n", false, true, missingOfMany},
        {"Foo" + many + many + "A/\n", many + many + "A/\n", true, true, missingOfMany},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE("list line: " + Printable(l.Text, 80));
        ScratchDir dir;
        PutFiles(dir, {{"Foo.pfa", Pfa("Foo")}, {"list.lst", l.Text}});
        // The two runs name the font differently, ./Foo.pfa as found through the path and Foo.pfa
        // as given, so the path is a parameter.
        auto notIn = [&](const std::string& path) {
            return l.Missing.empty() ? std::string() : "? Glyphcut: Not in font '" + path + "': " + l.Missing + "\n";
        };
        std::string listed =
            Output(dir, {"-flist.lst"}, "listed.ps", Process("Foo", "./Foo.pfa") + notIn("./Foo.pfa") + Totals(1));
        // -x0 is enough to match the list settings here: sharing makes no difference to a font
        // with the StandardEncoding line.
        std::string direct =
            Output(dir, {"-x0", "-n" + l.Glyphs, "Foo.pfa"}, "direct.ps", notIn("Foo.pfa") + Totals(1));
        EXPECT_EQ(Printable(listed), Printable(direct));
        // In the clear-text output a glyph's entry has its name alone on a line and the next line
        // starts with <, so the pattern asks for the entry itself and not just for the name.
        EXPECT_EQ(listed.find("\n/A\n<") != std::string::npos, l.A);
        EXPECT_EQ(listed.find("\n/B\n<") != std::string::npos, l.B);
        EXPECT_NE(listed.find("\n/.notdef\n<"), std::string::npos);
        // The bools add as 0 or 1; .notdef is kept in every row, so an empty selection still gives
        // a dictionary of 1.
        int glyphs = 1 + l.A + l.B;
        EXPECT_NE(listed.find("/CharStrings " + std::to_string(glyphs) + " dict"), std::string::npos)
            << "a listed font is subset, never re-encoded whole: " << Printable(listed, 3000);
    }
}

// Listed fonts may be PFB, PFA or the binary-eexec form, found through the
// map under any name; each goes into the current output in list order.
TEST(ListedFonts, SeveralFormsIntoOneOutput) {
    // Three list names reach three file forms. Two.pfa is found by its suffix; One and Three go
    // through the map, and three.t1 needs it, as .t1 is not among the suffixes tried.
    ScratchDir dir;
    PutFiles(dir, {{"one.pfb", Pfb("One")},
                   {"Two.pfa", Pfa("Two")},
                   {"three.t1", fixture::ToText(fixture::WritePfaBinary(MakeParts("Three", ""), "\r"))},
                   {"map.txt", "/One (one.pfb) ;\n/Three three.t1\n"},
                   {"list.lst", "One/A/\nTwo/B/\nThree/A/B/\n"},
                   {"pre.txt", "%!PS-Adobe-3.0\n"}});
    std::string out =
        Output(dir, {"-cpre.txt", "-mmap.txt", "-flist.lst"}, "out.ps",
               Process("One", "./one.pfb") + Process("Two", "./Two.pfa") + Process("Three", "./three.t1") + Totals(4));
    // Each part comes from a run of its own with its own output file, so the order in which the
    // operands are evaluated does not matter. Joined in list order they must give the list output
    // without anything between them.
    std::string expected = "%!PS-Adobe-3.0\n" + Output(dir, {"-x0", "-n/A/\n", "one.pfb"}, "d1.ps") +
                           Output(dir, {"-x0", "-n/B/\n", "Two.pfa"}, "d2.ps") +
                           Output(dir, {"-x0", "-n/A/B/\n", "three.t1"}, "d3.ps");
    EXPECT_EQ(Printable(out), Printable(expected));
    EXPECT_EQ(Count(out, "mark %%\n"), 3u);
}

// ==== encoding sharing ==================================================================

// The outputs of fonts listed one by one with sharing off (-e-1): each keeps
// its own vector, in clear text, as read.
std::string Unshared(const ScratchDir& dir, const std::string& line, const std::string& vector) {
    // single.lst and single.ps are replaced on every call, so one directory serves many baselines;
    // the caller gets the text, not the file.
    PutFiles(dir, {{"single.lst", line}});
    // Inside a list -e-1 is raised to 0, the value that switches sharing off.
    std::string out = Output(dir, {"-e-1", "-fsingle.lst"}, "single.ps");
    // Tests replace the vector in this text with a Refer line, so it must occur exactly once for
    // the expected output to be right.
    EXPECT_EQ(Count(out, vector), 1u) << "the unshared font should keep its vector: " << Printable(out, 2000);
    return out;
}

TEST(EncodingSharing, TwoFontsOneVector) {
    ScratchDir dir;
    PutFiles(dir, {{"One.pfa", Pfa("One", VectorAB)},
                   {"Two.pfb", Pfb("Two", VectorAB)},
                   {"list.lst", "One/A/\nTwo/B/\n"},
                   {"pre.txt", "% prologue\n"}});
    std::string one = Unshared(dir, "One/A/\n", VectorAB);
    std::string two = Unshared(dir, "Two/B/\n", VectorAB);
    std::string out = Output(dir, {"-cpre.txt", "-flist.lst"}, "out.ps",
                             Process("One", "./One.pfa") + Process("Two", "./Two.pfb") + Totals(1 + 2));
    // The vector is written once, behind the prologue and right before the first font. Apart from
    // that each font is its unshared form with the vector's lines replaced by the referring line.
    std::string expected =
        "% prologue\n" + VectorAB + Bind(0) + ReplaceAll(one, VectorAB, Refer(0)) + ReplaceAll(two, VectorAB, Refer(0));
    EXPECT_EQ(Printable(out), Printable(expected));
}

// Vectors that differ by one blank, or by one more line, are different.
TEST(EncodingSharing, DifferentVectorsGetNewIndexes) {
    // One more blank in one line is enough for a new index: vectors are told apart by their text,
    // not by what they mean.
    const std::string other = ReplaceAll(VectorAB, "dup 66 /B put", "dup 66 /B  put");
    const std::string longer = ReplaceAll(VectorAB, "readonly def", "dup 67 /C put\nreadonly def");
    ScratchDir dir;
    // The list comes back to vectors already met: One and Three share index 0, Two is listed twice
    // with index 1, and Four gets 2. An index thus belongs to a vector, not to a font.
    PutFiles(dir, {{"One.pfa", Pfa("One", VectorAB)},
                   {"Two.pfa", Pfa("Two", other)},
                   {"Three.pfa", Pfa("Three", VectorAB)},
                   {"Four.pfa", Pfa("Four", longer)},
                   {"list.lst", "One/A/\nTwo/A/\nThree/A/\nTwo/B/\nFour/A/\n"}});
    std::string one = Unshared(dir, "One/A/\n", VectorAB);
    std::string two = Unshared(dir, "Two/A/\n", other);
    std::string three = Unshared(dir, "Three/A/\n", VectorAB);
    std::string twoB = Unshared(dir, "Two/B/\n", other);
    std::string four = Unshared(dir, "Four/A/\n", longer);
    std::string out = Output(dir, {"-flist.lst"}, "out.ps");
    std::string expected = VectorAB + Bind(0) + ReplaceAll(one, VectorAB, Refer(0)) + other + Bind(1) +
                           ReplaceAll(two, other, Refer(1)) + ReplaceAll(three, VectorAB, Refer(0)) +
                           ReplaceAll(twoB, other, Refer(1)) + longer + Bind(2) + ReplaceAll(four, longer, Refer(2));
    EXPECT_EQ(Printable(out), Printable(expected));
}

// Lines that are not a vector to capture, and vectors that end later than
// their first "def": the output is the unshared one, or the whole vector up to
// the first line holding " def" is shared.
TEST(EncodingSharing, WhatIsCaptured) {
    struct VectorCase {
        std::string Name;
        std::string Encoding;
        std::string Captured;   // empty: nothing captured
    };
    // The third line is def with nothing before it. Without a blank in front it does not close the
    // vector, so the text runs on to readonly def.
    const std::string defFirst = "/Encoding 256 array\ndup 65 /A put\ndef\ndup 66 /B put\nreadonly def\n";
    // Here a tab stands before def in the second line, which does not close the vector either; the
    // blank before def in the third does.
    const std::string glued = "/Encoding 256 array\ndup 65 /A put readonly\tdef\ndup 66 /B put def\n";
    // The header is judged differently from the lines after it. It must start the line with
    // /Encoding and a blank, and def anywhere in it prevents the capture: the words undefined and
    // .notdef in its comment are enough. Further down only a blank followed by def ends the
    // vector, so the .notdef in VectorAB does not.
    const VectorCase cases[] = {
        {"Standard", StandardLine, ""},
        {"HeaderWithDef", "/Encoding 256 array % undefined codes stay .notdef\ndup 65 /A put\nreadonly def\n", ""},
        {"IndentedHeader", " /Encoding 256 array\ndup 65 /A put\nreadonly def\n", ""},
        {"HeaderWithoutBlank", "/Encoding\t256 array\ndup 65 /A put\nreadonly def\n", ""},
        {"DefAtLineStart", defFirst, defFirst},
        {"DefAfterTab", glued, glued},
        {"NotdefIsNoDef", VectorAB, VectorAB},
        {"HeaderAlone", "/Encoding 256 array readonly def\n", ""},
        {"TwoBlanksInHeader", "/Encoding  256 array\n dup 65 /A put def\n",
         "/Encoding  256 array\n dup 65 /A put def\n"},
    };
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        PutFiles(dir, {{"Enc.pfa", Pfa("Enc", c.Encoding)}, {"list.lst", "Enc/A/\n"}});
        std::string plain = Output(dir, {"-e-1", "-flist.lst"}, "plain.ps");
        ASSERT_EQ(Count(plain, c.Encoding), 1u) << Printable(plain, 1500);
        std::string out = Output(dir, {"-flist.lst"}, "out.ps");
        // Where nothing is captured the sharing run must equal the plain one byte for byte;
        // otherwise the whole captured text moves to the front.
        std::string expected =
            c.Captured.empty() ? plain : c.Captured + Bind(0) + ReplaceAll(plain, c.Captured, Refer(0));
        EXPECT_EQ(Printable(out), Printable(expected));
    }
}

TEST(EncodingSharing, VerboseEndOfVector) {
    // The closing line holds " def" twice and begins with two blanks, which the message must
    // repeat.
    const std::string vector = "/Encoding 256 array\ndup 65 /A put\n  dup 66 /B put readonly def % def end\n";
    ScratchDir dir;
    PutFiles(dir, {{"One.pfa", Pfa("One", vector)}, {"Two.pfa", Pfa("Two", vector)}, {"list.lst", "One/A/\nTwo/A/\n"}});
    RunResult r = RunIn(dir, {"-v", "-o", "out.ps", "-I.", "-flist.lst"});
    ASSERT_TRUE(r.Exited() && r.Status == 0) << r.Describe();
    // The message quotes the closing line and then the rest of it from its first " def" on, blank
    // included: " def % def end" and not the later " def end".
    const std::string message =
        "End of encoding vector at:   dup 66 /B put readonly def % def end\n by  def % def end\n";
    // Expected for both fonts: the end of a vector is reported even when the pool already has it.
    EXPECT_EQ(Count(r.Err, message), 2u) << Printable(r.Err);
    // Reported while the font loads: after its "Process font" line, before
    // its "Loaded" line.
    size_t process = r.Err.find(Process("Two", "./Two.pfa"));
    // This search and the next start at the Process line of the second font, so the lines of the
    // first cannot satisfy them.
    size_t end = r.Err.find(message, process);
    size_t loaded = r.Err.find("Loaded ", process);
    EXPECT_TRUE(process != std::string::npos && end != std::string::npos && loaded != std::string::npos &&
                process < end && end < loaded)
        << Printable(r.Err);
}

// A vector may hold 512 lines, its header and closing line included.
TEST(EncodingSharing, TooLongVector) {
    // Makes a vector of exactly the given number of lines: header, two fewer entries than that and
    // the closing line. For 512 that is 510 entries; i % 256 keeps the character codes in range,
    // and the running glyph name keeps the lines different.
    auto vectorOf = [](int lines) {
        std::string v = "/Encoding 256 array\n";
        for (int i = 0; i < lines - 2; ++i)
            v += "dup " + std::to_string(i % 256) + " /g" + std::to_string(i) + " put\n";
        return v + "readonly def\n";
    };
    {
        ScratchDir dir;
        const std::string v = vectorOf(512);
        PutFiles(dir, {{"Long.pfa", Pfa("Long", v)}, {"list.lst", "Long/A/\n"}});
        std::string out = Output(dir, {"-flist.lst"}, "out.ps", Process("Long", "./Long.pfa") + Totals(1));
        EXPECT_TRUE(StartsWith(out, v + Bind(0) + "mark %%\n")) << Printable(out, 300);
        EXPECT_EQ(Count(out, Refer(0)), 1u);
    }
    for (int lines : {513, 600}) {
        ScratchDir dir;
        PutFiles(dir, {{"Long.pfa", Pfa("Long", vectorOf(lines))}, {"list.lst", "Long/A/\n"}});
        RunResult r = RunIn(dir, {"-o", "out.ps", "-flist.lst"});
        ASSERT_TRUE(r.Exited()) << r.Describe();
        // The errors end with this message: no totals line follows, since the run stops with
        // status 1.
        EXPECT_EQ(Printable(r.Err), Printable(Process("Long", "./Long.pfa") + "? Glyphcut: Too long encoding\n"))
            << lines << " lines";
        EXPECT_EQ(r.Status, 1);
        // Without sharing the same vector is ordinary text.
        std::string plain = Output(dir, {"-e-1", "-flist.lst"}, "plain.ps", Process("Long", "./Long.pfa") + Totals(1));
        // The limit belongs to the capture, not to the reading of fonts: unshared, a vector of 513
        // or 600 lines passes through unchanged.
        EXPECT_EQ(Count(plain, vectorOf(lines)), 1u);
    }
}

// 64 distinct vectors are remembered; every further one is written again,
// under index 64, each time it is met.
TEST(EncodingSharing, SixtyFiveDistinctVectors) {
    // The character code is the only difference, so 66 values of i give 66 distinct vectors.
    auto vectorFor = [](int i) { return "/Encoding 256 array\ndup " + std::to_string(i) + " /A put\nreadonly def\n"; };
    ScratchDir dir;
    std::string list, err;
    std::vector<int> order;
    for (int i = 0; i < 66; ++i) order.push_back(i);
    // After the fonts 0 to 65 four are met again: 64 and 65 have no place in the pool, 0 and 63
    // have its first and last. That makes 70 fonts in the list.
    order.insert(order.end(), {64, 0, 65, 63});
    for (int i = 0; i < 66; ++i)
        PutFiles(dir, {{"F" + std::to_string(i) + ".pfa", Pfa("F" + std::to_string(i), vectorFor(i))}});
    std::string expected;
    for (int i : order) {
        std::string name = "F" + std::to_string(i);
        list += name + "/A/\n";
        err += Process(name, "./" + name + ".pfa");
        // The message is expected each time a vector finds no room, so also at the second meeting
        // of 64 and 65: four times in all.
        if (i >= 64) err += "Too many different encodings...\n";
    }
    PutFiles(dir, {{"list.lst", list}});
    std::string out = Output(dir, {"-flist.lst"}, "out.ps", err + Totals(70));

    // Rebuild the expected output from the unshared output of each font.
    std::vector<bool> written(66, false);
    for (int i : order) {
        std::string name = "F" + std::to_string(i);
        std::string plain = Unshared(dir, name + "/A/\n", vectorFor(i));
        // Vectors 64 and 65 both use index 64. Each is bound to that name anew right before the
        // font that refers to it, so the font gets its own vector.
        int index = i < 64 ? i : 64;
        // A pooled vector is written at its first font only, an unpooled one at each of its fonts.
        if (i >= 64 || !written[i]) expected += vectorFor(i) + Bind(index);
        written[i] = true;
        expected += ReplaceAll(plain, vectorFor(i), Refer(index));
    }
    EXPECT_EQ(Printable(out), Printable(expected));
    // Fonts 64 and 65 each occur twice in the list, which makes four.
    EXPECT_EQ(Count(out, Bind(64)), 4u);
    EXPECT_EQ(Count(out, Bind(0)), 1u);
    EXPECT_EQ(Count(out, Bind(65)), 0u);
}

// The cache lives for the whole run: a vector met again in a later output is
// not written there again.
TEST(EncodingSharing, CacheAcrossOutputs) {
    ScratchDir dir;
    PutFiles(dir, {{"One.pfa", Pfa("One", VectorAB)}, {"list.lst", "One/A/\n"}});
    std::string plain = Unshared(dir, "One/A/\n", VectorAB);
    // One process writes three outputs, because the pool lasts as long as the process. -e1 and -x0
    // give the last font, named directly, the settings that a list would have given it.
    RunResult r = RunIn(dir, {"-o", "a.ps", "-flist.lst", "-o", "b.ps", "-flist.lst", "-e1", "-o", "c.ps", "-x0",
                              "-n/A/\n", "One.pfa"});
    ASSERT_TRUE(r.Exited() && r.Status == 0) << r.Describe();
    std::string shared = ReplaceAll(plain, VectorAB, Refer(0));
    EXPECT_EQ(Printable(Read(dir, "a.ps")), Printable(VectorAB + Bind(0) + shared));
    EXPECT_EQ(Printable(Read(dir, "b.ps")), Printable(shared));
    EXPECT_EQ(Printable(Read(dir, "c.ps")), Printable(shared));
}

// A font given on the command line with -e shares too, in eexec form: the
// referring line stands where the vector stood in the clear part.
TEST(EncodingSharing, FontArgumentWithSharing) {
    ScratchDir dir;
    PutFiles(dir, {{"One.pfa", Pfa("One", VectorAB)}});
    std::string plain = Output(dir, {"-n/A/", "One.pfa"}, "plain.ps", Totals(1));
    ASSERT_EQ(Count(plain, VectorAB), 1u);
    // The same file is read twice with different glyph lists; the second -n replaces the first,
    // and the vector is recognised at the second reading.
    std::string out = Output(dir, {"-e1", "-n/A/", "One.pfa", "-n/B/", "One.pfa"}, "out.ps", Totals(2));
    std::string plainB = Output(dir, {"-n/B/", "One.pfa"}, "plainB.ps", Totals(1));
    // Sharing changes nothing but the vector's lines, so replacing them in the two unshared runs
    // gives the full expected text, eexec part included.
    EXPECT_EQ(Printable(out), Printable(VectorAB + Bind(0) + ReplaceAll(plain, VectorAB, Refer(0)) +
                                        ReplaceAll(plainB, VectorAB, Refer(0))));
}

// A font that reaches "mark currentfile closefile" inside a vector: the header
// stays as read; the captured lines are neither pooled nor written.
TEST(EncodingSharing, FontEndsInsideVector) {
    fixture::Parts parts = MakeParts("Open", "");
    std::string priv = fixture::ToText(parts.privatePlain);
    const std::string close = "mark currentfile closefile\n";
    size_t at = priv.find(close);
    // Without this check insert would throw for a fixture that no longer has the text.
    ASSERT_NE(at, std::string::npos);
    // The vector goes into the private part, directly before the text that ends the font, and has
    // a header and one entry but no line with def. The capture is therefore still open when the
    // font ends.
    priv.insert(at, "/Encoding 256 array\ndup 65 /A put\n");
    parts.privatePlain = fixture::ToBytes(priv);
    ScratchDir dir;
    PutFiles(dir, {{"Open.pfa", fixture::ToText(fixture::WritePfa(parts))}, {"list.lst", "Open/A/\n"}});

    std::string plain = Output(dir, {"-e-1", "-flist.lst"}, "plain.ps", Process("Open", "./Open.pfa") + Totals(1));
    const std::string tail = "/Encoding 256 array\ndup 65 /A put\nend cleartomark%%\n";
    ASSERT_TRUE(EndsWith(plain, tail)) << Printable(plain);
    std::string out = Output(dir, {"-flist.lst"}, "out.ps", Process("Open", "./Open.pfa") + Totals(1));
    // Of the three lines in tail only the header is expected with sharing on; everything in front
    // of it is the same as in the unshared output.
    EXPECT_EQ(Printable(out), Printable(plain.substr(0, plain.size() - tail.size()) + "/Encoding 256 array\n"));
}

// PFB output holds one font and begins with its own header: no capture, the
// vector stays in the font.
TEST(EncodingSharing, NoCaptureIntoPfb) {
    ScratchDir dir;
    PutFiles(dir, {{"One.pfa", Pfa("One", VectorAB)}});
    // Three nonzero values, which count as sharing switched on; for a font given directly, -e-1 is
    // not raised to 0.
    for (const char* sharing : {"-e1", "-e-1", "-e2"}) {
        SCOPED_TRACE(sharing);
        RunResult r = RunIn(dir, {sharing, "-bshared.pfb", "-n/A/", "One.pfa"});
        ASSERT_TRUE(r.Exited() && r.Status == 0) << r.Describe();
        EXPECT_EQ(r.Out, "");
        // The same font without -e is the measure: the two PFB files must be equal byte for byte.
        RunResult plain = RunIn(dir, {"-bplain.pfb", "-n/A/", "One.pfa"});
        ASSERT_TRUE(plain.Exited() && plain.Status == 0) << plain.Describe();
        std::string shared = Read(dir, "shared.pfb");
        EXPECT_EQ(Printable(shared), Printable(Read(dir, "plain.pfb")));
        // A PFB file starts with the byte 0x80 and the segment type 1 for text. Anything written
        // in front of it, such as a shared vector, would spoil the file.
        EXPECT_TRUE(StartsWith(shared, "\x80\x01")) << Printable(shared, 100);
        EXPECT_EQ(Count(shared, VectorAB), 1u);
        EXPECT_EQ(Count(shared, "GlyphcutEncoding"), 0u);
    }
}

// ==== a large map and a long list ========================================================

// A map of 100,000 entries and a list of 10,000 lines: every line's lookup
// must find the newest entry of its name among all of them. The -u file
// shows the file name each missing line was looked up as.
TEST(LargeMap, EveryLineFindsTheNewestEntryOfItsName) {
    const int entries = 100000;
    const int lines = 10000;
    // Six digits with leading zeros: 4242 gives F004242. The names have equal length and differ in
    // digits only, and their seven characters fit the buffer.
    auto name = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "F%06d", i);
        return std::string(text);
    };
    // The three line forms in turn, with comments, blank lines and names
    // that differ from a listed one only in case or length among them.
    std::string map;
    for (int i = 0; i < entries; ++i) {
        std::string n = name(i);
        // The line form goes by the remainder of i by 3: parenthesised, plain with a slash, and
        // without a slash but with a tab and words behind the file name.
        switch (i % 3) {
            case 0:
                map += "/" + n + " (" + n + ".pfa) ;\n";
                break;
            case 1:
                map += "/" + n + " " + n + ".pfa\n";
                break;
            default:
                map += "  " + n + "\t" + n + ".pfa trailing words\n";
                break;
        }
        if (i % 1000 == 0) map += "% a comment\n\n   \n";
        // For i = 10 this adds f000010 and F0000100. Neither may be taken for F000010, so
        // lower.pfa and longer.pfa must not turn up in the results.
        if (i % 10 == 0) map += "f" + n.substr(1) + " lower.pfa\n" + n + "0 longer.pfa\n";
    }
    // A later line for every seventh name hides the first; the second map
    // file hides both for every eleventh.
    for (int i = 0; i < entries; i += 7) map += name(i) + " " + name(i) + "-later.pfa\n";
    std::string second;
    for (int i = 0; i < entries; i += 11) second += "/" + name(i) + " (" + name(i) + "-second.pfa)\n";
    // The real font's entry comes last, so that it hides the rest of its name.
    const int real = 4242;
    // 4242 is 7 times 606, so by now the name has two earlier entries, its own line and a -later
    // one. Only the last of the three leads to a file that exists.
    second += name(real) + " real.pfa\n";

    std::string list;
    std::string undefined;
    int missing = 0;
    int found = 0;
    for (int k = 0; k < lines; ++k) {
        // 7919 and 100050 have no common factor, so the 10000 values of i are all different. The
        // largest product, 9999 * 7919, is about 79 million and fits an int. Values from 100000 up
        // have no map entry and are looked up under their own name.
        int i = (k * 7919) % (entries + 50);   // spread over the map, a few past its end
        std::string n = name(i);
        // The line in the middle of the list is set to the real font, so it is met at least once
        // however the numbers fall.
        if (k == lines / 2) {
            i = real;
            n = name(i);
        }
        list += n + "/A/\n";
        if (i == real) {
            ++found;
            continue;
        }
        // The order of the tests is the order of precedence: second file, later line, first line.
        // k = 7 gives 55433, a multiple of 7 but not of 11, so F055433-later.pfa is expected; k =
        // 11 gives 87109, a multiple of 11, and the second file wins.
        std::string file = i >= entries  ? n
                           : i % 11 == 0 ? n + "-second.pfa"
                           : i % 7 == 0  ? n + "-later.pfa"
                                         : n + ".pfa";
        undefined += file + "\n";
        ++missing;
    }
    ScratchDir dir;
    PutFiles(dir, {{"map.txt", map}, {"second.txt", second}, {"list.lst", list}, {"real.pfa", Pfa("Real")}});
    // The order of the two -m options matters, as entries of the later file win. -I. keeps the
    // search to one folder, and without -v the errors hold no trial lines.
    RunResult r = RunIn(dir, {"-mmap.txt", "-msecond.txt", "-I.", "-uundef.txt", "-o", "out.ps", "-flist.lst"});
    ASSERT_TRUE(r.Exited()) << r.Describe();
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(Count(r.Err, "Can't found font '"), static_cast<size_t>(missing));
    EXPECT_EQ(Count(r.Err, Process(name(real), "./real.pfa")), static_cast<size_t>(found));
    EXPECT_TRUE(EndsWith(r.Err, Totals(found))) << Printable(r.Err.substr(r.Err.size() - 200));
    // Compared as a bool, so a failure does not print two texts of thousands of lines.
    EXPECT_TRUE(Read(dir, "undef.txt") == undefined) << "the -u file differs from the expected file names";
    EXPECT_EQ(Count(Read(dir, "out.ps"), "/FontName /Real def\n"), static_cast<size_t>(found));
}

// ==== the font-name listing ===============================================================

TEST(Listing, AppendsTwiceAndReadsBack) {
    ScratchDir dir;
    PutFiles(dir, {{"fonts/one.pfb", Pfb("One")}, {"fonts/Two.pfa", Pfa("Two")}, {"list.lst", "One/A/\nTwo/B/\n"}});
    for (int run = 0; run < 2; ++run) {
        RunResult r = RunIn(dir, {"-zfonts.map", "fonts/one.pfb", "fonts/Two.pfa"});
        ASSERT_TRUE(r.Exited()) << r.Describe();
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(r.Out, "");
    }
    const std::string lines = "/One (fonts/one.pfb) ;\n/Two (fonts/Two.pfa) ;\n";
    // The same two lines twice: -z does not look for earlier entries. For the lookup below this
    // makes no difference, as both entries of a name give the same file.
    EXPECT_EQ(Printable(Read(dir, "fonts.map")), Printable(lines + lines));

    // The map finds every font again through an empty search-path entry.
    RunResult r = RunIn(dir, {"-v", "-mfonts.map", "-I;", "-o", "out.ps", "-flist.lst"});
    ASSERT_TRUE(r.Exited() && r.Status == 0) << r.Describe();
    // Try directly followed by Process means that the first trial opened. The empty entry in -I;
    // puts nothing in front of the map's path, so it stays relative to the working directory, as
    // it was when -z wrote it.
    EXPECT_NE(r.Err.find(Try("fonts/one.pfb") + Process("One", "fonts/one.pfb")), std::string::npos)
        << Printable(r.Err);
    EXPECT_NE(r.Err.find(Try("fonts/Two.pfa") + Process("Two", "fonts/Two.pfa")), std::string::npos)
        << Printable(r.Err);
    // Two trials for two fonts: mapped names are tried without suffixes and both open at once.
    EXPECT_EQ(Count(r.Err, "Try open"), 2u);
    EXPECT_TRUE(EndsWith(r.Err, VerboseTotals(2)));
}

}   // namespace
