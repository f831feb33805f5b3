/*
 * Formats each message and hands it to the sink, or prints it to standard error when none is set.
 * Message and Fatal share Emit; Fatal throws afterwards, so its text is delivered before unwinding
 * starts.
 */
#include "io/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

void Emit(MessageSink sink, void* context, const char* format, va_list args) {
    if (sink == nullptr) {
        std::vfprintf(stderr, format, args);
        return;
    }
    // Most messages are one short line: formatted once, on the stack.
    char line[256];
    // A pass uses up its list, so args is kept for a second one.
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(line, sizeof line, format, again);
    va_end(again);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof line) {
        sink(line, context);
        return;
    }
    // 256 characters do not fit in line with their NUL; they take 257 bytes here.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    sink(text.c_str(), context);
}

}   // namespace

void Diagnostics::Message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Emit(Sink, SinkContext, format, args);
    va_end(args);
}

void Diagnostics::Fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Emit(Sink, SinkContext, format, args);
    va_end(args);
    throw FatalError{1};
}
