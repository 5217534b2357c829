// Base64: both decoders take any bytes; encoding and decoding round-trip; and the vector
// code paths give what the scalar code gives for the same input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include <doZeraDazivod23/hashing/ktSimd.h>

namespace {

// The codec's answer on the scalar code, whatever the processor has.
template <class Codec>
std::string Scalar(Codec codec, const std::string& input) {
  const TktSimdLevel level = ktSimdLevel();
  ktSetSimdLevel(TktSimdLevel::Scalar);
  std::string result = codec(input);
  ktSetSimdLevel(level);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string decoded = ktBase64Decode(input);
  if (decoded.size() > size) std::abort();  // never more than 3 bytes per 4 characters, plus one
  if (decoded != Scalar(ktBase64Decode, input)) std::abort();
  if (ktBase64URLDecode(input) != Scalar(ktBase64URLDecode, input)) std::abort();
  const std::string encoded = ktBase64Encode(input);
  if (encoded != Scalar(ktBase64Encode, input)) std::abort();
  if (ktBase64Decode(encoded) != input) std::abort();
  return 0;
}
