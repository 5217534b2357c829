// Base64 blocks in vector registers. AVX2: 24 bytes to 32 characters by shuffling each
// group's bytes into a 32-bit lane and moving the four 6-bit fields into bytes with
// multiplies, then mapping the fields to characters by range offsets; decoding maps ranges
// of characters back (foreign bytes to 0) and packs the fields with multiply-adds.
// AVX-512 VBMI: 48 bytes to 64 characters with byte permutes and multishift, and 64
// characters back through a 128-entry byte permute.
#include "hashing/ktBase64Blocks.h"

#include <doZeraDazivod23/hashing/ktSimd.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KT_BASE64_BLOCKS 1
#include <immintrin.h>
#endif

namespace {

#ifdef KT_BASE64_BLOCKS

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

#define KT_TARGET_AVX2 __attribute__((target("avx2")))

// The four 6-bit fields of each group of three bytes, one per byte, in a 128-bit lane's
// first twelve bytes.
KT_TARGET_AVX2 inline __m256i Fields(__m256i in) {
  in = _mm256_shuffle_epi8(in, _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1,
                                               10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
  const __m256i t0 = _mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00));
  const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
  const __m256i t2 = _mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0));
  const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
  return _mm256_or_si256(t1, t3);
}

// Field values 0..63 to their characters: the offset to add depends on the range.
KT_TARGET_AVX2 inline __m256i Characters(__m256i fields) {
  __m256i range = _mm256_subs_epu8(fields, _mm256_set1_epi8(51));  // 52..63 -> 1..12
  const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), fields);
  range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
  const __m256i offsets =
      _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                       'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), fields);
}

KT_TARGET_AVX2 size_t EncodeAvx2(const uint8_t* in, size_t size, char* out) {
  size_t i = 0;
  // Each half reads 16 bytes and uses 12: the last block needs 4 bytes beyond its own.
  for (; i + 28 <= size; i += 24, out += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12));
    const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Characters(Fields(bytes)));
  }
  return i;
}

// All ones in the bytes of c from low to high (signed: bytes from 0x80 are negative).
KT_TARGET_AVX2 inline __m256i Within(__m256i c, char low, char high) {
  return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(low - 1))),
                          _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(high + 1)), c));
}

// Characters to their 6-bit values; every byte outside the alphabet becomes 0.
KT_TARGET_AVX2 inline __m256i Values(__m256i c) {
  // Bytes from 0x80 are negative as signed bytes and fall in no range.
  const __m256i upper =
      _mm256_and_si256(Within(c, 'A', 'Z'), _mm256_sub_epi8(c, _mm256_set1_epi8(65)));
  const __m256i lower =
      _mm256_and_si256(Within(c, 'a', 'z'), _mm256_sub_epi8(c, _mm256_set1_epi8(71)));
  const __m256i digit =
      _mm256_and_si256(Within(c, '0', '9'), _mm256_add_epi8(c, _mm256_set1_epi8(4)));
  const __m256i plus =
      _mm256_and_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('+')), _mm256_set1_epi8(62));
  const __m256i slash =
      _mm256_and_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('/')), _mm256_set1_epi8(63));
  return _mm256_or_si256(_mm256_or_si256(upper, lower),
                         _mm256_or_si256(digit, _mm256_or_si256(plus, slash)));
}

KT_TARGET_AVX2 size_t DecodeAvx2(const uint8_t* in, size_t size, uint8_t* out, size_t room) {
  size_t i = 0;
  // 32 characters give 24 bytes; the store writes 32.
  for (; i + 32 <= size && room >= 32; i += 32, out += 24, room -= 24) {
    const __m256i values = Values(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
    // Pairs to 12 bits, then pairs of those to 24 bits in each 32-bit lane.
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i packed = _mm256_shuffle_epi8(
        groups, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6,
                                 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    const __m256i joined =
        _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), joined);
  }
  return i;
}

#define KT_TARGET_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

constexpr __mmask64 k48Bytes = (__mmask64{1} << 48) - 1;
// The masked forms with every lane on: the unmasked ones start from an undefined register,
// which the compiler warns about.
constexpr __mmask64 kAll = ~__mmask64{0};

KT_TARGET_VBMI size_t EncodeVbmi(const uint8_t* in, size_t size, char* out) {
  // Each 32-bit lane gets bytes 1, 0, 2, 1 of its group; multishift picks the fields.
  const __m512i spread =
      _mm512_setr_epi32(0x01020001, 0x04050304, 0x07080607, 0x0a0b090a, 0x0d0e0c0d, 0x10110f10,
                        0x13141213, 0x16171516, 0x191a1819, 0x1c1d1b1c, 0x1f201e1f, 0x22232122,
                        0x25262425, 0x28292728, 0x2b2c2a2b, 0x2e2f2d2e);
  const __m512i shifts = _mm512_set1_epi64(0x3036242a1016040a);
  const __m512i alphabet = _mm512_loadu_si512(kAlphabet);
  size_t i = 0;
  for (; i + 48 <= size; i += 48, out += 64) {
    const __m512i bytes = _mm512_maskz_loadu_epi8(k48Bytes, in + i);
    const __m512i fields = _mm512_maskz_multishift_epi64_epi8(
        kAll, shifts, _mm512_maskz_permutexvar_epi8(kAll, spread, bytes));
    _mm512_storeu_si512(out, _mm512_maskz_permutexvar_epi8(kAll, fields, alphabet));
  }
  return i;
}

// The values of the characters 0..127, foreign ones 0.
struct DecodeTable {
  alignas(64) uint8_t values[128];
  constexpr DecodeTable() : values{} {
    for (int i = 0; i < 64; ++i)
      values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
};
constexpr DecodeTable kValues;

// Byte j of the 48 output bytes comes from byte 2, 1, 0 of lane j / 3.
struct PackIndex {
  alignas(64) uint8_t index[64];
  constexpr PackIndex() : index{} {
    for (int j = 0; j < 48; ++j) index[j] = static_cast<uint8_t>(4 * (j / 3) + 2 - j % 3);
  }
};
constexpr PackIndex kPack;

KT_TARGET_VBMI size_t DecodeVbmi(const uint8_t* in, size_t size, uint8_t* out, size_t room) {
  const __m512i low = _mm512_load_si512(kValues.values);
  const __m512i high = _mm512_load_si512(kValues.values + 64);
  const __m512i pack = _mm512_load_si512(kPack.index);
  size_t i = 0;
  for (; i + 64 <= size && room >= 48; i += 64, out += 48, room -= 48) {
    const __m512i c = _mm512_loadu_si512(in + i);
    // Bytes from 0x80 have their top bit set: they decode as 0.
    const __mmask64 ascii = ~_mm512_movepi8_mask(c);
    const __m512i values = _mm512_maskz_permutex2var_epi8(ascii, low, c, high);
    const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
    const __m512i groups = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
    _mm512_mask_storeu_epi8(out, k48Bytes, _mm512_maskz_permutexvar_epi8(kAll, pack, groups));
  }
  return i;
}

#endif  // KT_BASE64_BLOCKS

}  // namespace

namespace kthash_internal {

size_t Base64EncodeBlocks(const uint8_t* AIn, size_t ASize, char* AOut) {
#ifdef KT_BASE64_BLOCKS
  if (ASize >= 48) {
    const TktSimdLevel level = ktSimdLevel();
    if (level >= TktSimdLevel::AVX512) return EncodeVbmi(AIn, ASize, AOut);
    if (level >= TktSimdLevel::AVX2) return EncodeAvx2(AIn, ASize, AOut);
  }
#else
  (void)AIn, (void)ASize, (void)AOut;
#endif
  return 0;
}

size_t Base64DecodeBlocks(const uint8_t* AIn, size_t ASize, uint8_t* AOut, size_t AOutRoom) {
#ifdef KT_BASE64_BLOCKS
  if (ASize >= 64) {
    const TktSimdLevel level = ktSimdLevel();
    if (level >= TktSimdLevel::AVX512) return DecodeVbmi(AIn, ASize, AOut, AOutRoom);
    if (level >= TktSimdLevel::AVX2) return DecodeAvx2(AIn, ASize, AOut, AOutRoom);
  }
#else
  (void)AIn, (void)ASize, (void)AOut, (void)AOutRoom;
#endif
  return 0;
}

}  // namespace kthash_internal
