// The URL-safe Base64 decoder: any bytes decode as the standard decoder decodes them once
// '-', '_' and '%' are mapped to '+', '/' and '='; and URL-safe text of any data decodes
// back to that data.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <doZeraDazivod23/hashing/ktHashUtils.h>

namespace {

std::string Mapped(std::string text, const char* from, const char* to) {
  for (char& c : text) {
    for (int i = 0; from[i] != '\0'; ++i) {
      if (c == from[i]) {
        c = to[i];
        break;
      }
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (ktBase64URLDecode(input) != ktBase64Decode(Mapped(input, "-_%", "+/="))) std::abort();
  const std::string urlSafe = Mapped(ktBase64Encode(input), "+/=", "-_%");
  if (ktBase64URLDecode(urlSafe) != input) std::abort();
  return 0;
}
