// Base64 with the standard alphabet, and its tolerant decoder.
#include <array>
#include <bit>
#include <cstring>

#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include "hashing/ktBase64Blocks.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet decodes as 0, the same as 'A'.
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

// The values of a character in each place of a group of four, already shifted, so that
// a group is four lookups or-ed together.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeShiftedTables() {
  std::array<std::array<uint32_t, 256>, 4> tables{};
  for (int c = 0; c < 256; ++c) {
    for (int place = 0; place < 4; ++place) {
      tables[place][c] = uint32_t{kDecode[c]} << (18 - 6 * place);
    }
  }
  return tables;
}
constexpr auto kShifted = MakeShiftedTables();

// The two characters of each 12-bit value, for encoding three bytes with two lookups.
constexpr std::array<char, 8192> MakePairTable() {
  std::array<char, 8192> pairs{};
  for (int v = 0; v < 4096; ++v) {
    pairs[2 * v] = kAlphabet[v >> 6];
    pairs[2 * v + 1] = kAlphabet[v & 63];
  }
  return pairs;
}
constexpr auto kPairs = MakePairTable();

}  // namespace

rtl::AnsiString ktBase64Encode(const rtl::AnsiString& AValue) {
  const size_t length = AValue.size();
  if (length == 0) return {};
  rtl::AnsiString result(4 * ((length + 2) / 3), '\0');
  const auto* in = reinterpret_cast<const uint8_t*>(AValue.data());
  char* out = result.data();
  // Vector blocks where the processor has them, then the table code for the rest.
  size_t i = kthash_internal::Base64EncodeBlocks(in, length, out);
  out += i / 3 * 4;
  // Six bytes (read as eight) make eight characters: four pair lookups, one 8-byte store.
  for (; i + 8 <= length; i += 6) {
    uint64_t v;
    std::memcpy(&v, in + i, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    char chars[8];
    std::memcpy(chars, &kPairs[2 * ((v >> 52) & 0xFFF)], 2);
    std::memcpy(chars + 2, &kPairs[2 * ((v >> 40) & 0xFFF)], 2);
    std::memcpy(chars + 4, &kPairs[2 * ((v >> 28) & 0xFFF)], 2);
    std::memcpy(chars + 6, &kPairs[2 * ((v >> 16) & 0xFFF)], 2);
    std::memcpy(out, chars, 8);
    out += 8;
  }
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(out, &kPairs[2 * (v >> 12)], 2);
    std::memcpy(out + 2, &kPairs[2 * (v & 0xFFF)], 2);
    out += 4;
  }
  const size_t rest = length - i;
  if (rest == 1) {
    out[0] = kAlphabet[in[i] >> 2];
    out[1] = kAlphabet[(in[i] & 3) << 4];
    out[2] = '=';
    out[3] = '=';
  } else if (rest == 2) {
    out[0] = kAlphabet[in[i] >> 2];
    out[1] = kAlphabet[((in[i] & 3) << 4) | (in[i + 1] >> 4)];
    out[2] = kAlphabet[(in[i + 1] & 15) << 2];
    out[3] = '=';
  }
  return result;
}

rtl::AnsiString ktBase64Decode(const rtl::AnsiString& AValue) {
  size_t n = AValue.size();
  size_t pads = 0;
  while (n > 0 && AValue[n - 1] == '=') --n, ++pads;
  if (n == 0) return {};
  rtl::AnsiString result(n * 3 / 4, '\0');
  const auto* in = reinterpret_cast<const uint8_t*>(AValue.data());
  auto* out = reinterpret_cast<uint8_t*>(result.data());
  uint8_t* const outEnd = out + result.size();
  const auto group = [&](size_t at) {
    return kShifted[0][in[at]] | kShifted[1][in[at + 1]] | kShifted[2][in[at + 2]] |
           kShifted[3][in[at + 3]];
  };
  size_t i = kthash_internal::Base64DecodeBlocks(in, n, out, result.size());
  out += i / 4 * 3;
  // Two groups at a time with one 8-byte store while the result has room for it; the two
  // spare bytes are overwritten by what follows.
  for (; i + 8 <= n && outEnd - out >= 8; i += 8) {
    const uint64_t v = (uint64_t{group(i)} << 40) | (uint64_t{group(i + 4)} << 16);
    const uint64_t bytes = std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
    std::memcpy(out, &bytes, 8);
    out += 6;
  }
  for (; i + 4 <= n; i += 4) {
    const uint32_t v = group(i);
    out[0] = static_cast<uint8_t>(v >> 16);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v);
    out += 3;
  }
  // A last partial group: whole bytes are written, the bits left over are kept.
  uint8_t kept = 0;
  switch (n - i) {
    case 1:
      kept = static_cast<uint8_t>(kDecode[in[i]] << 2);
      break;
    case 2:
      out[0] = static_cast<uint8_t>((kDecode[in[i]] << 2) | (kDecode[in[i + 1]] >> 4));
      kept = static_cast<uint8_t>(kDecode[in[i + 1]] << 4);
      break;
    case 3:
      out[0] = static_cast<uint8_t>((kDecode[in[i]] << 2) | (kDecode[in[i + 1]] >> 4));
      out[1] = static_cast<uint8_t>((kDecode[in[i + 1]] << 4) | (kDecode[in[i + 2]] >> 2));
      kept = static_cast<uint8_t>(kDecode[in[i + 2]] << 6);
      break;
    default:
      break;
  }
  // Unpadded text keeps its leftover bits as one more byte when they are not 0.
  if (pads == 0 && kept != 0) result.push_back(static_cast<char>(kept));
  return result;
}

rtl::AnsiString ktBase64URLDecode(const rtl::AnsiString& AValue) {
  rtl::AnsiString standard = AValue;
  for (char& c : standard) {
    if (c == '-')
      c = '+';
    else if (c == '_')
      c = '/';
    else if (c == '%')
      c = '=';
  }
  return ktBase64Decode(standard);
}
