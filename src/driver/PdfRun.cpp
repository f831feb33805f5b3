/*
 * Reads long options into the run's Options::Pdf, then chooses from them how a font is processed.
 * The options have to be taken before ProcessFontWithPdfOptions tests them. With a report
 * requested, each font handled there adds a record to the log in Run::Report, which WriteReport
 * turns into one document.
 */
#include "driver/PdfRun.h"

#include <cstring>
#include <string>

#include "driver/CommandLine.h"
#include "io/Diagnostics.h"
#include "output/SubsetTag.h"
#include "subset/PdfSubset.h"
#include "subset/Run.h"

// PdfTrailer is not tested here, so --pdf-trailer=none alone leaves a font on the usual way.
bool PdfOptionsActive(const PdfOptions& o) {
    return o.Pdf || o.SubsetTag || o.DropUniqueID || o.ListGlyphs || o.Requested || o.Report;
}

namespace {

const char* NeedValue(Run& run, const char* value, const char* arg) {
    if (value == nullptr) run.Diag.Fatal("? Glyphcut: Option '%s' needs a value\n", arg);
    return value;
}

// A further --report adds an output: the stream opened before it moves to Earlier, and Out is the
// newest.
void OpenReport(Run& run, const char* name) {
    ReportOutput& report = run.Report;
    if (report.Out != nullptr) report.Earlier.push_back(report.Out);
    if (std::strcmp(name, "-") == 0) {
        if (run.Streams.DescriptorIsRunInput(1)) run.Diag.Fatal("? Glyphcut: '%s' is the output file\n", name);
        report.Out = run.Streams.StdoutStream();
    } else {
        // Checked before the open, since opening for writing could empty a font that is still to
        // be read.
        RefuseInputAsOutput(run, name);
        report.Out = run.Streams.OpenOutStream(name, WriteMode);
        if (report.Out == nullptr) run.Diag.Fatal("? Can't create file: '%s'\n", name);
    }
    run.Opt.Pdf.Report = true;
}

}   // namespace

bool TakePdfLongOption(Run& run, std::string_view name, const char* value, const char* arg) {
    PdfOptions& o = run.Opt.Pdf;
    bool flag = name == "pdf" || name == "drop-uniqueid" || name == "list-glyphs";
    if (flag && value != nullptr) run.Diag.Fatal("? Glyphcut: Unknown option '%s'\n", arg);
    if (name == "pdf") {
        o.Pdf = true;
    } else if (name == "drop-uniqueid") {
        o.DropUniqueID = true;
    } else if (name == "list-glyphs") {
        o.ListGlyphs = true;
    } else if (name == "pdf-trailer") {
        if (std::strcmp(NeedValue(run, value, arg), "none") != 0) {
            run.Diag.Fatal("? Glyphcut: --pdf-trailer takes 'none', not '%s'\n", value);
        }
        o.PdfTrailer = false;
    } else if (name == "subset-tag") {
        o.SubsetTag = true;
        // The last --subset-tag wins: a bare one drops the tag an earlier one gave.
        o.Tag.clear();
        if (value != nullptr) {
            if (!IsSubsetTag(value)) run.Diag.Fatal("? Glyphcut: %s\n", SubsetTagError(value).c_str());
            o.Tag = value;
        }
    } else if (name == "report") {
        OpenReport(run, NeedValue(run, value, arg));
    } else if (name == "text" || name == "unicodes" || name == "codes") {
        const char* v = NeedValue(run, value, arg);
        RequestParse parse = name == "text"       ? AddText(v, o.Request)
                             : name == "unicodes" ? AddUnicodes(v, o.Request)
                                                  : AddCodes(v, o.Request);
        if (!parse.Ok()) run.Diag.Fatal("? Glyphcut: %s\n", parse.Error.c_str());
        o.Requested = true;
    } else {
        return false;
    }
    return true;
}

void RefuseSecondFontFile(Run& run) {
    if (run.Opt.Pdf.Pdf && run.ProcessedCount != 0) {
        run.Diag.Fatal("Processing several fonts into one PDF FontFile not available.\n");
    }
}

bool ProcessFontWithPdfOptions(Run& run, bool glyphListSet, const char* glyphList) {
    const PdfOptions& o = run.Opt.Pdf;
    if (!PdfOptionsActive(o)) return false;
    // Report and font bytes would mix on one standard output. The test belongs here, where
    // FontOutput is the stream this font will use.
    if (!o.ListGlyphs && run.Report.Out != nullptr && run.Report.Out == run.FontOutput && run.FontOutput->IsStdout) {
        run.Diag.Fatal("? Glyphcut: --report=- needs the font written to a file (-o, -a or -b)\n");
    }
    FontRecord* record = nullptr;
    if (o.Report) {
        // Added before the processing, so that a font failing midway still has its entry in the
        // report.
        run.Report.Log.Fonts.emplace_back();
        record = &run.Report.Log.Fonts.back();
        record->File = run.FontInputName;
    }
    // Listing outranks subsetting: with --list-glyphs and --text together, the font goes to
    // ListFontGlyphs and is not subset here.
    if (o.ListGlyphs) {
        ListFontGlyphs(run, record);
    } else if (glyphListSet || o.Requested) {
        SubsetFontWith(run, glyphListSet ? glyphList : "", record);
    } else {
        ReencodeWholeFontWith(run, record);
    }
    return true;
}

void WriteReport(Run& run) {
    ReportOutput& report = run.Report;
    if (report.Out == nullptr || report.Written) return;
    // Set before the output starts, so that after a failure during writing WriteReportAfterFailure
    // does not write the document again.
    report.Written = true;
    std::string document = ReportDocument(report.Log);
    for (OutStream* out : report.Earlier) {
        // Out is written last, below, so an earlier entry for the same stream is passed over here.
        if (out != report.Out) OutWrite(out, document.data(), document.size());
    }
    OutWrite(report.Out, document.data(), document.size());
}

void WriteReportAfterFailure(Run& run) {
    try {
        WriteReport(run);
    } catch (...) {
        // The report's own output failed: the run ends all the same.
    }
}
