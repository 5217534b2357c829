// Fuzz target: the strict reader through the document, with and without partial loading,
// then saving (which reads swapped-out subtrees back) and loading every swapped-out item;
// and the reader on the same bytes in one piece and handed out a few bytes a time, which
// must agree.
#include <cstdint>
#include <cstdlib>
#include <string>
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

// A stream that hands out a few bytes a time, so that tags cross the ends of the reader's
// buffer and go through its general steps.
class Trickle : public rtl::TMemoryStream {
 public:
  int64_t Read(void* buffer, int64_t count) override {
    FStep = FStep % 7 + 1;
    return TMemoryStream::Read(buffer, count < FStep ? count : FStep);
  }

 private:
  int64_t FStep = 0;
};

// The tree (or the error) as text: every item's name, texts, value, offset and state.
std::u16string Outcome(rtl::TMemoryStream& stream, bool readChildren) {
  std::u16string out;
  TktXMLItem root;
  try {
    TktXMLReader reader(stream);
    reader.ReadHeader();
    reader.ReadRootItem(root, readChildren);
  } catch (const TktInvalidXMLException& e) {
    out = u"error " + rtl::U(std::to_string(e.Offset())) + u"\n";
  }
  std::vector<const TktXMLItem*> stack{&root};
  while (!stack.empty()) {
    const TktXMLItem* item = stack.back();
    stack.pop_back();
    out += std::u16string(item->NameView()) + u"|" + std::u16string(item->TextView()) + u"|" +
           std::u16string(item->ValueView()) + u"|" + rtl::U(std::to_string(item->Offset())) +
           (item->Loaded() ? u"|L" : u"|-") + (item->Unloadable() ? u"U\n" : u"-\n");
    for (int i = item->Count() - 1; i >= 0; --i) stack.push_back(item->GetItems(i));
  }
  return out;
}

// Read straight from memory and through the trickling stream, the same bytes give the same
// tree or the same error.
void Compare(const uint8_t* data, size_t size, bool readChildren) {
  rtl::TMemoryStream whole;
  Trickle pieces;
  whole.WriteBuffer(data, static_cast<int64_t>(size));
  pieces.WriteBuffer(data, static_cast<int64_t>(size));
  whole.SetPosition(0);
  pieces.SetPosition(0);
  if (Outcome(whole, readChildren) != Outcome(pieces, readChildren)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise(data, size, false);
  Exercise(data, size, true);
  Compare(data, size, true);
  Compare(data, size, false);
  return 0;
}
