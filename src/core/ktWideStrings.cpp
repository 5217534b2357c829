/*
 * Loads a wide string list from raw UTF-16 streams and stores it as a property of a streamed
 * component. DefineProperties registers three property names that can be read, of which just
 * "UTF8W" is ever written, so data under the other two still loads. The readers share ReadItems,
 * which replaces the list's contents, and differ in how they decode one string.
 */
#include <doZeraDazivod23/core/ktUnicodeUtils.h>

#include <vector>

namespace {

// Clears the list and adds what read gives for each value of a list, inside one update.
template <class ReadOne>
void ReadItems(TktWideStrings& list, rtl::TReader& reader, ReadOne readOne) {
  // Each BeginUpdate needs its EndUpdate, on the error path too, or the list would stay in its
  // updating state. Items read before an error remain in the list.
  list.BeginUpdate();
  try {
    list.Clear();
    reader.ReadListBegin();
    while (!reader.EndOfList()) list.Add(readOne());
    reader.ReadListEnd();
  } catch (...) {
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}

}  // namespace

// Reads from the current position to the end as little-endian pairs, whatever the host's byte
// order: 41 00 gives "A". With 5 bytes left, two units are made and the last byte is dropped; with
// none left, the list's text becomes empty.
void TktWideStrings::LoadFromWStream(rtl::TStream& Stream) {
  int64_t size = Stream.Size() - Stream.Position();
  rtl::String text;
  if (size > 0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    Stream.ReadBuffer(bytes.data(), size);
    text.resize(static_cast<size_t>(size / 2));
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  SetText(text);
}

void TktWideStrings::DefineProperties(rtl::TFiler& Filer) {
  bool hasData;
  if (Filer.Ancestor() != nullptr) {
    auto* ancestor = dynamic_cast<rtl::TWideStringList*>(Filer.Ancestor());
    // An ancestor of another type counts as different. A list emptied after inheriting items also
    // differs, so it is written, as an empty list.
    hasData = ancestor == nullptr || !Equals(*ancestor);
  } else {
    hasData = Count() > 0;
  }
  Filer.DefineProperty(
      u"Strings", [this](rtl::TReader& r) { ReadData(r); }, nullptr, false);
  Filer.DefineProperty(
      u"UTF8", [this](rtl::TReader& r) { ReadDataWOld(r); }, nullptr, false);
  Filer.DefineProperty(
      u"UTF8W", [this](rtl::TReader& r) { ReadDataW(r); },
      [this](rtl::TWriter& w) { WriteDataW(w); }, hasData);
}

void TktWideStrings::ReadData(rtl::TReader& Reader) {
  // 8-bit values are text in the ANSI code page, the others wide text: ReadString's rules.
  ReadItems(*this, Reader, [&Reader] { return Reader.ReadString(); });
}

void TktWideStrings::ReadDataWOld(rtl::TReader& Reader) {
  ReadItems(*this, Reader, [&Reader] {
    rtl::TValueType kind = Reader.NextValue();
    if (kind == rtl::TValueType::vaString || kind == rtl::TValueType::vaLString)
      return rtl::Utf8ToString(Reader.ReadAnsiBytes());
    // Here the UTF-8 bytes were widened through the ANSI code page, so they are narrowed back
    // before decoding: in code page 1252 "Ã©" returns to C3 A9, which decodes to "é".
    return rtl::Utf8ToString(_UnicodeToAnsi(Reader.ReadString(), winapi::DEFAULT_CHARSET, 0));
  });
}

void TktWideStrings::ReadDataW(rtl::TReader& Reader) {
  ReadItems(*this, Reader, [&Reader] { return Reader.ReadString(); });
}

// The begin and end marks are the ones ReadItems expects around the strings.
void TktWideStrings::WriteDataW(rtl::TWriter& Writer) {
  Writer.WriteListBegin();
  for (int i = 0; i < Count(); ++i) Writer.WriteString(Get(i));
  Writer.WriteListEnd();
}
