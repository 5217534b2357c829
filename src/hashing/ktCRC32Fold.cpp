// CRC-32 by carry-less multiplication: the message is folded, 16 bytes per lane, into a few
// 128-bit remainders that stand for everything read so far; the last remainder is run
// through the table code (zlib's), which also takes the short tails. A lane is folded over
// a distance of D bits by multiplying its two 64-bit halves with x^(D+32) and x^(D-32)
// modulo the polynomial (bit-reflected, as the register holds the bytes), which keeps the
// CRC of the whole unchanged.
#include "hashing/ktCRC32Fold.h"

#include <zlib.h>

#include <doZeraDazivod23/hashing/ktSimd.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KT_CRC32_FOLD 1
#include <immintrin.h>
#endif

namespace {

uint32_t TableCrc(uint32_t crc, const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, data, static_cast<z_size_t>(size)));
}

#ifdef KT_CRC32_FOLD

// x^e modulo the CRC-32 polynomial, bit-reflected and shifted left once (33 bits), the form
// in which the reflected product of PCLMULQDQ needs it.
constexpr uint64_t FoldConstant(unsigned e) {
  uint32_t r = 1;
  for (unsigned i = 0; i < e; ++i) r = (r << 1) ^ ((r & 0x80000000u) != 0 ? 0x04C11DB7u : 0u);
  uint64_t reflected = 0;
  for (int i = 0; i < 32; ++i)
    if ((r >> i) & 1u) reflected |= uint64_t{1} << (31 - i);
  return reflected << 1;
}

// The pair for folding a lane D bits ahead: low half times x^(D+32), high half x^(D-32).
struct FoldPair {
  uint64_t low, high;
};
constexpr FoldPair Distance(unsigned bits) {
  return {FoldConstant(bits + 32), FoldConstant(bits - 32)};
}
constexpr FoldPair k128 = Distance(128), k256 = Distance(256), k384 = Distance(384),
                   k512 = Distance(512), k2048 = Distance(2048);

__attribute__((target("pclmul,sse4.1"))) inline __m128i Pair(FoldPair k) {
  return _mm_set_epi64x(static_cast<int64_t>(k.high), static_cast<int64_t>(k.low));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i data) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Folds the remainder x over the remaining 16-byte blocks, then finishes with the table.
__attribute__((target("pclmul,sse4.1"))) uint32_t Finish(__m128i x, const uint8_t* p, size_t n) {
  const __m128i k = Pair(k128);
  for (; n >= 16; p += 16, n -= 16) x = Fold(x, k, Load(p));
  // The remainder's 16 bytes have the CRC (from a zero register) of everything folded.
  alignas(16) uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  return TableCrc(TableCrc(0xFFFFFFFFu, rest, 16), p, n);
}

// 64 bytes or more: four lanes of 16 bytes.
__attribute__((target("pclmul,sse4.1"))) uint32_t CrcSse41(uint32_t crc, const uint8_t* p,
                                                           size_t n) {
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
  p += 64;
  n -= 64;
  const __m128i k4 = Pair(k512);
  for (; n >= 64; p += 64, n -= 64) {
    x0 = Fold(x0, k4, Load(p));
    x1 = Fold(x1, k4, Load(p + 16));
    x2 = Fold(x2, k4, Load(p + 32));
    x3 = Fold(x3, k4, Load(p + 48));
  }
  const __m128i k1 = Pair(k128);
  x1 = Fold(x0, k1, x1);
  x2 = Fold(x1, k1, x2);
  x3 = Fold(x2, k1, x3);
  return Finish(x3, p, n);
}

#define KT_TARGET_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,sse4.1")))

KT_TARGET_AVX512 inline __m512i Fold512(__m512i x, __m512i k, __m512i data) {
  const __m512i low = _mm512_clmulepi64_epi128(x, k, 0x00);
  const __m512i high = _mm512_clmulepi64_epi128(x, k, 0x11);
  return _mm512_ternarylogic_epi64(low, high, data, 0x96);  // low ^ high ^ data
}

// The pair in each of the four lanes.
KT_TARGET_AVX512 inline __m512i Pair512(FoldPair k) {
  const auto low = static_cast<int64_t>(k.low), high = static_cast<int64_t>(k.high);
  return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

// Lane i of the register (the masked form: the plain one starts from an undefined register,
// which the compiler warns about).
template <int Lane>
KT_TARGET_AVX512 inline __m128i LaneOf(__m512i z) {
  return _mm512_maskz_extracti32x4_epi32(0xF, z, Lane);
}

KT_TARGET_AVX512 inline __m512i Load512(const uint8_t* p) {
  return _mm512_loadu_si512(p);
}

// 256 bytes or more: four registers of four lanes each.
KT_TARGET_AVX512 uint32_t CrcAvx512(uint32_t crc, const uint8_t* p, size_t n) {
  __m512i z0 = _mm512_xor_si512(Load512(p),
                                _mm512_castsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
  __m512i z1 = Load512(p + 64), z2 = Load512(p + 128), z3 = Load512(p + 192);
  p += 256;
  n -= 256;
  const __m512i k16 = Pair512(k2048);
  for (; n >= 256; p += 256, n -= 256) {
    z0 = Fold512(z0, k16, Load512(p));
    z1 = Fold512(z1, k16, Load512(p + 64));
    z2 = Fold512(z2, k16, Load512(p + 128));
    z3 = Fold512(z3, k16, Load512(p + 192));
  }
  const __m512i k4 = Pair512(k512);
  z1 = Fold512(z0, k4, z1);
  z2 = Fold512(z1, k4, z2);
  z3 = Fold512(z2, k4, z3);
  for (; n >= 64; p += 64, n -= 64) z3 = Fold512(z3, k4, Load512(p));
  // The register's four lanes into its last: each over its distance from it.
  const __m128i zero = _mm_setzero_si128();
  __m128i x = Fold(LaneOf<0>(z3), Pair(k384), zero);
  x = _mm_xor_si128(x, Fold(LaneOf<1>(z3), Pair(k256), zero));
  x = _mm_xor_si128(x, Fold(LaneOf<2>(z3), Pair(k128), LaneOf<3>(z3)));
  return Finish(x, p, n);
}

#endif  // KT_CRC32_FOLD

}  // namespace

namespace kthash_internal {

uint32_t Crc32Update(uint32_t ACrc, const uint8_t* AData, size_t ASize) {
#ifdef KT_CRC32_FOLD
  // Below 64 bytes the table is as fast as the set-up of the folding.
  if (ASize >= 64) {
    const TktSimdLevel level = ktSimdLevel();
    if (level >= TktSimdLevel::AVX512 && ASize >= 256) return CrcAvx512(ACrc, AData, ASize);
    if (level >= TktSimdLevel::SSE41) return CrcSse41(ACrc, AData, ASize);
  }
#endif
  return TableCrc(ACrc, AData, ASize);
}

}  // namespace kthash_internal
