/*
 * Formats messages to standard error; the fatal variant then throws FatalError with status 1
 * instead of returning.
 */
#include "driver/Diagnostics.h"

#include <cstdarg>
#include <cstdio>

void Message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void Fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    throw FatalError{1};
}
