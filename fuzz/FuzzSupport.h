// What every fuzz target shares: a private scratch folder, silent standard
// streams, one run of the tool on a list of arguments, and the check that a
// run ended normally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// The scratch folder of this process, made on first use under the folder
// that GLYPHCUT_FUZZ_SCRATCH names, else under /dev/shm (or /tmp when that
// is missing); removed when the process ends normally. A process that
// crashes or is stopped leaves it behind: fuzz/run.sh gives each run a
// folder of its own and removes that.
const std::string& ScratchDir();
std::string ScratchFile(const std::string& name);

// Points the C streams the tool prints to (stderr, stdout) at /dev/null and
// standard input at /dev/null. libFuzzer and the sanitizers write their
// reports to descriptor 2 themselves, so those still show.
void SilenceStandardStreams();

// For targets that change their working folder: makes the paths among
// libFuzzer's arguments (corpus folders, input files, -artifact_prefix= and
// the like) absolute first, so that they still name what they named.
void KeepPathArgumentsAbsolute(int* argc, char*** argv);

void WriteFile(const std::string& path, const void* data, size_t size);
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

// One run of the tool: argument 0 is added. A run that ends with a status
// other than 0 or 1 is a finding and aborts the process.
int Run(const std::vector<std::string>& args);

// A PFB file is segments of type 1 or 2 with their lengths and ends with the
// end marker 0x80 0x03 and nothing after it. Aborts when bytes are not such
// a file; `what` names the run in the message.
void CheckPfbStructure(const std::string& bytes, const char* what);

// The glyph list the font targets subset with: names of the fixture fonts
// and of the real fonts, with and without accents.
extern const char* const GlyphListOption;

}   // namespace fuzzsupport
