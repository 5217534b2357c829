// Base64 over whole blocks with vector instructions, for the codec in ktBase64.cpp to carry
// on from (internal to the hashing unit).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kthash_internal {

// Encodes the longest run of whole blocks at the start of the ASize bytes that the fastest
// code path takes, writing four characters per three bytes; returns the bytes taken (a
// multiple of 3, possibly 0).
size_t Base64EncodeBlocks(const uint8_t* AIn, size_t ASize, char* AOut);

// Decodes whole groups of four characters from the start of the ASize characters, each
// character outside the alphabet counting as 'A', while AOutRoom bytes of output last
// (a block may write up to 8 bytes beyond its own 3 per group); returns the characters
// taken (a multiple of 4, possibly 0).
size_t Base64DecodeBlocks(const uint8_t* AIn, size_t ASize, uint8_t* AOut, size_t AOutRoom);

}  // namespace kthash_internal
