#include "api/MemoryRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "driver/CommandLine.h"
#include "driver/RunState.h"
#include "io/Diagnostics.h"
#include "io/Stream.h"
#include "memory/Memory.h"
#include "subset/WholeFont.h"
#include "subset/CharStringWalker.h"
#include "subset/FontLoader.h"

namespace {

// The engine's state is global: one run at a time in the whole process.
std::mutex RunLock;

void CollectMessage(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

// An input stream over the caller's bytes: the whole font sits in the
// buffer from the start and no file stands behind it.
InStream* MemoryInStream(const MemoryRunRequest& request) {
    InStream* s = new InStream;
    s->Name = request.Name;
    s->Buffer.assign(request.Font, request.Font + request.FontLength);
    s->Len = request.FontLength;
    s->BytesRead = request.FontLength;
    s->SawEof = true;
    return s;
}

void ProcessMemoryFont(const MemoryRunRequest& request) {
    if (request.Verbose) Verbose = 1;
    if (request.Clear) EexecOutput = 0;
    if (request.Binary) BinaryOutput = 1;
    if (request.GlyphList != nullptr) {
        GlyphList = request.GlyphList;
        GlyphListSet = true;
    }
    SubsetOptions options;
    options.RenumberSubrs = request.RenumberSubrs;
    ProcessOpenedFont(request.Name, options);
    if (Verbose) Message("Totally %d unused bytes in Subr arrays\n", static_cast<int>(UnusedSubrBytes));
}

}   // namespace

MemoryRunResult RunInMemory(const MemoryRunRequest& request) {
    MemoryRunResult result;
    std::lock_guard<std::mutex> hold(RunLock);
    SetMessageSink(CollectMessage, &result.Messages);
    ResetEverything();

    InStream* in = nullptr;
    OutStream* out = nullptr;
    try {
        in = MemoryInStream(request);
        out = OpenMemoryOutStream(request.Name);
        FontInput = in;
        in = nullptr;   // the run closes it
        FontOutput = out;
        ProcessMemoryFont(request);
        result.Status = RunStatus;
    } catch (const FatalError& e) {
        result.Status = e.Status;
    } catch (const std::bad_alloc&) {
        try {
            Message("? Glyphcut: Not enought memory\n");
        } catch (const std::bad_alloc&) {}
        result.Status = 1;
    }

    // A fatal error leaves the font's stream open.
    if (FontInput != StdinStream()) CloseInStream(FontInput);
    FontInput = StdinStream();
    FontOutput = StdoutStream();
    delete in;
    if (out != nullptr) {
        try {
            DrainOutStream(out);
            size_t length = out->Memory.size();
            if (length > 0) {
                result.Out = static_cast<char*>(std::malloc(length));
                if (result.Out == nullptr) throw std::bad_alloc();
                std::memcpy(result.Out, out->Memory.data(), length);
                result.OutLength = length;
            }
        } catch (const std::bad_alloc&) {
            try {
                Message("? Glyphcut: Not enought memory\n");
            } catch (const std::bad_alloc&) {}
            result.Status = 1;
        }
        delete out;
    }
    CloseAllInStreams();
    ResetMemory();
    SetMessageSink(nullptr, nullptr);
    return result;
}
