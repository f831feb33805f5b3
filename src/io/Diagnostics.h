// The messages of a run. By default they go to standard error; a library
// caller may send them elsewhere with a sink. A fatal error prints its line
// and unwinds to the top of the run, which ends it with exit status 1; a test
// or fuzz harness can so end one run without ending the process.
#pragma once

struct FatalError {
    int Status;
};

// While a sink is set, Message and Fatal hand it each formatted text instead
// of writing it to standard error.
using MessageSink = void (*)(const char* text, void* context);

class Diagnostics {
  public:
    [[noreturn]] void Fatal(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Message(const char* format, ...) __attribute__((format(printf, 2, 3)));

    MessageSink Sink = nullptr;   // null: standard error
    void* SinkContext = nullptr;
};
