// Small fonts and texts for the fuzz targets, made with the test-side font
// builder: the seed corpora (written into fuzz/corpus by make_fuzz_corpus)
// and the files the list and option targets find in their folder.
#pragma once

#include <string>
#include <vector>

namespace fuzzfixtures {

struct NamedFile {
    std::string Name;   // relative path; may hold one folder ("fonts/Fourth.t1")
    std::string Bytes;
};

// Fonts in every file form and with the structures the reader, the loader
// and the walker branch on.
std::vector<NamedFile> FontSeeds();

// The folder of the list target: fonts found by their name, by a suffix,
// through a map entry, regardless of case and in a folder of the search path.
std::vector<NamedFile> ListFolder();
// Its inputs: the list text, a zero byte, then the map text.
std::vector<NamedFile> ListSeeds();
// The arguments the list target runs with (before "-f list"), one set per run.
std::vector<std::vector<std::string>> ListRuns();

// The folder of the option target: fonts, a list, a map; "stdin" is what
// standard input reads.
std::vector<NamedFile> OptionFolder();
// Its inputs: arguments separated by zero bytes.
std::vector<NamedFile> OptionSeeds();

}   // namespace fuzzfixtures
