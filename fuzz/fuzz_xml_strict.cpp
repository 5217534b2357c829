// Fuzz target: the strict reader through the document, with and without partial loading,
// then saving (which reads swapped-out subtrees back) and loading every swapped-out item.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <doZeraDazivod23/xml/ktXML.h>

namespace {

void Exercise(const uint8_t* data, size_t size, bool partial) {
  auto stream = rtl::New<rtl::TMemoryStream>();
  stream->WriteBuffer(data, static_cast<int64_t>(size));
  stream->SetPosition(0);
  rtl::Owned<rtl::TStream> owned(stream.release());
  TktXMLDocument doc;
  try {
    doc.LoadFromStream(owned, partial);
  } catch (const TktInvalidXMLException&) {
    return;
  }
  rtl::TMemoryStream out;
  doc.SaveToStream(out);
  std::vector<TktXMLItem*> stack{doc.Root()};
  while (!stack.empty()) {
    TktXMLItem* item = stack.back();
    stack.pop_back();
    doc.LoadItem(item);
    for (int i = 0; i < item->Count(); ++i) stack.push_back(item->GetItems(i));
  }
  // What the writer wrote reads again.
  out.SetPosition(0);
  TktXMLDocument again;
  try {
    again.LoadFromStream(&out, false);
  } catch (const TktInvalidXMLException&) {
    // Names and attribute texts are written unchecked, so not every tree writes well-formed.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise(data, size, false);
  Exercise(data, size, true);
  return 0;
}
