// The five font targets differ only in the arguments of their runs: each
// input is one font file, written to the scratch folder as "font".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"

// Writes the input as the font file and returns its path.
const std::string& WriteFontInput(const uint8_t* data, size_t size);
