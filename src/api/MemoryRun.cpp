#include "api/MemoryRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "driver/CommandLine.h"
#include "io/Diagnostics.h"
#include "io/Stream.h"
#include "subset/Run.h"

namespace {

void CollectMessage(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

// An input stream over the caller's bytes, read in place: the whole font
// sits in the buffer from the start and no file stands behind it.
InStream* MemoryInStream(const MemoryRunRequest& request, Diagnostics& diag) {
    auto s = std::make_unique<InStream>();
    s->Name = request.Name;
    s->Buffer.Borrow(request.Font, request.FontLength);
    s->Len = request.FontLength;
    s->BytesRead = request.FontLength;
    s->SawEof = true;
    s->Diag = &diag;
    return s.release();
}

void NoteOutOfMemory(Diagnostics& diag, MemoryRunResult& result) {
    try {
        diag.Message("? Glyphcut: Not enought memory\n");
    } catch (const std::bad_alloc&) {}
    result.Status = 1;
}

}   // namespace

MemoryRunResult RunInMemory(const MemoryRunRequest& request) {
    MemoryRunResult result;
    Options options;
    options.Verbose = request.Verbose ? 1 : 0;
    if (request.Clear) options.EexecOutput = 0;
    if (request.Binary) options.BinaryOutput = 1;
    options.RenumberSubrs = request.RenumberSubrs;
    if (request.Pdf != nullptr) options.Pdf = *request.Pdf;
    options.Pdf.Report = request.Report;
    // The run's own state: nothing of it is shared with another call.
    Run run(options);
    run.Diag.Sink = CollectMessage;
    run.Diag.SinkContext = &result.Messages;

    std::unique_ptr<OutStream> out;
    try {
        if (request.GlyphList != nullptr) {
            options.GlyphList = request.GlyphList;
            options.GlyphListSet = true;
        }
        out.reset(OpenMemoryOutStream(request.Name));
        run.FontInput = MemoryInStream(request, run.Diag);   // the run closes it
        run.FontOutput = out.get();
        ProcessOpenedFont(run, request.Name);
        if (options.Verbose) {
            run.Diag.Message("Totally %d unused bytes in Subr arrays\n", static_cast<int>(run.UnusedSubrBytes));
        }
        result.Status = run.RunStatus;
    } catch (const FatalError& e) {
        result.Status = e.Status;
    } catch (const std::bad_alloc&) {
        NoteOutOfMemory(run.Diag, result);
    }

    // A fatal error leaves the font's stream open.
    run.Streams.CloseInStream(run.FontInput);
    run.FontInput = nullptr;
    if (out != nullptr) {
        // The bytes were written into the block handed over: no copy.
        size_t length = 0;
        result.Out = reinterpret_cast<char*>(TakeMemoryOutput(out.get(), length));
        result.OutLength = length;
    }
    if (request.Report) {
        try {
            result.Report = ReportDocument(run.Report.Log);
        } catch (const std::bad_alloc&) {
            result.Status = 1;
        }
    }
    return result;
}
