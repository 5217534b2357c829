// MD5 as in RFC 1321's reference implementation, and the routines built on it.
#include <algorithm>
#include <bit>
#include <cstring>

#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include "hashing/ktDigest.h"

// Computes MD5 digests, either piecewise through the TktMD5 engine or in one call from a string,
// stream, file or buffer. Init sets the chaining state, Update collects input in a 64-byte buffer
// and passes full blocks to Blocks, and Finalize pads the message and writes the digest. Finalize
// also clears the state, so an engine needs Init again before its next message; the constructor
// covers the first. The one-call routines run this order on a local engine. PADDING is 0x80
// followed by zeros, of which Finalize takes between 1 and 64 bytes.
const uint8_t PADDING[64] = {0x80};

namespace {

// Per-round shift amounts of RFC 1321.
constexpr uint32_t S11 = 7, S12 = 12, S13 = 17, S14 = 22;
constexpr uint32_t S21 = 5, S22 = 9, S23 = 14, S24 = 20;
constexpr uint32_t S31 = 4, S32 = 11, S33 = 16, S34 = 23;
constexpr uint32_t S41 = 6, S42 = 10, S43 = 15, S44 = 21;

// Declared ahead of its definition because Update and Transform both reach the compression code
// through it.
void Blocks(uint32_t* state, const uint8_t* block, size_t count);

}  // namespace

TktMD5::TktMD5() {
  Init();
}

void TktMD5::Init() {
  // The count is the message length in bits, low word first; at zero it also marks the buffer as
  // empty, so old bytes in m_Buffer need no clearing here.
  m_Count[0] = m_Count[1] = 0;
  m_State[0] = 0x67452301u;
  m_State[1] = 0xEFCDAB89u;
  m_State[2] = 0x98BADCFEu;
  m_State[3] = 0x10325476u;
}

void TktMD5::Update(const uint8_t* chInput, uint32_t nInputLen) {
  // Bits divided by 8, modulo 64, give the bytes already waiting in m_Buffer. This must be read
  // before the count moves on.
  uint32_t index = (m_Count[0] >> 3) & 0x3F;
  const uint32_t bits = nInputLen << 3;
  m_Count[0] += bits;
  // A sum smaller than its addend means the low word wrapped, so one is carried. The shift by 3
  // also drops the top three bits of the length, which the next line adds to the high word: for
  // 0x20000000 bytes, bits is 0 and m_Count[1] grows by 1.
  if (m_Count[0] < bits) ++m_Count[1];
  m_Count[1] += nInputLen >> 29;

  const uint32_t partLen = 64 - index;
  uint32_t i = 0;
  // Once the input can fill the buffer, that block is run first and the following whole blocks are
  // read straight from the input. With 10 bytes waiting and 200 arriving, 54 complete the buffer,
  // 2 blocks (128 bytes) go directly, i becomes 182 and the last 18 bytes are kept from index 0.
  if (nInputLen >= partLen) {
    std::memcpy(&m_Buffer[index], chInput, partLen);
    Transform(m_Buffer);
    const uint32_t blocks = (nInputLen - partLen) / 64;
    Blocks(m_State, &chInput[partLen], blocks);
    i = partLen + 64 * blocks;
    index = 0;
  }
  if (nInputLen > i) std::memcpy(&m_Buffer[index], &chInput[i], nInputLen - i);
}

void TktMD5::Finalize() {
  uint8_t bits[8];
  // The length is saved before padding, since the Update calls below advance m_Count as well.
  Encode(bits, m_Count, 8);
  const uint32_t index = (m_Count[0] >> 3) & 0x3F;
  // Brings the message to 56 bytes modulo 64, leaving 8 for the length, with at least one byte of
  // padding. An index of 55 takes 1 byte; 56 takes 64 and so spills into another block.
  const uint32_t padLen = index < 56 ? 56 - index : 120 - index;
  Update(PADDING, padLen);
  Update(bits, 8);
  Encode(m_Digest, m_State, 16);
  // The wipe comes after the state was encoded; m_Digest keeps the result for the caller.
  std::memset(m_Count, 0, sizeof m_Count);
  std::memset(m_State, 0, sizeof m_State);
  std::memset(m_Buffer, 0, sizeof m_Buffer);
}

namespace {

// The step functions in forms that keep most of the work off the chain through b: the
// message word and constant are added first, and for G the two disjoint halves are added
// separately. Each equals the RFC's f(b, c, d) bit for bit.
inline void FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s,
               uint32_t ac) {
  a += x + ac;
  a += ((c ^ d) & b) ^ d;  // (b and c) or (not b and d)
  a = b + std::rotl(a, static_cast<int>(s));
}

inline void GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s,
               uint32_t ac) {
  a += x + ac;
  a += c & ~d;  // (b and d) or (c and not d): the two terms share no bit
  a += b & d;
  a = b + std::rotl(a, static_cast<int>(s));
}

inline void HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s,
               uint32_t ac) {
  a += x + ac;
  a += b ^ (c ^ d);  // c ^ d is ready before b
  a = b + std::rotl(a, static_cast<int>(s));
}

inline void II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s,
               uint32_t ac) {
  a += x + ac;
  a += c ^ (b | ~d);
  a = b + std::rotl(a, static_cast<int>(s));
}

// Message word i of the block, little-endian.
inline uint32_t Word(const uint8_t* block, int i) {
  uint32_t w;
  // The copy lets the block lie at any alignment, which matters because Update passes pointers
  // into the caller's input.
  std::memcpy(&w, block + 4 * i, 4);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  return w;
}

// Runs the compression function over count consecutive blocks, keeping the chaining values
// in registers from one block to the next.
void Blocks(uint32_t* state, const uint8_t* block, size_t count) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; count > 0; --count, block += 64) {
    // The values from before the block are kept because they are added back after the 64 steps.
    const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
#define X(i) Word(block, i)
    // Round 1
    FF(a, b, c, d, X(0), S11, 0xd76aa478);
    // The argument order rotates from step to step instead of the values being moved, so after
    // four steps each variable has its first role again.
    FF(d, a, b, c, X(1), S12, 0xe8c7b756);
    FF(c, d, a, b, X(2), S13, 0x242070db);
    FF(b, c, d, a, X(3), S14, 0xc1bdceee);
    FF(a, b, c, d, X(4), S11, 0xf57c0faf);
    FF(d, a, b, c, X(5), S12, 0x4787c62a);
    FF(c, d, a, b, X(6), S13, 0xa8304613);
    FF(b, c, d, a, X(7), S14, 0xfd469501);
    FF(a, b, c, d, X(8), S11, 0x698098d8);
    FF(d, a, b, c, X(9), S12, 0x8b44f7af);
    FF(c, d, a, b, X(10), S13, 0xffff5bb1);
    FF(b, c, d, a, X(11), S14, 0x895cd7be);
    FF(a, b, c, d, X(12), S11, 0x6b901122);
    FF(d, a, b, c, X(13), S12, 0xfd987193);
    FF(c, d, a, b, X(14), S13, 0xa679438e);
    FF(b, c, d, a, X(15), S14, 0x49b40821);

    // Round 2
    GG(a, b, c, d, X(1), S21, 0xf61e2562);
    // This round takes the words in the order (1 + 5i) mod 16: 1, 6, 11, 0 and so on.
    GG(d, a, b, c, X(6), S22, 0xc040b340);
    GG(c, d, a, b, X(11), S23, 0x265e5a51);
    GG(b, c, d, a, X(0), S24, 0xe9b6c7aa);
    GG(a, b, c, d, X(5), S21, 0xd62f105d);
    GG(d, a, b, c, X(10), S22, 0x02441453);
    GG(c, d, a, b, X(15), S23, 0xd8a1e681);
    GG(b, c, d, a, X(4), S24, 0xe7d3fbc8);
    GG(a, b, c, d, X(9), S21, 0x21e1cde6);
    GG(d, a, b, c, X(14), S22, 0xc33707d6);
    GG(c, d, a, b, X(3), S23, 0xf4d50d87);
    GG(b, c, d, a, X(8), S24, 0x455a14ed);
    GG(a, b, c, d, X(13), S21, 0xa9e3e905);
    GG(d, a, b, c, X(2), S22, 0xfcefa3f8);
    GG(c, d, a, b, X(7), S23, 0x676f02d9);
    GG(b, c, d, a, X(12), S24, 0x8d2a4c8a);

    // Round 3
    HH(a, b, c, d, X(5), S31, 0xfffa3942);
    // Here the word order is (5 + 3i) mod 16: 5, 8, 11, 14, 1.
    HH(d, a, b, c, X(8), S32, 0x8771f681);
    HH(c, d, a, b, X(11), S33, 0x6d9d6122);
    HH(b, c, d, a, X(14), S34, 0xfde5380c);
    HH(a, b, c, d, X(1), S31, 0xa4beea44);
    HH(d, a, b, c, X(4), S32, 0x4bdecfa9);
    HH(c, d, a, b, X(7), S33, 0xf6bb4b60);
    HH(b, c, d, a, X(10), S34, 0xbebfbc70);
    HH(a, b, c, d, X(13), S31, 0x289b7ec6);
    HH(d, a, b, c, X(0), S32, 0xeaa127fa);
    HH(c, d, a, b, X(3), S33, 0xd4ef3085);
    HH(b, c, d, a, X(6), S34, 0x04881d05);
    HH(a, b, c, d, X(9), S31, 0xd9d4d039);
    HH(d, a, b, c, X(12), S32, 0xe6db99e5);
    HH(c, d, a, b, X(15), S33, 0x1fa27cf8);
    HH(b, c, d, a, X(2), S34, 0xc4ac5665);

    // Round 4
    II(a, b, c, d, X(0), S41, 0xf4292244);
    // Here it is 7i mod 16: 0, 7, 14, 5.
    II(d, a, b, c, X(7), S42, 0x432aff97);
    II(c, d, a, b, X(14), S43, 0xab9423a7);
    II(b, c, d, a, X(5), S44, 0xfc93a039);
    II(a, b, c, d, X(12), S41, 0x655b59c3);
    II(d, a, b, c, X(3), S42, 0x8f0ccc92);
    II(c, d, a, b, X(10), S43, 0xffeff47d);
    II(b, c, d, a, X(1), S44, 0x85845dd1);
    II(a, b, c, d, X(8), S41, 0x6fa87e4f);
    II(d, a, b, c, X(15), S42, 0xfe2ce6e0);
    II(c, d, a, b, X(6), S43, 0xa3014314);
    II(b, c, d, a, X(13), S44, 0x4e0811a1);
    II(a, b, c, d, X(4), S41, 0xf7537e82);
    II(d, a, b, c, X(11), S42, 0xbd3af235);
    II(c, d, a, b, X(2), S43, 0x2ad7d2bb);
    II(b, c, d, a, X(9), S44, 0xeb86d391);

#undef X
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

}  // namespace

// Writes the words low byte first by shifting, so the result doesn't depend on the machine's byte
// order. nLength counts bytes and must be a multiple of 4, as whole words are written.
void TktMD5::Encode(uint8_t* dest, const uint32_t* src, uint32_t nLength) {
  for (uint32_t i = 0, j = 0; j < nLength; ++i, j += 4) {
    dest[j] = static_cast<uint8_t>(src[i]);
    dest[j + 1] = static_cast<uint8_t>(src[i] >> 8);
    dest[j + 2] = static_cast<uint8_t>(src[i] >> 16);
    dest[j + 3] = static_cast<uint8_t>(src[i] >> 24);
  }
}

void TktMD5::Transform(const uint8_t* block) {
  Blocks(m_State, block, 1);
}

// --- Routines ---------------------------------------------------------------

namespace {

// Feeds a buffer of any size through Update, whose count is 32-bit.
void UpdateLarge(TktMD5& md5, const uint8_t* data, int64_t size) {
  // A piece of 1 GiB fits the 32-bit length; 2.5 GiB becomes calls of 1, 1 and 0.5 GiB. A size of
  // 0 makes no call.
  constexpr int64_t kPiece = int64_t{1} << 30;
  while (size > 0) {
    const int64_t n = std::min(size, kPiece);
    md5.Update(data, static_cast<uint32_t>(n));
    data += n;
    size -= n;
  }
}

}  // namespace

rtl::AnsiString ktPrintMD5(const uint8_t* ADigest) {
  return kthash_internal::HexDigits(ADigest, 16);
}

rtl::AnsiString ktMD5String(const rtl::AnsiString& AValue) {
  TktMD5 md5;
  UpdateLarge(md5, reinterpret_cast<const uint8_t*>(AValue.data()),
              static_cast<int64_t>(AValue.size()));
  md5.Finalize();
  return ktPrintMD5(md5.Digest());
}

rtl::AnsiString ktMD5Stream(rtl::TStream& AStream) {
  TktMD5 md5;
  kthash_internal::FeedStream(AStream, [&md5](const uint8_t* data, size_t size) {
    // The narrowing loses nothing, as FeedStream hands out at most 1 GiB at a time.
    md5.Update(data, static_cast<uint32_t>(size));
  });
  md5.Finalize();
  return ktPrintMD5(md5.Digest());
}

rtl::AnsiString ktMD5File(const rtl::String& AFileName) {
  // The open mode asks that others be kept from writing to the file while it is being read.
  rtl::TFileStream file(AFileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  return ktMD5Stream(file);
}

// A count of 0 or less gives the digest of the empty message, without reading AInput. AOutput must
// have room for 16 bytes.
void ktMD5Buf(const void* AInput, int32_t ACount, void* AOutput) {
  TktMD5 md5;
  if (ACount > 0) md5.Update(static_cast<const uint8_t*>(AInput), static_cast<uint32_t>(ACount));
  md5.Finalize();
  std::memcpy(AOutput, md5.Digest(), 16);
}
