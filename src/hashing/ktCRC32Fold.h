// CRC-32 of a buffer on the fastest code path the processor runs (internal to the hashing
// unit).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kthash_internal {

// The CRC-32 of ACrc's message followed by the ASize bytes at AData, as zlib's crc32_z
// counts it: start with 0; no bytes give ACrc back.
uint32_t Crc32Update(uint32_t ACrc, const uint8_t* AData, size_t ASize);

}  // namespace kthash_internal
