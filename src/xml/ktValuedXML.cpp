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
#include <new>
#include <typeinfo>
#include <vector>

#include <doZeraDazivod23/xml/ktXML.h>
#include "xml/ktValuedXMLSteps.h"
#include "xml/ktXMLScan.h"
#include "xml/ktXMLSlab.h"
#include "xml/ktXMLText.h"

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

// a='x "y"' becomes a="x 'y'": the quotes swap roles inside each single-quoted value.
void DoubleQuoteValues(rtl::String& text) {
  // Mostly there is no single quote at all.
  if (!ktxml::scan::HoldsUnit(text, '\'')) return;
  size_t from = 0;
  for (;;) {
    // The next "='" from from on: a single quote after from with '=' before it.
    size_t quote = from;
    do {
      quote = ktxml::scan::FindUnit(text, u'\'', quote + 1);
      if (quote == rtl::String::npos) return;
    } while (text[quote - 1] != u'=');
    size_t close = ktxml::scan::FindUnit(text, u'\'', quote + 1);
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

// Whether a tag's bytes open a comment: a comment's name is "!--", whatever follows.
bool IsCommentStart(const uint8_t* tag, size_t size) {
  return size >= 3 && tag[0] == '!' && tag[1] == '-' && tag[2] == '-';
}

// A closed tag of size bytes into name and text: a comment at "!--", any other tag at split
// (the first blank or CR LF, kNoSplit when none; see ktxml::scan::ScanTagForSplit).
[[gnu::always_inline]] inline void SplitValuedTag(const uint8_t* tag, size_t size, size_t split,
                                                  rtl::String& name, rtl::String& text) {
  const auto* bytes = reinterpret_cast<const char*>(tag);
  if (IsCommentStart(tag, size)) {
    ktxml::AssignUtf8(name, bytes, 3);
    ktxml::AssignUtf8(text, bytes + 3, size - 3);
  } else if (split == ktxml::kNoSplit) {
    ktxml::AssignUtf8(name, bytes, size);
    text.clear();
  } else {
    ktxml::AssignUtf8(name, bytes, split);
    ktxml::AssignUtf8(text, bytes + split + 1, size - split - 1);
  }
}

// The same for a tag collected byte by byte (no angle among its bytes, so the scan finds
// the split alone). A tag cut off by the end of the stream (closed false) is the name whole,
// a comment's with the blank that would have split it after "!--". Out of the read's loop:
// the tag seldom comes this way.
[[gnu::noinline]] void SplitCollectedTag(rtl::AnsiString& bytes, bool closed, rtl::String& name,
                                         rtl::String& text) {
  const auto* tag = reinterpret_cast<const uint8_t*>(bytes.data());
  if (closed) {
    size_t split;
    ktxml::scan::ScanTagForSplit(tag, bytes.size(), split);
    SplitValuedTag(tag, bytes.size(), split, name, text);
    return;
  }
  if (IsCommentStart(tag, bytes.size())) bytes.insert(3, 1, ' ');
  ktxml::AssignUtf8(name, bytes.data(), bytes.size());
}

// Bytes of text as units beside an item's cell.
size_t UnitBytes(size_t units) {
  return units * sizeof(char16_t);
}

}  // namespace

inline ktxml::ItemSlab& TktValuedXMLReader::Slab() noexcept {
  static_assert(sizeof(ktxml::ItemSlab) == kSlabBytes && alignof(ktxml::ItemSlab) <= 8,
                "the tolerant reader's room for its slab must fit the slab");
  // The slab lives in FSlab from the constructor on; std::launder makes the bytes' address
  // the slab's (it costs the read loop about 0.3 % more instructions with gcc).
  return *std::launder(reinterpret_cast<ktxml::ItemSlab*>(FSlab));
}

TktValuedXMLReader::TktValuedXMLReader(rtl::TStream& stream) : TktXMLReader(stream) {
  ::new (static_cast<void*>(FSlab)) ktxml::ItemSlab();
}

TktValuedXMLReader::~TktValuedXMLReader() {
  rtl::Free(FSpare);
  Slab().~ItemSlab();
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
    item = TktXMLItem::NewInSlab(Slab(), 0, room);
    block = room != nullptr ? Slab().CurrentBlock() : nullptr;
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
  const uint8_t* lt = ktxml::scan::FindByte(p, static_cast<size_t>(n), '<');
  if (lt != nullptr) {
    const uint8_t* tag = lt + 1;
    const size_t rest = static_cast<size_t>(p + n - tag);
    size_t split;
    const size_t size = ktxml::scan::ScanTagForSplit(tag, rest, split);
    if (size < rest && tag[size] == '>') {
      ktxml::AssignUtf8(value, reinterpret_cast<const char*>(p), static_cast<size_t>(lt - p));
      SplitValuedTag(tag, size, split, name, text);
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
    lt = ktxml::scan::FindByte(p, static_cast<size_t>(n), '<');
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
      }
      continue;
    }
    const uint8_t* angle = ktxml::scan::FindAngle(p, static_cast<size_t>(n));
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
  SplitCollectedTag(FTagBytes, closed, name, text);
}

// The steps of a tag, from here to AddChild, are inlined into the two read loops below, which
// call them once per tag.
[[gnu::always_inline]] inline std::u16string_view TktValuedXMLReader::Steps::ReadSignificantTag(
    TktValuedXMLReader& r) {
  // The scratch texts are the reader's, so that their memory serves every item. The values
  // of skipped tags are collected only when there is one: mostly the first tag is the one.
  rtl::String& collected = r.FCollected;
  collected.clear();
  bool collecting = false;
  std::u16string_view value;
  for (;;) {
    r.ReadValuedItem(r.FName, r.FPiece, r.FText);
    const bool last = r.EndOfStream() || !IsSkipped(r.FName, r.FText);
    if (last && !collecting) {
      value = Trimmed(r.FPiece);
      break;
    }
    if (!collected.empty()) collected += u' ';
    collected += Trimmed(r.FPiece);
    collecting = true;
    if (last) {
      value = collected;
      break;
    }
  }
  DoubleQuoteValues(r.FText);
  return value;
}

[[gnu::always_inline]] inline bool TktValuedXMLReader::Steps::ReadIsStart(
    const TktValuedXMLReader& r) {
  return !IsFirstSlash(r.FName) && !(r.FName.empty() && r.FText.empty());
}

[[gnu::always_inline]] inline void TktValuedXMLReader::Steps::FillItem(TktValuedXMLReader& r,
                                                                       TktXMLItem& item,
                                                                       std::u16string_view value,
                                                                       ktxml::ItemBlock* own) {
  // What SetData of this very class does, with the texts in the read's blocks: beside the
  // cell of an item of our own when the block it lies in has the room. Our own items are of
  // this very class and new: their texts hold nothing yet.
  if (own != nullptr) {
    const size_t units = r.FName.size() + r.FText.size() + value.size();
    if (units == 0) return;
    if (auto* room = static_cast<char16_t*>(r.Slab().AllocateUncounted(own, UnitBytes(units)))) {
      auto put = [&room](ktxml::ItemText& text, std::u16string_view part) {
        if (part.empty()) return;
        ktxml::CopyUnits(room, part.data(), part.size());
        text.Adopt(room, part.size());
        room += part.size();
      };
      put(item.FName, r.FName);
      put(item.FText, r.FText);
      put(item.FValue, value);
      return;
    }
  } else if (typeid(item) != typeid(TktXMLItem)) {
    if (value.data() != r.FCollected.data() || value.size() != r.FCollected.size())
      r.FCollected.assign(value);
    item.SetData(r.FName, r.FText, r.FCollected);
    return;
  } else {
    // As SetData does: a read that made the item no longer has it as it made it.
    item.Spoil();
  }
  item.FName.Assign(r.FName, r.Slab());
  item.FText.Assign(r.FText, r.Slab());
  item.FValue.Assign(value, r.Slab());
}

bool TktValuedXMLReader::IsReadValuedXMLRootItem(TktXMLItem& item) {
  Steps::FillItem(*this, item, Steps::ReadSignificantTag(*this), nullptr);
  return Steps::ReadIsStart(*this);
}

[[gnu::always_inline]] inline TktXMLItem* TktValuedXMLReader::Steps::NewItem(
    TktValuedXMLReader& r, bool& own, ktxml::ItemBlock*& block) {
  r.FMade = nullptr;
  TktXMLItem* item = r.CreateItem();
  own = item != nullptr && item == r.FMade;
  block = own ? r.FMadeBlock : nullptr;
  r.FMade = nullptr;
  r.FMadeBlock = nullptr;
  return item;
}

[[gnu::always_inline]] inline void TktValuedXMLReader::Steps::AddChild(TktValuedXMLReader& r,
                                                                       size_t index,
                                                                       TktXMLItem* child,
                                                                       bool childOwn) {
  // By index: a subclass's AddItem may read with this reader, which moves the stack.
  OpenElement& parent = r.FOpen[index];
  if (parent.Own && parent.Waiting && child->FParent == nullptr) {
    // AddItem would note the move on a child that some other read made.
    if (!childOwn) child->Spoil();
    r.FChildren.push_back(child);
    return;
  }
  // Through AddItem: the children that waited go first, in their order.
  TakeChildren(r, parent);
  parent.Waiting = false;
  TktXMLItem* item = parent.Item;
  if (typeid(*item) == typeid(TktXMLItem) && !item->FItems.HasStorage() &&
      child->FParent == nullptr) {
    // What AddItem of this very class does for a first child, with the list in the read's
    // blocks.
    item->Spoil();
    child->Spoil();
    item->FItems.Assign(&child, 1, r.Slab());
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

void TktValuedXMLReader::Steps::TakeChildren(TktValuedXMLReader& r, OpenElement& element) {
  if (r.FChildren.size() <= element.Children) return;
  const size_t count = r.FChildren.size() - element.Children;
  TktXMLItem* item = element.Item;
  item->FItems.Assign(r.FChildren.data() + element.Children, count, r.Slab());
  for (size_t i = element.Children; i < r.FChildren.size(); ++i) r.FChildren[i]->FParent = item;
  r.FChildren.resize(element.Children);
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
      std::u16string_view value = Steps::ReadSignificantTag(*this);
      bool read = Steps::ReadIsStart(*this);
      if (read || !own) Steps::FillItem(*this, *current, value, block);
      if (read && !HasNoChildren(*current)) {
        FOpen.push_back(OpenElement{current, block, FChildren.size(), own, true});
        current = Steps::NewItem(*this, own, block);
        continue;
      }
      for (;;) {
        if (FOpen.size() == base) return read;
        const size_t top = FOpen.size() - 1;
        if (read) {
          TktXMLItem* child = current;
          current = nullptr;
          Steps::AddChild(*this, top, child, own);
          current = Steps::NewItem(*this, own, block);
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
                Slab().AllocateUncounted(element.Block, UnitBytes(endValue.size())));
          if (room != nullptr) {
            ktxml::CopyUnits(room, endValue.data(), endValue.size());
            element.Item->FValue.Adopt(room, endValue.size());
          } else {
            if (!element.Own) element.Item->Spoil();
            element.Item->FValue.Assign(endValue, Slab());
          }
        }
        if (own && FSpare == nullptr) {
          FSpare = current;
          FSpareBlock = block;
        } else {
          rtl::Free(current);
        }
        current = nullptr;
        Steps::TakeChildren(*this, FOpen[top]);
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
