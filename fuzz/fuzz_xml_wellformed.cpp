// Fuzz target: kt xml check's well-formedness check on any bytes. It either passes or
// raises TktInvalidXMLException with a reason and a position inside the text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <doZeraDazivod23/core/ktCoreExceptions.h>
#include "kt/XmlWellFormed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    kt::CheckWellFormed(bytes);
  } catch (const TktInvalidXMLException& e) {
    // Text read as ISO-8859-1 or UTF-16 takes at most twice its bytes as UTF-8.
    if (e.Reason().empty() || e.Line() < 1 || e.Column() < 1 || e.Offset() < 0 ||
        static_cast<uint64_t>(e.Offset()) > 2 * size + 3)
      std::abort();
  }
  return 0;
}
