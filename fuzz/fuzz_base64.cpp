// Base64: both decoders take any bytes; encoding and decoding round-trip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <doZeraDazivod23/hashing/ktHashUtils.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string decoded = ktBase64Decode(input);
  if (decoded.size() > size) std::abort();  // never more than 3 bytes per 4 characters, plus one
  ktBase64URLDecode(input);
  if (ktBase64Decode(ktBase64Encode(input)) != input) std::abort();
  return 0;
}
