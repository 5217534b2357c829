// The seeded hash of a key's bytes that the maps index their entries by (internal to the
// containers unit).
#pragma once

#include <cstddef>
#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>

namespace ktcontainers_internal {

// A 32-bit hash of the ASize bytes at AData under a seed drawn once per process, so that
// which keys collide cannot be known in advance.
uint32_t KeyHash(const void* AData, size_t ASize);
// The same for a hash that a map's own hash procedure gave.
uint32_t MixHash(uint32_t AHash);
// KeyHash, exported for the tests, which place keys in chosen slots of an index by it; the
// library's own calls stay direct.
KT_API uint32_t KeyHashForTests(const void* AData, size_t ASize);

}  // namespace ktcontainers_internal
