// The portable compression functions of SHA-256 and SHA-1 as FIPS 180-4 (sections 6.2 and
// 6.1) states them, with the message schedule kept in a ring of 16 words, and the dispatch.
#include "hashing/ktSHABlocks.h"

#include <bit>
#include <cstring>

#include <doZeraDazivod23/hashing/ktSimd.h>

namespace kthash_internal {

namespace {

// Message word i of the block, big-endian.
inline uint32_t Word(const uint8_t* block, int i) {
  uint32_t w;
  // Copying instead of casting the pointer allows data at any alignment.
  std::memcpy(&w, block + 4 * i, 4);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap32(w);
  return w;
}

}  // namespace

// Updates the eight state words in place, block by block; a count of 0 leaves them as they are.
void Sha256BlocksPortable(uint32_t* state, const uint8_t* data, size_t count) {
  for (; count > 0; --count, data += 64) {
    uint32_t w[16];
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
      uint32_t wt;
      if (t < 16) {
        wt = Word(data, t);
      } else {
        // Modulo 16, slot t still holds word t-16 until it is overwritten below. For t = 16 the
        // slots read are 1 and 14 here, then 0 and 9 in the sum, and the new word replaces slot 0.
        const uint32_t w15 = w[(t - 15) & 15], w2 = w[(t - 2) & 15];
        const uint32_t s0 = std::rotr(w15, 7) ^ std::rotr(w15, 18) ^ (w15 >> 3);
        const uint32_t s1 = std::rotr(w2, 17) ^ std::rotr(w2, 19) ^ (w2 >> 10);
        wt = w[t & 15] + s0 + w[(t - 7) & 15] + s1;
      }
      w[t & 15] = wt;
      const uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) +
                          ((e & f) ^ (~e & g)) + kSha256K[t] + wt;
      const uint32_t t2 =
          (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The shift runs from h down to a, so each value is copied before it is overwritten; e must
      // take d before d takes c.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The block's result is added to the state it started from, which then chains into the next
    // block.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

// Works like the SHA-256 loop, with five state words and 80 steps.
void Sha1BlocksPortable(uint32_t* state, const uint8_t* data, size_t count) {
  for (; count > 0; --count, data += 64) {
    uint32_t w[16];
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
      uint32_t wt;
      if (t < 16) {
        wt = Word(data, t);
      } else {
        // The oldest word, t-16, is again in slot t & 15. For t = 16 this reads slots 13, 8, 2 and
        // 0.
        wt = std::rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
      }
      w[t & 15] = wt;
      uint32_t f, k;
      if (t < 20) {
        // Each bit of b picks the bit of c where it is 1 and of d where it is 0.
        f = (b & c) | (~b & d);
        k = 0x5a827999;
      } else if (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ed9eba1;
      } else if (t < 60) {
        // The majority of the three bits; steps 40 to 59 use it, while the ranges on both sides
        // use the plain xor.
        f = (b & c) | (b & d) | (c & d);
        k = 0x8f1bbcdc;
      } else {
        f = b ^ c ^ d;
        k = 0xca62c1d6;
      }
      // Computed before the shift below, which overwrites e and a.
      const uint32_t next = std::rotl(a, 5) + f + e + k + wt;
      e = d;
      d = c;
      c = std::rotl(b, 30);
      b = a;
      a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

#ifdef KT_SHA_EXTENSIONS
namespace {

// The SHA extensions count as part of the SSE4.1 level: capping the level below it
// (KT_SIMD=scalar) also turns them off.
bool UseExtensions() {
  // Both conditions are needed: the level is a setting that can be capped, and the second test
  // asks about the SHA instructions themselves.
  return ktSimdLevel() >= TktSimdLevel::SSE41 && ShaExtensionsSupported();
}

}  // namespace
#endif

void Sha256Blocks(uint32_t* state, const uint8_t* data, size_t count) {
#ifdef KT_SHA_EXTENSIONS
  if (UseExtensions()) return Sha256BlocksExtensions(state, data, count);
#endif
  Sha256BlocksPortable(state, data, count);
}

void Sha1Blocks(uint32_t* state, const uint8_t* data, size_t count) {
#ifdef KT_SHA_EXTENSIONS
  if (UseExtensions()) return Sha1BlocksExtensions(state, data, count);
#endif
  Sha1BlocksPortable(state, data, count);
}

// Gives the same answer the two dispatchers act on, so a test can tell which path they take;
// without the extensions built in it is false.
bool ShaExtensionsInUseForTests() {
#ifdef KT_SHA_EXTENSIONS
  return UseExtensions();
#else
  return false;
#endif
}

}  // namespace kthash_internal
