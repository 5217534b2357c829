// String resource files: any input either loads or raises the library's documented errors,
// and what a load stored, written back as a resource file by the XML writer, loads again
// into the same texts.
#include <cstdint>
#include <cstdlib>

#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/xml/ktXML.h>

namespace {

// Texts that the file format cannot carry unchanged: NUL becomes a blank when escaped,
// unpaired surrogates do not survive UTF-8, and a value holding a blank, an attribute name
// and "=" right before its closing quote is found as that attribute by the item tree's
// search. (A name read with a NUL in it is kept by the dictionary as the text before the
// NUL, which may be empty: such names are skipped too.)
bool Portable(const rtl::String& text) {
  for (char16_t c : text)
    if (c == 0 || c == u'=' || (c >= 0xD800 && c <= 0xDFFF)) return false;
  return true;
}

void Load(TktStringResources& store, rtl::TStream& stream) {
  try {
    store.LoadFromStream(stream);
  } catch (const TktInvalidXMLException&) {
  } catch (const rtl::EConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtl::TMemoryStream in;
  in.WriteBuffer(data, static_cast<int64_t>(size));
  in.SetPosition(0);
  auto store = rtl::New<TktStringResources>();
  Load(*store, in);

  auto document = rtl::New<TktXMLDocument>();
  TktXMLItem& root = *document->Root();
  root.SetName(u"Resources");
  root.SetProp(u"CodePage", u"1252");
  for (const rtl::String& name : store->Names()) {
    const rtl::String text = store->Get(name);
    if (name.empty() || !Portable(name) || !Portable(text) || text.empty()) continue;
    TktXMLItem* item = root.Add(u"StrRes");
    item->SetProp(u"Name", name);
    item->SetProp(u"Text", ktxStrToXML(text));
  }
  rtl::TMemoryStream written;
  document->SaveToStream(written);
  written.SetPosition(0);
  auto back = rtl::New<TktStringResources>();
  back->LoadFromStream(written);
  for (int32_t i = 0; i < root.Count(); ++i) {
    const rtl::String name = root.Items(i)->GetProp(u"Name");
    // A text that begins with "!" loses it once more on the way back.
    rtl::String text = store->Get(name);
    if (!text.empty() && text.front() == u'!') text.erase(0, 1);
    if (back->Get(name) != text) std::abort();
  }
  return 0;
}
