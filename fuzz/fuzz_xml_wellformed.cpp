// Fuzz target: kt xml check's well-formedness check on any bytes. It either passes or
// raises TktInvalidXMLException with a reason and a position inside the text. The content
// walk of kt xml format gives the same verdict, and a well-formed document has its own
// content.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <doZeraDazivod23/core/ktCoreExceptions.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include "kt/XmlContent.h"
#include "kt/XmlWellFormed.h"

namespace {

// The verdict of a check: empty when it passes, else the reason and the byte.
std::string Verdict(void (*check)(std::string_view), std::string_view bytes, size_t size) {
  try {
    check(bytes);
    return {};
  } catch (const TktInvalidXMLException& e) {
    // Text read as ISO-8859-1 or UTF-16 takes at most twice its bytes as UTF-8.
    if (e.Reason().empty() || e.Line() < 1 || e.Column() < 1 || e.Offset() < 0 ||
        static_cast<uint64_t>(e.Offset()) > 2 * size + 3)
      std::abort();
    return rtl::StringToUtf8(e.Reason()) + " @" + std::to_string(e.Offset());
  }
}

void Walk(std::string_view bytes) {
  struct Events : kt::XmlEvents {
    void Event(const kt::XmlEvent& e) override {
      if (e.At > e.Source.size() || e.SourceOf(e.Value.size()) > e.Source.size()) std::abort();
    }
  } events;
  kt::WalkXml(bytes, events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string verdict = Verdict(kt::CheckWellFormed, bytes, size);
  if (Verdict(Walk, bytes, size) != verdict) std::abort();
  if (verdict.empty() && kt::XmlContent(bytes).FirstDifference(bytes)) std::abort();
  return 0;
}
