// The SHA-256 and SHA-1 engines (FIPS 180-4) on the block functions, and the routines built
// on them.
#include <doZeraDazivod23/hashing/ktSHA.h>

#include <cstring>

#include "hashing/ktDigest.h"
#include "hashing/ktSHABlocks.h"

namespace {

// The buffering both engines share: whole blocks go to blocks(state, data, count), the
// rest waits in buffer; count is the number of bytes added so far.
template <class Blocks>
void Absorb(uint32_t* state, uint8_t* buffer, uint64_t& count, const uint8_t* data, size_t size,
            Blocks blocks) {
  // The bytes waiting in buffer follow from the total alone, so used has to be taken before size
  // is added.
  size_t used = static_cast<size_t>(count % 64);
  count += size;
  if (used != 0) {
    const size_t take = size < 64 - used ? size : 64 - used;
    std::memcpy(buffer + used, data, take);
    data += take;
    size -= take;
    used += take;
    // The block is still short, so everything given is now in buffer and nothing is left to do.
    if (used < 64) return;
    blocks(state, buffer, 1);
  }
  if (size >= 64) {
    // Whole blocks are hashed where they lie, without a copy. With 60 bytes waiting and 150
    // arriving, 4 fill the buffer, 128 go through here and 18 remain.
    blocks(state, data, size / 64);
    data += size / 64 * 64;
    size %= 64;
  }
  // The buffer is empty at this point, either from the start or because its block was just run, so
  // the rest goes to its beginning.
  if (size != 0) std::memcpy(buffer, data, size);
}

// 0x80, zeros to 56 bytes modulo 64, then the bit count big-endian; the state words are
// then written big-endian to digest.
template <class Blocks>
void Pad(uint32_t* state, size_t words, uint8_t* buffer, uint64_t& count, uint8_t* digest,
         Blocks blocks) {
  // Taken before the padding is absorbed, because Absorb adds the padding to count too.
  const uint64_t bits = count * 8;
  const size_t used = static_cast<size_t>(count % 64);
  uint8_t tail[128] = {0x80};
  // Between 1 and 64 bytes, so with the length at most 72 of tail's 128 are used. A 3-byte message
  // gets 53 bytes of padding plus 8 of length, 64 in all; with 60 bytes waiting it is 60 plus 8,
  // which ends a second block.
  const size_t padLength = used < 56 ? 56 - used : 120 - used;
  for (int i = 0; i < 8; ++i) tail[padLength + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  // Padding and length end exactly on a block boundary, so all of the message is in state when the
  // digest is written.
  Absorb(state, buffer, count, tail, padLength + 8, blocks);
  for (size_t i = 0; i < words; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state[i] >> (24 - 8 * j));
  }
  // With the state zeroed, the engine must go through Init before it takes another message; the
  // digest is untouched.
  std::memset(state, 0, words * sizeof(uint32_t));
  std::memset(buffer, 0, 64);
  count = 0;
}

// The routines of one engine.
template <class Engine>
rtl::AnsiString OfString(const rtl::AnsiString& value) {
  // A fresh engine per call starts from its constructor's Init, so no state passes between calls.
  Engine engine;
  engine.Update(reinterpret_cast<const uint8_t*>(value.data()), value.size());
  engine.Finalize();
  return kthash_internal::HexDigits(engine.Digest(), Engine::DigestSize);
}

template <class Engine>
rtl::AnsiString OfStream(rtl::TStream& stream) {
  Engine engine;
  kthash_internal::FeedStream(
      stream, [&engine](const uint8_t* data, size_t size) { engine.Update(data, size); });
  engine.Finalize();
  return kthash_internal::HexDigits(engine.Digest(), Engine::DigestSize);
}

template <class Engine>
void OfBuffer(const void* input, int32_t count, void* output) {
  Engine engine;
  // For a count of 0 or less input isn't read, and the result is the digest of the empty message.
  if (count > 0) engine.Update(static_cast<const uint8_t*>(input), static_cast<size_t>(count));
  engine.Finalize();
  // The caller's output must hold DigestSize bytes.
  std::memcpy(output, engine.Digest(), Engine::DigestSize);
}

}  // namespace

// --- SHA-256 ----------------------------------------------------------------

TktSHA256::TktSHA256() {
  Init();
}

void TktSHA256::Init() {
  // The first 32 bits of the fractional parts of the square roots of the first 8 primes.
  static constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(FState, kInitial, sizeof FState);
  // Resetting the count is enough to discard buffered bytes, since Absorb derives the fill of
  // FBuffer from it.
  FCount = 0;
}

void TktSHA256::Update(const uint8_t* AInput, size_t ASize) {
  Absorb(FState, FBuffer, FCount, AInput, ASize, kthash_internal::Sha256Blocks);
}

void TktSHA256::Finalize() {
  // All eight state words go into the digest, 32 bytes.
  Pad(FState, 8, FBuffer, FCount, FDigest, kthash_internal::Sha256Blocks);
}

rtl::AnsiString ktSHA256String(const rtl::AnsiString& AValue) {
  return OfString<TktSHA256>(AValue);
}

rtl::AnsiString ktSHA256Stream(rtl::TStream& AStream) {
  return OfStream<TktSHA256>(AStream);
}

rtl::AnsiString ktSHA256File(const rtl::String& AFileName) {
  // Others are asked to be kept from writing while the file is hashed.
  rtl::TFileStream file(AFileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  return ktSHA256Stream(file);
}

void ktSHA256Buf(const void* AInput, int32_t ACount, void* AOutput) {
  OfBuffer<TktSHA256>(AInput, ACount, AOutput);
}

rtl::AnsiString ktPrintSHA256(const uint8_t* ADigest) {
  return kthash_internal::HexDigits(ADigest, TktSHA256::DigestSize);
}

// --- SHA-1 ------------------------------------------------------------------

TktSHA1::TktSHA1() {
  Init();
}

void TktSHA1::Init() {
  // The first four words equal MD5's starting state; SHA-1 adds a fifth.
  static constexpr uint32_t kInitial[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                                           0xc3d2e1f0};
  std::memcpy(FState, kInitial, sizeof FState);
  FCount = 0;
}

void TktSHA1::Update(const uint8_t* AInput, size_t ASize) {
  Absorb(FState, FBuffer, FCount, AInput, ASize, kthash_internal::Sha1Blocks);
}

void TktSHA1::Finalize() {
  // Five state words make a digest of 20 bytes.
  Pad(FState, 5, FBuffer, FCount, FDigest, kthash_internal::Sha1Blocks);
}

rtl::AnsiString ktSHA1String(const rtl::AnsiString& AValue) {
  return OfString<TktSHA1>(AValue);
}

rtl::AnsiString ktSHA1Stream(rtl::TStream& AStream) {
  return OfStream<TktSHA1>(AStream);
}

rtl::AnsiString ktSHA1File(const rtl::String& AFileName) {
  rtl::TFileStream file(AFileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  return ktSHA1Stream(file);
}

void ktSHA1Buf(const void* AInput, int32_t ACount, void* AOutput) {
  OfBuffer<TktSHA1>(AInput, ACount, AOutput);
}

// Expects the raw digest bytes, as Digest() or ktSHA1Buf gives them, and prints two digits for
// each.
rtl::AnsiString ktPrintSHA1(const uint8_t* ADigest) {
  return kthash_internal::HexDigits(ADigest, TktSHA1::DigestSize);
}
