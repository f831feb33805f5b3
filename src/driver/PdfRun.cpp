#include "driver/PdfRun.h"

#include <cstring>

#include "driver/CommandLine.h"
#include "driver/RunState.h"
#include "io/Diagnostics.h"
#include "output/SubsetTag.h"
#include "subset/PdfSubset.h"

bool PdfRun::Active() const {
    return Options.Pdf || Options.SubsetTag || Options.DropUniqueID || Options.ListGlyphs || Options.Requested ||
           Options.Report;
}

namespace {

[[noreturn]] void BadValue(const std::string& message) { Fatal("? Glyphcut: %s\n", message.c_str()); }

const char* NeedValue(const char* value, const char* arg) {
    if (value == nullptr) Fatal("? Glyphcut: Option '%s' needs a value\n", arg);
    return value;
}

void OpenReport(const char* name, PdfRun& run) {
    if (run.ReportOut != nullptr) run.EarlierReports.push_back(run.ReportOut);
    if (std::strcmp(name, "-") == 0) {
        if (DescriptorIsRunInput(1)) Fatal("? Glyphcut: '%s' is the output file\n", name);
        run.ReportOut = StdoutStream();
    } else {
        RefuseInputAsOutput(name);
        run.ReportOut = OpenOutStream(name, "w");
        if (run.ReportOut == nullptr) Fatal("? Can't create file: '%s'\n", name);
    }
    run.Options.Report = true;
}

}   // namespace

bool TakePdfLongOption(std::string_view name, const char* value, const char* arg, PdfRun& run) {
    PdfOptions& o = run.Options;
    bool flag = name == "pdf" || name == "drop-uniqueid" || name == "list-glyphs";
    if (flag && value != nullptr) Fatal("? Glyphcut: Unknown option '%s'\n", arg);
    if (name == "pdf") {
        o.Pdf = true;
    } else if (name == "drop-uniqueid") {
        o.DropUniqueID = true;
    } else if (name == "list-glyphs") {
        o.ListGlyphs = true;
    } else if (name == "pdf-trailer") {
        if (std::strcmp(NeedValue(value, arg), "none") != 0) {
            Fatal("? Glyphcut: --pdf-trailer takes 'none', not '%s'\n", value);
        }
        o.PdfTrailer = false;
    } else if (name == "subset-tag") {
        o.SubsetTag = true;
        o.Tag.clear();
        if (value != nullptr) {
            if (!IsSubsetTag(value)) BadValue(SubsetTagError(value));
            o.Tag = value;
        }
    } else if (name == "report") {
        OpenReport(NeedValue(value, arg), run);
    } else if (name == "text" || name == "unicodes" || name == "codes") {
        const char* v = NeedValue(value, arg);
        RequestParse parse = name == "text"       ? AddText(v, o.Request)
                             : name == "unicodes" ? AddUnicodes(v, o.Request)
                                                  : AddCodes(v, o.Request);
        if (!parse.Ok()) BadValue(parse.Error);
        o.Requested = true;
    } else {
        return false;
    }
    return true;
}

void RefuseSecondFontFile(const PdfRun* run) {
    if (run != nullptr && run->Options.Pdf && ProcessedCount != 0) {
        Fatal("Processing several fonts into one PDF FontFile not available.\n");
    }
}

bool ProcessFontWithPdfRun(PdfRun* run, bool glyphListSet, const char* glyphList) {
    if (run == nullptr || !run->Active()) return false;
    const PdfOptions& o = run->Options;
    if (!o.ListGlyphs && run->ReportOut != nullptr && run->ReportOut == FontOutput && FontOutput->IsStdout) {
        Fatal("? Glyphcut: --report=- needs the font written to a file (-o, -a or -b)\n");
    }
    FontRecord* record = nullptr;
    if (o.Report) {
        run->Log.Fonts.emplace_back();
        record = &run->Log.Fonts.back();
        record->File = FontInputName;
    }
    if (o.ListGlyphs) {
        ListFontGlyphs(o, record);
    } else if (glyphListSet || o.Requested) {
        SubsetFontWith(glyphListSet ? glyphList : "", o, record);
    } else {
        ReencodeWholeFontWith(o, record);
    }
    return true;
}

void WriteReport(PdfRun* run) {
    if (run == nullptr || run->ReportOut == nullptr || run->ReportWritten) return;
    run->ReportWritten = true;
    std::string document = ReportDocument(run->Log);
    for (OutStream* out : run->EarlierReports) {
        if (out != run->ReportOut) OutWrite(out, document.data(), document.size());
    }
    OutWrite(run->ReportOut, document.data(), document.size());
}
