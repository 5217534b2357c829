// The compression functions of SHA-256 and SHA-1 over whole 64-byte blocks (internal to the
// hashing unit).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kthash_internal {

// Runs count blocks through the compression function on the fastest code path the
// processor runs and the vector level allows.
void Sha256Blocks(uint32_t* state, const uint8_t* data, size_t count);
void Sha1Blocks(uint32_t* state, const uint8_t* data, size_t count);

// The portable code, and the SHA extensions' (where built: KT_SHA_EXTENSIONS; call only
// when ShaExtensionsSupported()).
void Sha256BlocksPortable(uint32_t* state, const uint8_t* data, size_t count);
void Sha1BlocksPortable(uint32_t* state, const uint8_t* data, size_t count);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(KT_NO_SIMD)
#define KT_SHA_EXTENSIONS 1
bool ShaExtensionsSupported();
void Sha256BlocksExtensions(uint32_t* state, const uint8_t* data, size_t count);
void Sha1BlocksExtensions(uint32_t* state, const uint8_t* data, size_t count);
#endif

}  // namespace kthash_internal
