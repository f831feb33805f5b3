// Every message goes to standard error. A fatal error prints its line and
// unwinds to the top of the run, which ends it with exit status 1; a test or
// fuzz harness can so end one run without ending the process.
#pragma once

struct FatalError {
    int Status;
};

[[noreturn]] void Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A library caller may send the messages elsewhere: while a sink is set,
// Message and Fatal hand it each formatted text instead of writing it to
// standard error. A null sink puts standard error back.
using MessageSink = void (*)(const char* text, void* context);
void SetMessageSink(MessageSink sink, void* context);
// The sink set now (null: standard error) and its context.
MessageSink CurrentMessageSink(void** context);
