// The walk over the command line and the end of the run.
#pragma once

// Runs the tool on the arguments (argument 0 is the program and is skipped)
// and returns the exit status. Every run starts from the start state, so a
// process may call it more than once.
int GlyphcutRun(int argc, char** argv);

// Puts every subsystem back to its start state, as at the start of a run.
void ResetEverything();

void CopyToOutput(const char* name);
void ProcessFontFile(const char* name);
