// Fuzz target: the tolerant reader, element by element to the end of the input.
#include <cstdint>

#include <doZeraDazivod23/xml/ktXML.h>

namespace {

class Reader : public TktValuedXMLReader {
 public:
  using TktValuedXMLReader::TktValuedXMLReader;
  void HandleNestedTagStart() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  Reader reader(stream);
  TktXMLItem root;
  reader.IsReadValuedXMLRootItem(root);
  for (int guard = 0; !reader.EndOfStream() && guard < 1 << 20; ++guard) {
    TktXMLItem item;
    reader.IsReadValuedXMLItem(item);
    try {
      item.GetProp(u"a");
    } catch (const rtl::EConvertError&) {
      // A malformed numeric reference in a foreign attribute.
    }
  }
  return 0;
}
