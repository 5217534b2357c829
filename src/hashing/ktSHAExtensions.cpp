// SHA-256 and SHA-1 on the processor's SHA extensions. Each instruction runs a few rounds
// on the state held across two registers (SHA-256: ABEF and CDGH; SHA-1: ABCD and E in the
// top lane of another), and two more compute four words of the message schedule at a time;
// the register layouts follow Intel's description of the extensions ("Intel SHA
// Extensions", 2013).
#include "hashing/ktSHABlocks.h"

#ifdef KT_SHA_EXTENSIONS

#include <cpuid.h>
#include <immintrin.h>

#include <utility>

#define KT_TARGET_SHA __attribute__((target("sha,sse4.1,ssse3")))

namespace kthash_internal {

namespace {

// Four big-endian message words, the first in the lowest lane (SHA-256's order).
KT_TARGET_SHA inline __m128i LoadWords(const uint8_t* p) {
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), swap);
}

// Four rounds of SHA-256 with message words w (group G of 16), and the schedule's words for
// group G + 4 from those of groups G .. G + 3, which the ring m holds at G modulo 4.
template <int G>
KT_TARGET_SHA inline void Sha256Group(__m128i& abef, __m128i& cdgh, __m128i* m) {
  __m128i wk =
      _mm_add_epi32(m[G % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * G)));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
  wk = _mm_shuffle_epi32(wk, 0x0E);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
  if constexpr (G < 12) {
    // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16] for the next four t.
    const __m128i w7 = _mm_alignr_epi8(m[(G + 3) % 4], m[(G + 2) % 4], 4);
    const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(m[G % 4], m[(G + 1) % 4]), w7);
    m[G % 4] = _mm_sha256msg2_epu32(sum, m[(G + 3) % 4]);
  }
}

// Four rounds of SHA-1 with message words m[G % 4] (group G of 20), and the schedule's
// words for group G + 4. e holds the fifth word for these rounds; previous, the state
// before the last four rounds, gives the next one's.
template <int G>
KT_TARGET_SHA inline void Sha1Group(__m128i& abcd, __m128i& e, __m128i& previous, __m128i* m) {
  if constexpr (G == 0) {
    e = _mm_add_epi32(e, m[0]);
  } else {
    e = _mm_sha1nexte_epu32(previous, m[G % 4]);
  }
  previous = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e, G / 5);
  if constexpr (G < 16) {
    // W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]) for the next four t.
    const __m128i partial =
        _mm_xor_si128(_mm_sha1msg1_epu32(m[G % 4], m[(G + 1) % 4]), m[(G + 2) % 4]);
    m[G % 4] = _mm_sha1msg2_epu32(partial, m[(G + 3) % 4]);
  }
}

// All the groups of one block, unrolled so that each has its constants as immediates. Group
// G + 4's words need groups G .. G + 3 only, so each group may take its slot of the ring
// at once.
template <size_t... G>
KT_TARGET_SHA inline void Sha256Rounds(__m128i& abef, __m128i& cdgh, __m128i* m,
                                       std::index_sequence<G...>) {
  (Sha256Group<static_cast<int>(G)>(abef, cdgh, m), ...);
}

template <size_t... G>
KT_TARGET_SHA inline void Sha1Rounds(__m128i& abcd, __m128i& e, __m128i& previous, __m128i* m,
                                     std::index_sequence<G...>) {
  (Sha1Group<static_cast<int>(G)>(abcd, e, previous, m), ...);
}

}  // namespace

bool ShaExtensionsSupported() {
  // CPUID leaf 7 EBX bit 29 (SHA), leaf 1 ECX bits 9 (SSSE3) and 19 (SSE4.1): read directly,
  // as not every compiler's __builtin_cpu_supports knows "sha".
  static const bool supported = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    const bool sse = (c & (1u << 9)) != 0 && (c & (1u << 19)) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return sse && (b & (1u << 29)) != 0;
  }();
  return supported;
}

KT_TARGET_SHA void Sha256BlocksExtensions(uint32_t* state, const uint8_t* data, size_t count) {
  // state[0..3] is ABCD from the lowest lane, state[4..7] EFGH; the rounds want ABEF and
  // CDGH, A and C in the highest lanes.
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, data += 64) {
    const __m128i abef0 = abef, cdgh0 = cdgh;
    __m128i m[4] = {LoadWords(data), LoadWords(data + 16), LoadWords(data + 32),
                    LoadWords(data + 48)};
    Sha256Rounds(abef, cdgh, m, std::make_index_sequence<16>{});
    abef = _mm_add_epi32(abef, abef0);
    cdgh = _mm_add_epi32(cdgh, cdgh0);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

KT_TARGET_SHA void Sha1BlocksExtensions(uint32_t* state, const uint8_t* data, size_t count) {
  // The rounds want A in the highest lane and E in the highest lane of its own register.
  const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; count > 0; --count, data += 64) {
    const __m128i abcd0 = abcd, e00 = e0;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                              reverse);
    __m128i e = e0, previous = abcd;
    Sha1Rounds(abcd, e, previous, m, std::make_index_sequence<20>{});
    e0 = _mm_sha1nexte_epu32(previous, e00);
    abcd = _mm_add_epi32(abcd, abcd0);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace kthash_internal

#endif  // KT_SHA_EXTENSIONS
