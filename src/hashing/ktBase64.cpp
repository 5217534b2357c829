// Base64 with the standard alphabet, and its tolerant decoder.
#include <array>

#include "hashing/ktHashUtils.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet decodes as 0, the same as 'A'.
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

AnsiString ktBase64Encode(const AnsiString& AValue) {
  const size_t length = AValue.size();
  if (length == 0) return {};
  AnsiString result(4 * ((length + 2) / 3), '\0');
  const auto* in = reinterpret_cast<const uint8_t*>(AValue.data());
  char* out = result.data();
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = kAlphabet[v & 63];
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

AnsiString ktBase64Decode(const AnsiString& AValue) {
  size_t n = AValue.size();
  size_t pads = 0;
  while (n > 0 && AValue[n - 1] == '=') --n, ++pads;
  if (n == 0) return {};
  AnsiString result(n * 3 / 4, '\0');
  const auto* in = reinterpret_cast<const uint8_t*>(AValue.data());
  auto* out = reinterpret_cast<uint8_t*>(result.data());
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint32_t v = (uint32_t{kDecode[in[i]]} << 18) | (uint32_t{kDecode[in[i + 1]]} << 12) |
                       (uint32_t{kDecode[in[i + 2]]} << 6) | kDecode[in[i + 3]];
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

AnsiString ktBase64URLDecode(const AnsiString& AValue) {
  AnsiString standard = AValue;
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
