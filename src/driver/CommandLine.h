// The walk over the command line and the end of the run.
#pragma once

#include "io/Stream.h"
#include "subset/SubsetOptions.h"

// Runs the tool on the arguments (argument 0 is the program and is skipped)
// and returns the exit status. Every run starts from the start state, so a
// process may call it more than once.
int GlyphcutRun(int argc, char** argv);

// Puts every subsystem back to its start state, as at the start of a run.
void ResetEverything();

void CopyToOutput(const char* name);
void ProcessFontFile(const char* name, const SubsetOptions& options = {});
// The font already open as FontInput, named name in messages: refused when
// it is no Type 1 font, else subset or re-encoded whole to FontOutput; the
// stream is closed afterwards.
void ProcessOpenedFont(const char* name, const SubsetOptions& options = {});

// Notes a file the run is about to read; ends the run with "is the output
// file" when it is one of the run's outputs (opened before it, standard
// output while that is the current output, or the -u file).
void RefuseOutputAsInput(InStream* in, const char* name);
// False, after its message and with the run's status set to 1, when the
// freshly opened input is not a Type 1 font.
bool IsType1Input(InStream* in, const char* name);
// Ends the run with "is the output file" when the file an output is about
// to write is a file the run has read.
void RefuseInputAsOutput(const char* name);
