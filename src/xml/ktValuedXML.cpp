// The tolerant reader and the document that walks a foreign file element by element.
//
// ReadValuedItem takes the common case, where the text before the tag and the whole tag lie
// in the read-ahead buffer with no '<' inside the tag, in two vector scans and decodes the
// parts where they stand; everything else goes byte by byte as the tag arrives.
//
// IsReadValuedXMLItem tells the items the default CreateItem made for it ("our own") from
// the others: nobody but the read sees them until the element is handed to its parent, so
// their texts go beside their cells in the read's blocks (freed with the cell, never one by
// one), the children of an open one wait on a stack until it closes and then get their list
// in one piece, and an item made for an end tag is never filled and serves the next
// CreateItem. Every other item goes element by element as before: one of a subclass gets
// SetData and AddItem, and rtl::Free when it held an end tag; for one of this very class the
// reader does what those would do, with its texts and first child list in the read's blocks.
#include <cstring>
#include <typeinfo>
#include <vector>

#include <doZeraDazivod23/xml/ktXML.h>
#include "xml/ktXMLText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

[[noreturn]] void RaiseAbstract() {
  throw rtl::EAbstractError(u"Abstract Error");
}

bool IsSkipped(const rtl::String& name, const rtl::String& text) {
  using namespace std::string_view_literals;
  if (name.empty()) return text.empty();
  const std::u16string_view n = name;
  return (n[0] == u'?' && n == u"?xml"sv) ||
         (n[0] == u'!' && (n == u"!--"sv || n == u"!DOCTYPE"sv));
}

// Characters with codes up to 32 come off both ends.
[[gnu::always_inline]] inline std::u16string_view Trimmed(const rtl::String& text) {
  const char16_t* p = text.data();
  size_t begin = 0, end = text.size();
  while (begin < end && p[begin] <= 32) ++begin;
  while (end > begin && p[end - 1] <= 32) --end;
  return {p + begin, end - begin};
}

// The position of the first unit c in text from from on, or npos.
size_t FindUnit(std::u16string_view text, char16_t c, size_t from) {
  const char16_t* p = text.data();
  const size_t n = text.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi16(static_cast<short>(c));
  for (; i + 8 <= n; i += 8) {
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), v)));
    if (mask != 0) return i + __builtin_ctz(mask) / 2;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == c) return i;
  return std::u16string_view::npos;
}

// Whether text holds the ASCII unit c: sixteen units at a time as bytes (a unit above 0xFF
// becomes 0xFF or 0, never c), the rest one by one.
[[gnu::always_inline]] inline bool HoldsUnit(std::u16string_view text, char c) {
  const char16_t* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi8(c);
  for (; i + 16 <= n; i += 16) {
    const __m128i units =
        _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(units, v)) != 0) return true;
  }
  if (n >= 8 && i < n) {
    // The rest within the last sixteen units, or the last eight and the first eight.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + (n >= 16 ? n - 16 : 0)));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 8));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packus_epi16(a, b), v)) != 0;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == static_cast<char16_t>(c)) return true;
  return false;
}

// a='x "y"' becomes a="x 'y'": the quotes swap roles inside each single-quoted value.
void DoubleQuoteValues(rtl::String& text) {
  // Mostly there is no single quote at all.
  if (!HoldsUnit(text, '\'')) return;
  size_t from = 0;
  for (;;) {
    // The next "='" from from on: a single quote after from with '=' before it.
    size_t quote = from;
    do {
      quote = FindUnit(text, u'\'', quote + 1);
      if (quote == rtl::String::npos) return;
    } while (text[quote - 1] != u'=');
    size_t close = FindUnit(text, u'\'', quote + 1);
    if (close == rtl::String::npos) return;
    text[quote] = u'"';
    for (size_t i = quote + 1; i < close; ++i)
      if (text[i] == u'"') text[i] = u'\'';
    text[close] = u'"';
    from = close + 1;
  }
}

bool HasNoChildren(const TktXMLItem& item) {
  constexpr std::u16string_view kCData = u"![CDATA[";
  return TktValuedXMLReader::IsLastSlash(item.TextView()) ||
         TktValuedXMLReader::IsFirstNumberSign(item.NameView()) ||
         TktValuedXMLReader::IsLastSlash(item.NameView()) || item.NameView() == kCData;
}

// The rest of Decode for bytes that are not all ASCII: Widen wrote each byte as a unit, right
// for those before the first that is not, which starts a sequence; from there the shared
// decoder goes on.
[[gnu::noinline]] void DecodeSequences(rtl::String& out, const uint8_t* bytes, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    const auto high = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i))));
    if (high != 0) {
      i += static_cast<unsigned>(__builtin_ctz(high));
      break;
    }
  }
#endif
  while (bytes[i] < 0x80) ++i;
  out.resize(i + ktxml::DecodeUtf8InPlace(out.data() + i, reinterpret_cast<const char*>(bytes) + i,
                                          count - i));
}

// Replaces out with the bytes decoded as UTF-8 (malformed sequences become U+FFFD). Its
// length changes to the new one without emptying it first: mostly it then fills no new room.
[[gnu::always_inline]] inline void Decode(rtl::String& out, const uint8_t* bytes, size_t count) {
  if (out.size() != count) out.resize(count);
  if (!ktxml::Widen(out.data(), bytes, count)) DecodeSequences(out, bytes, count);
}

constexpr size_t kNoSplit = static_cast<size_t>(-1);

// The end of a tag in [p, p + n): the offset of the first '<' or '>' (n when there is none),
// and in split the offset of the first blank, or of the first CR followed by LF, before it
// (kNoSplit when there is none).
size_t ScanTag(const uint8_t* p, size_t n, size_t& split) {
  split = kNoSplit;
  auto splitsAt = [p, n](size_t at) {
    return p[at] == ' ' || (p[at] == '\r' && at + 1 < n && p[at + 1] == '\n');
  };
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), blank = _mm_set1_epi8(' '),
                cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto angle = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt))));
    if (split == kNoSplit) {
      // Blanks and CRs before the end, each CR checked for its LF.
      auto candidates = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, cr))));
      if (angle != 0) candidates &= (1u << __builtin_ctz(angle)) - 1;
      for (; candidates != 0; candidates &= candidates - 1) {
        const size_t at = i + static_cast<unsigned>(__builtin_ctz(candidates));
        if (splitsAt(at)) {
          split = at;
          break;
        }
      }
    }
    if (angle != 0) return i + static_cast<unsigned>(__builtin_ctz(angle));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '<' || p[i] == '>') return i;
    if (split == kNoSplit && splitsAt(i)) split = i;
  }
  return n;
}

// Bytes of text as units beside an item's cell.
size_t UnitBytes(size_t units) {
  return units * sizeof(char16_t);
}

}  // namespace

TktValuedXMLReader::TktValuedXMLReader(rtl::TStream& stream) : TktXMLReader(stream) {}

TktValuedXMLReader::~TktValuedXMLReader() {
  rtl::Free(FSpare);
}

void TktValuedXMLReader::HandleNestedTagStart() {
  RaiseAbstract();
}

TktXMLItem* TktValuedXMLReader::CreateItem() {
  // In a cell of the read's blocks; freed singly like any item.
  TktXMLItem* item = FSpare;
  ktxml::ItemBlock* block = FSpareBlock;
  FSpare = nullptr;
  FSpareBlock = nullptr;
  if (item == nullptr) {
    char16_t* room = nullptr;
    item = TktXMLItem::NewInSlab(FSlab, 0, room);
    block = room != nullptr ? FSlab.CurrentBlock() : nullptr;
  }
  FMade = item;
  FMadeBlock = block;
  return item;
}

void TktValuedXMLReader::AddChar(rtl::AnsiString& buffer, int32_t& count, uint8_t b) {
  if (count < 0) count = 0;
  if (static_cast<size_t>(count) >= buffer.size())
    buffer.resize(buffer.empty() ? 1 : buffer.size() * 2);
  buffer[static_cast<size_t>(count++)] = static_cast<char>(b);
}

void TktValuedXMLReader::ReadValuedItem(rtl::String& name, rtl::String& value, rtl::String& text) {
  // The three are emptied first; the common case below, which fills all three, leaves them
  // to the decoding (which then mostly needs to fill no new room).
  auto clear = [&] {
    name.clear();
    value.clear();
    text.clear();
  };
  if (EndOfStream()) {
    clear();
    return;
  }
  FValueBytes.clear();
  FTagBytes.clear();

  // The common case: the text before the tag and the whole tag in the buffer, and no '<' in
  // the tag. Nothing is consumed before that is known.
  int64_t n;
  try {
    n = Available();
  } catch (...) {
    clear();
    throw;
  }
  const uint8_t* p = BufferAt();
  const uint8_t* lt = ktxml::FindByte(p, static_cast<size_t>(n), '<');
  if (lt != nullptr) {
    const uint8_t* tag = lt + 1;
    const size_t rest = static_cast<size_t>(p + n - tag);
    size_t split;
    const size_t size = ScanTag(tag, rest, split);
    if (size < rest && tag[size] == '>') {
      Decode(value, p, static_cast<size_t>(lt - p));
      if (size >= 3 && tag[0] == '!' && tag[1] == '-' && tag[2] == '-') {
        // A comment: the blank that comes after "!--" splits it there.
        Decode(name, tag, 3);
        Decode(text, tag + 3, size - 3);
      } else if (split == kNoSplit) {
        Decode(name, tag, size);
        text.clear();
      } else {
        Decode(name, tag, split);
        Decode(text, tag + split + 1, size - split - 1);
      }
      Consume(tag + size + 1 - p);
      return;
    }
  }
  clear();

  // The text before the tag, up to and without the '<'.
  bool inTag = false;
  while (!inTag) {
    n = Available();
    if (n == 0) break;
    p = BufferAt();
    lt = ktxml::FindByte(p, static_cast<size_t>(n), '<');
    int64_t run = lt ? lt - p : n;
    FValueBytes.append(reinterpret_cast<const char*>(p), static_cast<size_t>(run));
    Consume(lt ? run + 1 : run);
    inTag = lt != nullptr;
  }

  // The tag, up to the '>'.
  bool closed = false;
  while (inTag && !closed) {
    n = Available();
    if (n == 0) break;
    p = BufferAt();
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

  const auto* bytes = reinterpret_cast<const uint8_t*>(FTagBytes.data());
  Decode(value, reinterpret_cast<const uint8_t*>(FValueBytes.data()), FValueBytes.size());
  if (closed) {
    // "!--" got its blank as it came, so the split finds that.
    const size_t size = FTagBytes.size();
    for (size_t i = 0; i < size; ++i) {
      if (bytes[i] == ' ' || (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n')) {
        Decode(name, bytes, i);
        Decode(text, bytes + i + 1, size - i - 1);
        return;
      }
    }
  }
  Decode(name, bytes, FTagBytes.size());
}

// The steps of a tag, from here to AddChild, are inlined into the two read loops below, which
// call them once per tag.
[[gnu::always_inline]] inline std::u16string_view TktValuedXMLReader::ReadSignificantTag() {
  // The scratch texts are the reader's, so that their memory serves every item. The values
  // of skipped tags are collected only when there is one: mostly the first tag is the one.
  rtl::String& collected = FCollected;
  collected.clear();
  bool collecting = false;
  std::u16string_view value;
  for (;;) {
    ReadValuedItem(FName, FPiece, FText);
    const bool last = EndOfStream() || !IsSkipped(FName, FText);
    if (last && !collecting) {
      value = Trimmed(FPiece);
      break;
    }
    if (!collected.empty()) collected += u' ';
    collected += Trimmed(FPiece);
    collecting = true;
    if (last) {
      value = collected;
      break;
    }
  }
  DoubleQuoteValues(FText);
  return value;
}

[[gnu::always_inline]] inline bool TktValuedXMLReader::ReadIsStart() const {
  return !IsFirstSlash(FName) && !(FName.empty() && FText.empty());
}

[[gnu::always_inline]] inline void TktValuedXMLReader::FillItem(TktXMLItem& item,
                                                                std::u16string_view value,
                                                                ktxml::ItemBlock* own) {
  // What SetData of this very class does, with the texts in the read's blocks: beside the
  // cell of an item of our own when the block it lies in has the room. Our own items are of
  // this very class and new: their texts hold nothing yet.
  if (own != nullptr) {
    const size_t units = FName.size() + FText.size() + value.size();
    if (units == 0) return;
    if (auto* room = static_cast<char16_t*>(FSlab.AllocateUncounted(own, UnitBytes(units)))) {
      auto put = [&room](ktxml::ItemText& text, std::u16string_view part) {
        if (part.empty()) return;
        ktxml::CopyUnits(room, part.data(), part.size());
        text.Adopt(room, part.size());
        room += part.size();
      };
      put(item.FName, FName);
      put(item.FText, FText);
      put(item.FValue, value);
      return;
    }
  } else if (typeid(item) != typeid(TktXMLItem)) {
    if (value.data() != FCollected.data() || value.size() != FCollected.size())
      FCollected.assign(value);
    item.SetData(FName, FText, FCollected);
    return;
  } else {
    // As SetData does: a read that made the item no longer has it as it made it.
    item.Spoil();
  }
  item.FName.Assign(FName, FSlab);
  item.FText.Assign(FText, FSlab);
  item.FValue.Assign(value, FSlab);
}

bool TktValuedXMLReader::IsReadValuedXMLRootItem(TktXMLItem& item) {
  FillItem(item, ReadSignificantTag(), nullptr);
  return ReadIsStart();
}

[[gnu::always_inline]] inline TktXMLItem* TktValuedXMLReader::NewItem(bool& own,
                                                                      ktxml::ItemBlock*& block) {
  FMade = nullptr;
  TktXMLItem* item = CreateItem();
  own = item != nullptr && item == FMade;
  block = own ? FMadeBlock : nullptr;
  FMade = nullptr;
  FMadeBlock = nullptr;
  return item;
}

[[gnu::always_inline]] inline void TktValuedXMLReader::AddChild(size_t index, TktXMLItem* child,
                                                                bool childOwn) {
  // By index: a subclass's AddItem may read with this reader, which moves the stack.
  OpenElement& parent = FOpen[index];
  if (parent.Own && parent.Waiting && child->FParent == nullptr) {
    // AddItem would note the move on a child that some other read made.
    if (!childOwn) child->Spoil();
    FChildren.push_back(child);
    return;
  }
  // Through AddItem: the children that waited go first, in their order.
  TakeChildren(parent);
  parent.Waiting = false;
  TktXMLItem* item = parent.Item;
  if (typeid(*item) == typeid(TktXMLItem) && !item->FItems.HasStorage() &&
      child->FParent == nullptr) {
    // What AddItem of this very class does for a first child, with the list in the read's
    // blocks.
    item->Spoil();
    child->Spoil();
    item->FItems.Assign(&child, 1, FSlab);
    child->FParent = item;
    return;
  }
  try {
    item->AddItem(child);
  } catch (...) {
    if (child->FParent == nullptr) rtl::Free(child);
    throw;
  }
}

void TktValuedXMLReader::TakeChildren(OpenElement& element) {
  if (FChildren.size() <= element.Children) return;
  const size_t count = FChildren.size() - element.Children;
  TktXMLItem* item = element.Item;
  item->FItems.Assign(FChildren.data() + element.Children, count, FSlab);
  for (size_t i = element.Children; i < FChildren.size(); ++i) FChildren[i]->FParent = item;
  FChildren.resize(element.Children);
}

bool TktValuedXMLReader::IsReadValuedXMLItem(TktXMLItem& item) {
  // The recursive procedure unrolled onto a stack of the open elements; each child is added
  // once its own subtree is complete, as the recursion would. A nested call (from a
  // subclass) works above the entries of this one.
  const size_t base = FOpen.size();
  const size_t childrenBase = FChildren.size();
  TktXMLItem* current = &item;
  bool own = false;
  ktxml::ItemBlock* block = nullptr;
  try {
    for (;;) {
      std::u16string_view value = ReadSignificantTag();
      bool read = ReadIsStart();
      if (read || !own) FillItem(*current, value, block);
      if (read && !HasNoChildren(*current)) {
        FOpen.push_back(OpenElement{current, block, FChildren.size(), own, true});
        current = NewItem(own, block);
        continue;
      }
      for (;;) {
        if (FOpen.size() == base) return read;
        const size_t top = FOpen.size() - 1;
        if (read) {
          TktXMLItem* child = current;
          current = nullptr;
          AddChild(top, child, own);
          current = NewItem(own, block);
          break;
        }
        // current holds what ended the element: its end tag, or nothing at the end of the
        // stream. An item of our own was not filled: the texts read are what it would hold.
        const OpenElement element = FOpen[top];
        const bool endTag = own ? IsFirstSlash(FName) : IsFirstSlash(current->NameView());
        if (endTag) {
          const std::u16string_view endValue = own ? value : current->FValue.View();
          char16_t* room = nullptr;
          if (element.Own && !endValue.empty())
            room = static_cast<char16_t*>(
                FSlab.AllocateUncounted(element.Block, UnitBytes(endValue.size())));
          if (room != nullptr) {
            ktxml::CopyUnits(room, endValue.data(), endValue.size());
            element.Item->FValue.Adopt(room, endValue.size());
          } else {
            if (!element.Own) element.Item->Spoil();
            element.Item->FValue.Assign(endValue, FSlab);
          }
        }
        if (own && FSpare == nullptr) {
          FSpare = current;
          FSpareBlock = block;
        } else {
          rtl::Free(current);
        }
        current = nullptr;
        TakeChildren(FOpen[top]);
        FOpen.pop_back();
        current = element.Item;
        own = element.Own;
        block = element.Block;
        read = true;
      }
    }
  } catch (...) {
    if (current != nullptr && current != &item) rtl::Free(current);
    for (size_t i = FChildren.size(); i > childrenBase; --i) rtl::Free(FChildren[i - 1]);
    FChildren.resize(childrenBase);
    for (size_t i = FOpen.size(); i > base; --i)
      if (FOpen[i - 1].Item != &item) rtl::Free(FOpen[i - 1].Item);
    FOpen.resize(base);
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
