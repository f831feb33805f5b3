/*
 * Takes one font from its input to its output in one of three ways: cut down to chosen glyphs,
 * re-encoded whole, or listed glyph by glyph. Each way first sets up two guards, one copying
 * messages into the font's record and one counting the status from zero, and both settle the run's
 * shared state on return. Subsetting and listing load the font and read its facts from it; the
 * whole-font way gets the clear text back from the re-encoder instead. A null record means that no
 * report is kept, and the font is processed all the same.
 */
#include "subset/PdfSubset.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "input/LineReader.h"
#include "io/Diagnostics.h"
#include "memory/Memory.h"
#include "output/SubsetTag.h"
#include "subset/AdobeGlyphList.h"
#include "subset/FontIdentity.h"
#include "subset/FontLoader.h"
#include "subset/FontReport.h"
#include "subset/Selection.h"
#include "subset/SubrRenumbering.h"
#include "subset/SubsetWriter.h"
#include "subset/Run.h"
#include "subset/WholeFont.h"

namespace {

// Progress lines of -v, which are no warnings.
bool IsProgressLine(std::string_view text) {
    // substr stops at the end of the text, so a message shorter than the prefix just compares
    // unequal.
    for (const char* prefix : {"Declared ", "Loaded ", "End of encoding vector at: "}) {
        if (text.substr(0, std::strlen(prefix)) == prefix) return true;
    }
    // Matches a count followed by exactly this text, such as "12 empty array positions\n"; without
    // a leading digit the line counts as a warning.
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    return digits > 0 && text.substr(digits) == " empty array positions\n";
}

// While a font is processed, every whole message line also goes into its
// record (without "? Glyphcut: " and the line end); the messages go where
// they went before.
class WarningTap {
  public:
    // With a null record the diagnostics are left untouched, and the destructor makes the same
    // test so that it does not install the empty saved sink.
    WarningTap(Diagnostics& diag, FontRecord* record) : Diag(diag), Record(record) {
        if (Record == nullptr) return;
        PreviousSink = Diag.Sink;
        PreviousContext = Diag.SinkContext;
        Diag.Sink = Take;
        Diag.SinkContext = this;
    }
    ~WarningTap() {
        if (Record == nullptr) return;
        Diag.Sink = PreviousSink;
        Diag.SinkContext = PreviousContext;
    }
    // The diagnostics hold this object's address while it lives, so a copy would restore the sink
    // a second time.
    WarningTap(const WarningTap&) = delete;
    WarningTap& operator=(const WarningTap&) = delete;

  private:
    // Passes the text on before any filtering, so what is left out of the record is still shown. A
    // piece without a line end is not recorded, nor joined to the next one.
    static void Take(const char* text, void* context) {
        auto* tap = static_cast<WarningTap*>(context);
        if (tap->PreviousSink != nullptr) {
            tap->PreviousSink(text, tap->PreviousContext);
        } else {
            std::fputs(text, stderr);
        }
        std::string_view t(text);
        if (t.empty() || t.back() != '\n' || IsProgressLine(t)) return;
        t.remove_suffix(1);
        constexpr std::string_view prefix = "? Glyphcut: ";
        if (t.substr(0, prefix.size()) == prefix) t.remove_prefix(prefix.size());
        tap->Record->Warnings.emplace_back(t);
    }

    Diagnostics& Diag;
    FontRecord* Record;
    MessageSink PreviousSink = nullptr;
    void* PreviousContext = nullptr;
};

// The font's own status: RunStatus counts from 0 while it is processed and
// takes the run's earlier status back at the end.
class FontStatus {
  public:
    // Earlier takes its copy before the body sets the shared status to 0. At the end the larger
    // value stays: an earlier 1 survives a font that ends with 0.
    explicit FontStatus(int& status) : Status(status), Earlier(status) { Status = 0; }
    ~FontStatus() {
        if (Earlier > Status) Status = Earlier;
    }
    FontStatus(const FontStatus&) = delete;
    FontStatus& operator=(const FontStatus&) = delete;

  private:
    int& Status;
    int Earlier;
};

// Joins the pool's lines by their stored lengths, so a zero byte inside a line does not cut the
// text short.
std::string PoolText(const Font& F) {
    std::string text;
    for (int i = 0; i < F.LineCount; ++i) text.append(F.LinePool[i], static_cast<size_t>(F.LinePoolLength[i]));
    return text;
}

const char* Bare(const char* name) { return name[0] == '/' ? name + 1 : name; }

// The font from FontInput, loaded with its clear part kept, and its facts.
std::unique_ptr<Font> LoadFontWithFacts(Run& run, bool shareEncoding, FontFacts& facts) {
    auto font = std::make_unique<Font>(run);
    // Both settings have to stand before LoadFont runs, and the facts can be read only after it,
    // when ClearText and the line pool are filled.
    font->KeepClearText = true;
    font->EncodingSharingAllowed = shareEncoding;
    LineReader reader(run.FontInput, run.Diag, run.FontInputName, run.RunStatus);
    font->LoadFont(reader);
    facts = ReadFontFacts(font->ClearText, PoolText(*font));
    return font;
}

// The names between slashes in a glyph list, in order, each once.
std::vector<std::string> ListedNames(std::string_view list) {
    std::vector<std::string> names;
    std::unordered_set<std::string_view> seen;
    size_t p = list.find('/');
    while (p != std::string_view::npos) {
        size_t next = list.find('/', p + 1);
        if (next == std::string_view::npos) break;
        std::string_view name = list.substr(p + 1, next - p - 1);
        // The slash that ends one name also starts the next, so "/A//B/" holds an empty name
        // between A and B, which is dropped here. The set's views point into the caller's list,
        // not into names, whose strings may move as it grows.
        if (!name.empty() && seen.insert(name).second) names.emplace_back(name);
        p = next;
    }
    return names;
}

void ReportMissingCharacters(Run& run, const GlyphChoice& choice) {
    if (!choice.MissingUnicodes.empty()) {
        std::string text;
        for (char32_t v : choice.MissingUnicodes) {
            if (!text.empty()) text += ' ';
            text += UnicodeLabel(v);
        }
        run.Diag.Message("? Glyphcut: Not in font '%s': %s\n", run.FontInputName.c_str(), text.c_str());
    }
    if (!choice.MissingCodes.empty()) {
        std::string text;
        // Each code brings its own leading space, as the format has none after "codes": 65 and 66
        // print as "codes 65 66".
        for (int c : choice.MissingCodes) {
            text += ' ';
            text += std::to_string(c);
        }
        run.Diag.Message("? Glyphcut: Not in font '%s': codes%s\n", run.FontInputName.c_str(), text.c_str());
    }
}

}   // namespace

// The order of the tests decides: listing comes before PDF, and PDF before the clear form. A whole
// font passes subset as false and so is not reported as "clear".
const char* ReportFormName(const Run& run, bool subset) {
    const PdfOptions& options = run.Opt.Pdf;
    if (options.ListGlyphs) return "list";
    if (options.Pdf) return "pdf";
    if (subset && run.Opt.EexecOutput == 0) return "clear";
    return run.Opt.BinaryOutput ? "pfb" : "pfa";
}

// Loads, selects, compacts, renames and writes, in that order. The steps change the same Font in
// place, so each figure for the record has to be taken at its own point between them.
void SubsetFontWith(Run& run, const char* glyphList, FontRecord* record) {
    const PdfOptions& options = run.Opt.Pdf;
    WarningTap tap(run.Diag, record);
    FontStatus status(run.RunStatus);
    if (record != nullptr) record->Form = ReportFormName(run, true);

    FontFacts facts;
    std::unique_ptr<Font> font = LoadFontWithFacts(run, !options.Pdf, facts);
    Font& F = *font;

    // The glyph list: -n, then the glyphs chosen by text.
    std::string list = glyphList != nullptr ? glyphList : "";
    std::vector<std::string> asked = ListedNames(list);
    GlyphChoice choice;
    if (options.Requested) {
        std::vector<std::string> names;
        // The table's names may start with a slash; it is removed so that they compare equal to
        // the plain names ChooseGlyphs looks for.
        for (int i = 0; i < F.GlyphCount; ++i) names.emplace_back(Bare(F.CharStringTable[i].Name));
        choice = ChooseGlyphs(options.Request, names, facts.Encoding);
        ReportMissingCharacters(run, choice);
        std::unordered_set<std::string> seen(asked.begin(), asked.end());
        for (const std::string& g : choice.Glyphs) {
            // Each chosen glyph gets its own pair of slashes, as names are recognised only between
            // two. A glyph also named by -n is then in the list twice, but in asked once.
            list += '/';
            list += g;
            list += '/';
            if (seen.insert(g).second) asked.push_back(g);
        }
    }

    // Has to come before CompactSubrs, which changes the counts; CompleteSubrsFigures adds the
    // remaining figures afterwards.
    std::vector<SubrsFigures> subrs = DeclaredSubrs(F);
    SelectGlyphs(run, F, list.c_str());
    SubsetOutcome outcome;
    if (run.Opt.RenumberSubrs) RenumberKeptSubrs(F, run.FontInputName, outcome);
    CompactSubrs(run, F);
    bool eexecForm = options.Pdf || run.Opt.EexecOutput != 0;
    CompleteSubrsFigures(F, eexecForm, subrs);

    std::vector<std::string> kept;
    // Gathered after the selection, so it also holds glyphs that were not asked for by name. The
    // derived tag below depends on this list.
    for (int i = 0; i < F.GlyphCount; ++i)
        if (F.CharStringTable[i].Used) kept.emplace_back(Bare(F.CharStringTable[i].Name));

    std::optional<std::string> subsetName;
    if (options.Tagged()) {
        // A missing name is reported but does not stop the run: the subset is written untagged,
        // and its unique identity is still dropped below.
        if (!facts.FontName) {
            run.Diag.Message("? Glyphcut: No /FontName in '%s'; the subset is not tagged\n", run.FontInputName.c_str());
        } else {
            std::string tag = options.Tag.empty() ? DeriveSubsetTag(*facts.FontName, kept) : options.Tag;
            subsetName = TaggedFontName(tag, *facts.FontName);
            RenameFont(F, *facts.FontName, *subsetName);
        }
    }
    if (options.DropsUniqueID()) DropUniqueIdentity(F);

    if (record != nullptr) {
        record->FontName = facts.FontName;
        record->SubsetName = subsetName;
        record->HasGlyphs = true;
        record->Asked = asked;
        record->Kept = kept;
        std::unordered_set<std::string> names;
        for (int i = 0; i < F.GlyphCount; ++i) {
            const CharStringEntry& g = F.CharStringTable[i];
            names.insert(Bare(g.Name));
            if (!g.Used) continue;
            record->Widths.push_back(ReadGlyphMetrics(g, F.LenIV));
            // The slashes on both sides make this a whole-name search: "/A/" is not found in
            // "/Aacute/". A kept glyph absent from the list, other than .notdef, is recorded as a
            // seac part.
            std::string pattern = std::string("/") + Bare(g.Name) + "/";
            if (std::strcmp(g.Name, "/.notdef") != 0 && list.find(pattern) == std::string::npos) {
                record->Seac.emplace_back(Bare(g.Name));
            }
        }
        // Only the -n names are checked here, since the glyphs chosen by text come from the font
        // itself and their failures are recorded as values and codes.
        for (const std::string& n : ListedNames(glyphList != nullptr ? glyphList : "")) {
            if (names.count(n) == 0) record->Missing.push_back(n);
        }
        record->MissingUnicodes = choice.MissingUnicodes;
        record->MissingCodes = choice.MissingCodes;
        record->Characters = choice.ByUnicode;
        record->Subrs = subrs;
        if (run.Opt.RenumberSubrs) record->Renumbered = outcome.SubrsRenumbered;
        record->Facts = facts;
    }

    if (options.Pdf) {
        FontFileForm form;
        form.Trailer = options.PdfTrailer;
        FontFileLengths lengths = WriteSubsetFontFile(run, F, form);
        // A program without its encrypted part is no FontFile a reader takes.
        if (!lengths.Eexec) run.RunStatus = 1;
        if (record != nullptr) record->Lengths = lengths;
    } else {
        WriteSubsetFont(run, F);
    }
    // Read while the FontStatus guard is still alive, so the record gets this font's own status
    // and not the larger one of the run.
    if (record != nullptr) record->Status = run.RunStatus;
}

// No Font is built here: the re-encoder reads and writes in one pass and hands back the clear
// text, from which the facts are taken afterwards.
void ReencodeWholeFontWith(Run& run, FontRecord* record) {
    const PdfOptions& options = run.Opt.Pdf;
    WarningTap tap(run.Diag, record);
    FontStatus status(run.RunStatus);
    if (record != nullptr) record->Form = ReportFormName(run, false);
    std::string clear;
    if (options.Pdf) {
        FontFileForm form;
        form.Trailer = options.PdfTrailer;
        FontFileLengths lengths = ReencodeWholeFontFile(run, &form, &clear);
        if (!lengths.Eexec) run.RunStatus = 1;
        if (record != nullptr) record->Lengths = lengths;
    } else {
        ReencodeWholeFontFile(run, nullptr, &clear);
    }
    if (record != nullptr) {
        // There is no line pool on this path, so the facts rest on the clear text alone.
        FontFacts facts = ReadFontFacts(clear, "");
        record->FontName = facts.FontName;
        record->Facts = facts;
        record->Status = run.RunStatus;
    }
}

// The listing goes to one place only: into the record if there is one, otherwise as text to the
// font output.
void ListFontGlyphs(Run& run, FontRecord* record) {
    WarningTap tap(run.Diag, record);
    FontStatus status(run.RunStatus);
    if (record != nullptr) record->Form = ReportFormName(run, false);
    FontFacts facts;
    std::unique_ptr<Font> font = LoadFontWithFacts(run, false, facts);
    Font& F = *font;
    std::vector<ListedGlyph> glyphs = ListGlyphs(run, F, facts.Encoding);
    if (record != nullptr) {
        record->FontName = facts.FontName;
        record->Facts = facts;
        record->Listing = std::move(glyphs);
        record->Status = run.RunStatus;
    } else {
        // A font without a name is still listed, with an empty name in its place.
        WriteGlyphListing(run.FontOutput, run.FontInputName, facts.FontName.value_or(""), glyphs);
    }
    run.RunArena.fAllFree();
}
