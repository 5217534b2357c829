// A multiply-and-fold hash: 16 bytes per step, each 64-bit half mixed with the running value
// and the seed through one full 64x64-bit product, whose two halves are folded together.
#include "containers/ktKeyHash.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <random>

namespace {

constexpr uint64_t kOdd0 = 0xa0761d6478bd642full, kOdd1 = 0xe7037ed1a0b428dbull,
                   kOdd2 = 0x8ebc6af09c88c6e3ull, kOdd3 = 0x589965cc75374cc3ull;

__extension__ using Wide = unsigned __int128;

inline uint64_t Fold(uint64_t a, uint64_t b) {
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

inline uint64_t Read8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint64_t Read4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t MakeSeed() {
  // The clock as well, should the device be a fixed sequence or missing.
  uint64_t seed =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    seed ^= (uint64_t{device()} << 32) ^ device();
  } catch (const std::exception&) {
    // No entropy source: the clock alone.
  }
  return Fold(seed ^ kOdd0, kOdd1) | 1;
}

uint64_t Seed() {
  static const uint64_t seed = MakeSeed();
  return seed;
}

}  // namespace

namespace ktcontainers_internal {

uint32_t KeyHash(const void* AData, size_t ASize) {
  const uint64_t seed = Seed();
  const auto* p = static_cast<const uint8_t*>(AData);
  size_t n = ASize;
  uint64_t h = Fold(seed ^ kOdd0, uint64_t{n} ^ kOdd1);
  for (; n > 16; p += 16, n -= 16) h = Fold(Read8(p) ^ kOdd1 ^ h, Read8(p + 8) ^ seed);
  // The last 1 to 16 bytes, read as two words that may overlap.
  uint64_t a = 0, b = 0;
  if (n >= 8) {
    a = Read8(p);
    b = Read8(p + n - 8);
  } else if (n >= 4) {
    a = Read4(p);
    b = Read4(p + n - 4);
  } else if (n > 0) {
    a = (uint64_t{p[0]} << 16) | (uint64_t{p[n / 2]} << 8) | p[n - 1];
  }
  h = Fold(a ^ kOdd2 ^ h, b ^ kOdd3 ^ seed);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t MixHash(uint32_t AHash) {
  const uint64_t h = Fold(uint64_t{AHash} ^ kOdd2 ^ Seed(), kOdd3);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t KeyHashForTests(const void* AData, size_t ASize) {
  return KeyHash(AData, ASize);
}

}  // namespace ktcontainers_internal
