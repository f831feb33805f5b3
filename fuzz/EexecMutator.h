// A mutator for font inputs that sees through eexec encryption. A byte
// changed in the cipher text changes every cleartext byte after it, so plain
// mutations rarely reach the structure of the private part; half of the
// time this one decrypts the eexec section (PFB binary segments, PFA
// hexadecimal or binary), mutates the cleartext and encrypts it again in
// the same file form. Inputs without a recognisable eexec section get the
// plain mutations.
#pragma once

#include <cstddef>
#include <cstdint>

size_t MutateFontInput(uint8_t* data, size_t size, size_t maxSize, unsigned int seed);
