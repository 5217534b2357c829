// Fuzz target: ktxXMLToStr on any text, and the escaping round trip.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <doZeraDazivod23/xml/ktXML.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtl::String text = rtl::Utf8ToString(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    ktxXMLToStr(text);
  } catch (const rtl::EConvertError&) {
    // A numeric reference whose digits are not an integer.
  }
  // Escaping changes NUL to a blank and normalises "&quot;"; everything else comes back.
  rtl::String escaped = ktxStrToXML(text);
  if (text.find(u'\0') == rtl::String::npos && text.find(u"&quot;") == rtl::String::npos &&
      ktxXMLToStr(escaped) != text)
    std::abort();
  return 0;
}
