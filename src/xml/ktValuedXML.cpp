// The tolerant reader and the document that walks a foreign file element by element.
#include <cstring>
#include <typeinfo>
#include <vector>

#include <doZeraDazivod23/xml/ktXML.h>
#include "xml/ktXMLText.h"

namespace {

[[noreturn]] void RaiseAbstract() {
  throw rtl::EAbstractError(u"Abstract Error");
}

bool IsSkipped(const rtl::String& name, const rtl::String& text) {
  return (name.empty() && text.empty()) || name == u"?xml" || name == u"!--" || name == u"!DOCTYPE";
}

// Characters with codes up to 32 come off both ends.
std::u16string_view Trimmed(const rtl::String& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] <= 32) ++begin;
  while (end > begin && text[end - 1] <= 32) --end;
  return std::u16string_view(text).substr(begin, end - begin);
}

// a='x "y"' becomes a="x 'y'": the quotes swap roles inside each single-quoted value.
void DoubleQuoteValues(rtl::String& text) {
  size_t from = 0;
  for (;;) {
    size_t open = text.find(u"='", from);
    if (open == rtl::String::npos) return;
    size_t close = text.find(u'\'', open + 2);
    if (close == rtl::String::npos) return;
    text[open + 1] = u'"';
    for (size_t i = open + 2; i < close; ++i)
      if (text[i] == u'"') text[i] = u'\'';
    text[close] = u'"';
    from = close + 1;
  }
}

bool HasNoChildren(const TktXMLItem& item) {
  return TktValuedXMLReader::IsLastSlash(item.TextView()) ||
         TktValuedXMLReader::IsFirstNumberSign(item.NameView()) ||
         TktValuedXMLReader::IsLastSlash(item.NameView()) || item.NameView() == u"![CDATA[";
}

}  // namespace

TktValuedXMLReader::TktValuedXMLReader(rtl::TStream& stream) : TktXMLReader(stream) {}

TktValuedXMLReader::~TktValuedXMLReader() = default;

void TktValuedXMLReader::HandleNestedTagStart() {
  RaiseAbstract();
}

TktXMLItem* TktValuedXMLReader::CreateItem() {
  // In a cell of the read's blocks; freed singly like any item.
  char16_t* room = nullptr;
  return TktXMLItem::NewInSlab(FSlab, 0, room);
}

void TktValuedXMLReader::AddChar(rtl::AnsiString& buffer, int32_t& count, uint8_t b) {
  if (count < 0) count = 0;
  if (static_cast<size_t>(count) >= buffer.size())
    buffer.resize(buffer.empty() ? 1 : buffer.size() * 2);
  buffer[static_cast<size_t>(count++)] = static_cast<char>(b);
}

void TktValuedXMLReader::ReadValuedItem(rtl::String& name, rtl::String& value, rtl::String& text) {
  name.clear();
  value.clear();
  text.clear();
  if (EndOfStream()) return;
  FValueBytes.clear();
  FTagBytes.clear();

  // The text before the tag, up to and without the '<'.
  bool inTag = false;
  while (!inTag) {
    int64_t n = Available();
    if (n == 0) break;
    const uint8_t* p = BufferAt();
    const auto* lt = static_cast<const uint8_t*>(std::memchr(p, '<', static_cast<size_t>(n)));
    int64_t run = lt ? lt - p : n;
    FValueBytes.append(reinterpret_cast<const char*>(p), static_cast<size_t>(run));
    Consume(lt ? run + 1 : run);
    inTag = lt != nullptr;
  }

  // The tag, up to the '>'.
  bool closed = false;
  while (inTag && !closed) {
    int64_t n = Available();
    if (n == 0) break;
    const uint8_t* p = BufferAt();
    if (FTagBytes.size() < 3) {
      uint8_t b = *p;
      Consume(1);
      if (b == '<') {
        HandleNestedTagStart();
      } else if (b == '>') {
        closed = true;
      } else {
        FTagBytes += static_cast<char>(b);
        if (FTagBytes.size() == 3 && FTagBytes[0] == '!' && FTagBytes[1] == '-' &&
            FTagBytes[2] == '-')
          FTagBytes += ' ';
      }
      continue;
    }
    const uint8_t* angle = ktxml::FindAngle(p, static_cast<size_t>(n));
    int64_t run = angle != nullptr ? angle - p : n;
    FTagBytes.append(reinterpret_cast<const char*>(p), static_cast<size_t>(run));
    if (run == n) {
      Consume(run);
      continue;
    }
    uint8_t b = p[run];
    Consume(run + 1);
    if (b == '>') {
      closed = true;
    } else {
      HandleNestedTagStart();
    }
  }

  ktxml::AssignUtf8(value, FValueBytes.data(), FValueBytes.size());
  size_t split = rtl::AnsiString::npos;
  if (closed) {
    // The first blank, or the first CR LF when that comes before it.
    const char* bytes = FTagBytes.data();
    const size_t size = FTagBytes.size();
    for (size_t i = 0; i < size; ++i) {
      if (bytes[i] == ' ' || (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n')) {
        split = i;
        break;
      }
    }
  }
  if (split != rtl::AnsiString::npos) {
    ktxml::AssignUtf8(text, FTagBytes.data() + split + 1, FTagBytes.size() - split - 1);
    FTagBytes.resize(split);
  }
  ktxml::AssignUtf8(name, FTagBytes.data(), FTagBytes.size());
}

bool TktValuedXMLReader::IsReadValuedXMLRootItem(TktXMLItem& item) {
  // The scratch texts are the reader's, so that their memory serves every item.
  rtl::String& collected = FCollected;
  rtl::String& name = FName;
  rtl::String& piece = FPiece;
  rtl::String& text = FText;
  collected.clear();
  for (;;) {
    ReadValuedItem(name, piece, text);
    if (!collected.empty()) collected += u' ';
    collected += Trimmed(piece);
    if (EndOfStream() || !IsSkipped(name, text)) break;
  }
  DoubleQuoteValues(text);
  if (typeid(item) == typeid(TktXMLItem)) {
    // What SetData of this very class does, with the texts in the read's blocks.
    item.FName.Assign(name, FSlab);
    item.FText.Assign(text, FSlab);
    item.FValue.Assign(collected, FSlab);
  } else {
    item.SetData(name, text, collected);
  }
  return !IsFirstSlash(name) && !(name.empty() && text.empty());
}

bool TktValuedXMLReader::IsReadValuedXMLItem(TktXMLItem& item) {
  // The recursive procedure unrolled onto a stack of the open elements; each child is added
  // once its own subtree is complete, as the recursion would.
  std::vector<TktXMLItem*> open;
  TktXMLItem* current = &item;
  try {
    for (;;) {
      bool read = IsReadValuedXMLRootItem(*current);
      if (read && !HasNoChildren(*current)) {
        open.push_back(current);
        current = CreateItem();
        continue;
      }
      for (;;) {
        if (open.empty()) return read;
        TktXMLItem* parent = open.back();
        if (read) {
          TktXMLItem* child = current;
          current = nullptr;
          try {
            parent->AddItem(child);
          } catch (...) {
            if (child->Parent() == nullptr) rtl::Free(child);
            throw;
          }
          current = CreateItem();
          break;
        }
        // current holds what ended parent: its end tag, or nothing at the end of the stream.
        if (IsFirstSlash(current->NameView())) parent->FValue.Assign(current->FValue.View());
        rtl::Free(current);
        current = parent;
        open.pop_back();
        read = true;
      }
    }
  } catch (...) {
    if (current != nullptr && current != &item) rtl::Free(current);
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      if (*it != &item) rtl::Free(*it);
    throw;
  }
}

TktValuedXMLDocument::TktValuedXMLDocument() = default;

TktValuedXMLDocument::~TktValuedXMLDocument() {
  FValuedXMLStreamReader.reset();
  FValuedXMLStream.reset();
}

void TktValuedXMLDocument::BeforeReadRoot() {
  RaiseAbstract();
}

rtl::Owned<TktValuedXMLReader> TktValuedXMLDocument::CreateValuedReader() {
  RaiseAbstract();
}

void TktValuedXMLDocument::InitValuedXMLFile(const rtl::String& fileName) {
  DeleteTempFile();
  FValuedXMLStreamReader.reset();
  FValuedXMLStream.reset();
  FValuedXMLStream = rtl::New<rtl::TFileStream>(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  FValuedXMLStreamReader = CreateValuedReader();
  Root()->Clear();
  Root()->SetOffset(0);
  BeforeReadRoot();
  if (FValuedXMLStreamReader) FValuedXMLStreamReader->IsReadValuedXMLRootItem(*Root());
}

bool TktValuedXMLDocument::IsReadItem(TktXMLItem& item) {
  return FValuedXMLStreamReader && FValuedXMLStreamReader->IsReadValuedXMLItem(item);
}

void TktValuedXMLDocument::DoneValuedXMLFile() {
  FValuedXMLStreamReader.reset();
  AdoptStream(std::move(FValuedXMLStream));
}
