// The walk over the command line and the end of the run.
#pragma once

#include "io/Stream.h"

class Run;
struct Options;

// Runs the tool on the arguments (argument 0 is the program and is skipped)
// and returns the exit status. Every call is a run of its own, with its own
// options, so a process may call it more than once.
int GlyphcutRun(int argc, char** argv);
// The same with the caller's options, which the walk sets as it meets them
// and leaves as they stand at the end.
int GlyphcutRun(int argc, char** argv, Options& options);

void CopyToOutput(Run& run, const char* name);
void ProcessFontFile(Run& run, const char* name);
// The font already open as the run's FontInput, named name in messages:
// refused when it is no Type 1 font, else subset or re-encoded whole to the
// run's FontOutput; the stream is closed afterwards.
void ProcessOpenedFont(Run& run, const char* name);

// Notes a file the run is about to read; ends the run with "is the output
// file" when it is one of the run's outputs (opened before it, standard
// output while that is the current output, or the -u file).
void RefuseOutputAsInput(Run& run, InStream* in, const char* name);
// False, after its message and with the run's status set to 1, when the
// freshly opened input is not a Type 1 font.
bool IsType1Input(Run& run, InStream* in, const char* name);
// Ends the run with "is the output file" when the file an output is about
// to write is a file the run has read.
void RefuseInputAsOutput(Run& run, const char* name);
