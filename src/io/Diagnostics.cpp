#include "io/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

MessageSink Sink = nullptr;
void* SinkContext = nullptr;

void Emit(const char* format, va_list args) {
    if (Sink == nullptr) {
        std::vfprintf(stderr, format, args);
        return;
    }
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (n < 0) return;
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    Sink(text.c_str(), SinkContext);
}

}   // namespace

void SetMessageSink(MessageSink sink, void* context) {
    Sink = sink;
    SinkContext = context;
}

MessageSink CurrentMessageSink(void** context) {
    *context = SinkContext;
    return Sink;
}

void Message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Emit(format, args);
    va_end(args);
}

void Fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Emit(format, args);
    va_end(args);
    throw FatalError{1};
}
