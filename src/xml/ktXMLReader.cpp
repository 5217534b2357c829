// The strict reader of the library's file format.
//
// The tag scanner (ReadTag) works on the read-ahead buffer as bytes. Outside a tag it looks
// for the next '<' with memchr and appends the text content before it, blanks dropped. A tag
// that lies whole in the buffer is found with one vector scan for '<' or '>' and split where
// it stands, without a copy; a tag that runs past the buffer's end, and every comment, is
// collected byte-wise into FTag across refills. Splitting notes whether the attribute text
// may hold the unload marker, so that only those tags are decoded to look for it.
//
// Most tags are read by FastStep, which takes one tag where it stands in the buffer when it
// has one of the common shapes (a start tag with only blanks before it, a leaf whose text and
// end tag follow, an end tag spelt as its start tag) and leaves anything else, untouched, to
// ReadTag and the general steps. Both make the same items from the same bytes.
//
// ReadRootItem is the recursive descent of one element unrolled onto an explicit stack of
// the open elements (RootRead::Stack), so any depth is safe. A start tag makes its item in
// the read's slab and pushes it; an end tag (or the end of the stream) closes the innermost
// element: its value is the text before the end tag, its completed children, collected in
// RootRead::Children while it was open, become its list in one piece, and it is handed to
// its parent. An item thus joins the tree only once its subtree is whole, so an error frees
// just the open elements and their pending children. With partial loading, a start tag that
// carries the marker has its subtree scanned through (SkipElement) instead of built.
#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <vector>

#include <doZeraDazivod23/xml/ktXML.h>
#include "xml/ktXMLReaderSteps.h"
#include "xml/ktXMLScan.h"
#include "xml/ktXMLSlab.h"
#include "xml/ktXMLText.h"

namespace {

// The read-ahead buffer takes what is left of the stream, between these bounds.
constexpr int32_t kBufferSize = 4096;
constexpr int32_t kLargeBufferSize = 64 * 1024;

using ktxml::IsBlankByte;
using ktxml::scan::SkipBlankBytes;

// Appends text content: every byte but blanks, tabs and line breaks, one character each.
void AppendContent(rtl::String& value, const uint8_t* p, int64_t n) {
  const uint8_t* end = p + n;
  while (p < end) {
    p = SkipBlankBytes(p, end);
    const uint8_t* run = p;
    while (p < end && !IsBlankByte(*p)) ++p;
    if (p > run)
      ktxml::AppendLatin1(value, reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
  }
}

// Where an empty-element tag has its slash: at the end of the name ("a/") or of the attribute
// text ("a b=\"1\"/"). The one self-closing rule of the reader's steps, for the tag's bytes
// and for its decoded texts alike; the slash belongs to neither part of the item.
enum class SlashAt { None, Name, Text };

template <class View>
inline SlashAt SelfClosing(View name, View text) {
  if (!name.empty() && name.back() == '/') return SlashAt::Name;
  if (!text.empty() && text.back() == '/') return SlashAt::Text;
  return SlashAt::None;
}

bool StartsWith(const rtl::String& s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && std::u16string_view(s).substr(0, prefix.size()) == prefix;
}

// Whether `ld="0"` (the letters in any case) stands at text[at].
bool MarkerAt(std::u16string_view text, size_t at) {
  return at + 6 <= text.size() && (text[at] | 0x20) == u'l' && (text[at + 1] | 0x20) == u'd' &&
         text[at + 2] == u'=' && text[at + 3] == u'"' && text[at + 4] == u'0' &&
         text[at + 5] == u'"';
}

// Position of the unload marker ` ld="0"` (any letter case), or npos; whole is set when the
// text is nothing but `ld="0"`.
size_t FindMarker(std::u16string_view text, bool& whole) {
  whole = false;
  for (size_t pos = text.find(u' '); pos != rtl::String::npos; pos = text.find(u' ', pos + 1))
    if (MarkerAt(text, pos + 1)) return pos;
  if (text.size() == 6 && MarkerAt(text, 0)) {
    whole = true;
    return 0;
  }
  return rtl::String::npos;
}

// Removes the marker; true when there was one.
bool RemoveMarker(rtl::String& text) {
  bool whole;
  size_t pos = FindMarker(text, whole);
  if (pos == rtl::String::npos) return false;
  text.erase(pos, whole ? 6 : 7);
  return true;
}

// The same on an item's text.
bool RemoveMarker(ktxml::ItemText& text) {
  bool whole;
  size_t pos = FindMarker(text.View(), whole);
  if (pos == rtl::String::npos) return false;
  text.Erase(pos, whole ? 6 : 7);
  return true;
}

bool HasMarker(std::u16string_view text) {
  bool whole;
  return FindMarker(text, whole) != rtl::String::npos;
}

// Whether the end tag endName ("/name") closes an element called name.
bool ClosesElement(std::u16string_view endName, std::u16string_view name) {
  if (endName.size() != name.size() + 1 || endName[0] != u'/') return false;
  // Mostly spelt the same: compared as units first, ignoring case only when that fails.
  const std::u16string_view closing = endName.substr(1);
  return std::memcmp(closing.data(), name.data(), name.size() * sizeof(char16_t)) == 0 ||
         ktxml::SameName(closing, name);
}

}  // namespace

TktXMLReader::TktXMLReader(rtl::TStream& stream) : FStream(&stream) {
  FSize = stream.Size();
  FPosition = stream.Position();
}

TktXMLReader::~TktXMLReader() {
  try {
    FStream->SetPosition(FPosition);
  } catch (...) {
    // A destructor cannot report it; the stream's own next operation will.
  }
}

void TktXMLReader::ReadBuffer() {
  // The bytes of a memory stream of these classes, whose Read would only copy them, are
  // taken where they lie, in windows of at most 1 GiB; the stream moves as a read would.
  const std::type_info& type = typeid(*FStream);
  if (type == typeid(rtl::TMemoryStream) || type == typeid(rtl::TResourceStream)) {
    auto& memory = static_cast<rtl::TCustomMemoryStream&>(*FStream);
    const int64_t at = memory.Position();
    const int64_t n = std::clamp<int64_t>(memory.Size() - at, 0, int64_t{1} << 30);
    FBufferData = memory.Memory() + at;
    memory.SetPosition(at + n);
    FBufEnd = static_cast<int32_t>(n);
    FBufPos = 0;
    return;
  }
  if (!FBuffer) {
    FBufferSize =
        static_cast<int32_t>(std::clamp<int64_t>(FSize - FPosition, kBufferSize, kLargeBufferSize));
    FBuffer.reset(new uint8_t[static_cast<size_t>(FBufferSize)]);
  }
  FBufferData = FBuffer.get();
  int64_t n = FStream->Read(FBuffer.get(), FBufferSize);
  FBufEnd = static_cast<int32_t>(std::clamp<int64_t>(n, 0, FBufferSize));
  FBufPos = 0;
}

int64_t TktXMLReader::Refill() {
  if (EndOfStream()) return 0;
  if (FBufPos == FBufEnd) {
    ReadBuffer();
    // The stream is shorter than the size it gave when the reader was made.
    if (FBufEnd == 0) throw rtl::EReadError(u"Stream read error");
  }
  return std::min<int64_t>(FBufEnd - FBufPos, FSize - FPosition);
}

uint8_t TktXMLReader::ReadFromBuffer() {
  if (Available() == 0) throw rtl::EReadError(u"Stream read error");
  uint8_t b = FBufferData[FBufPos];
  Consume(1);
  return b;
}

void TktXMLReader::SetPosition(int64_t value) {
  FStream->SetPosition(value);
  FPosition = value;
  FBufPos = 0;
  FBufEnd = 0;
}

void TktXMLReader::RaiseException() {
  RaiseAt(FPosition);
}

void TktXMLReader::RaiseAt(int64_t offset) {
  // Line and column are counted only now, from the stream's start: reading never tracks
  // them. When the stream cannot be read again they stay unknown.
  int32_t line = 0, column = 0;
  try {
    int64_t lineFeeds = 0, lineStart = 0, at = 0;
    FStream->SetPosition(0);
    uint8_t chunk[kBufferSize];
    while (at < offset) {
      const int64_t n = FStream->Read(chunk, std::min<int64_t>(kBufferSize, offset - at));
      if (n <= 0) break;
      for (int64_t i = 0; i < n; ++i) {
        if (chunk[i] != '\n') continue;
        ++lineFeeds;
        lineStart = at + i + 1;
      }
      at += n;
    }
    if (at == offset) {
      line = static_cast<int32_t>(std::min<int64_t>(lineFeeds + 1, INT32_MAX));
      column = static_cast<int32_t>(std::min<int64_t>(offset - lineStart + 1, INT32_MAX));
    }
  } catch (const rtl::Exception&) {
    // Unknown: the offset alone is reported.
  }
  // The buffer no longer matches the stream's position: the next read starts afresh.
  SetPositionQuietly();
  throw TktInvalidXMLException(u"Invalid file format", offset, line, column);
}

void TktXMLReader::RaiseAtTag() {
  RaiseAt(FTagStart >= 0 ? FTagStart : FPosition);
}

void TktXMLReader::SetPositionQuietly() noexcept {
  try {
    FStream->SetPosition(FPosition);
  } catch (...) {
    // The destructor tries again.
  }
  FBufPos = 0;
  FBufEnd = 0;
}

void TktXMLReader::ReadItem(rtl::String& name, rtl::String& text, rtl::String& value) {
  Steps::TagBytes tag;
  Steps::ReadTag(*this, tag, value);
  ktxml::AssignUtf8(name, tag.Name, tag.NameLength);
  if (tag.Text == nullptr) {
    text.clear();
  } else {
    Steps::DecodeText(*this, text, tag.Text, tag.TextLength);
  }
}

void TktXMLReader::Steps::ReadTag(TktXMLReader& r, TagBytes& tag, rtl::String& value) {
  enum class State { Outside, Tag, Comment };
  r.FTag.clear();
  r.FTagStart = -1;
  State state = State::Outside;
  int dashes = 0;
  bool closed = false;
  while (!closed) {
    int64_t n = r.Available();
    if (n == 0) break;
    const uint8_t* p = r.BufferAt();
    switch (state) {
      case State::Outside: {
        // Mostly only blanks lie between tags: they are stepped over before a search.
        const uint8_t* const end = p + n;
        const uint8_t* const q = SkipBlankBytes(p, end);
        const uint8_t* lt =
            q < end && *q == '<'
                ? q
                : static_cast<const uint8_t*>(std::memchr(q, '<', static_cast<size_t>(end - q)));
        int64_t run = lt ? lt - p : n;
        if (lt != q) AppendContent(value, q, (lt ? lt : end) - q);
        if (!lt) {
          r.Consume(run);
          break;
        }
        r.FTagStart = r.FPosition + run;
        r.Consume(run + 1);
        state = State::Tag;
        // The common case: the whole tag lies in the buffer and is split where it stands.
        const uint8_t* start = lt + 1;
        int64_t rest = n - run - 1;
        if (rest >= 3 && start[0] == '!' && start[1] == '-' && start[2] == '-') break;
        bool mayMark = false;
        const uint8_t* gt =
            ktxml::scan::ScanTagForMarker(start, static_cast<size_t>(rest), mayMark);
        if (!gt) break;
        if (*gt == '<') {
          r.Consume(gt - start + 1);
          r.RaiseAt(r.FPosition - 1);
        }
        int64_t length = gt - start;
        r.Consume(length + 1);
        SplitTag(r, reinterpret_cast<const char*>(start), static_cast<size_t>(length), tag,
                 mayMark);
        return;
      }
      case State::Tag: {
        if (r.FTag.size() < 3) {
          // The first three bytes decide whether the tag is a comment.
          uint8_t b = *p;
          r.Consume(1);
          if (b == '>') {
            closed = true;
          } else if (b == '<') {
            r.RaiseAt(r.FPosition - 1);
          } else {
            r.FTag += static_cast<char>(b);
            if (r.FTag.size() == 3 && r.FTag == "!--") {
              r.FTag.clear();
              state = State::Comment;
              dashes = 0;
            }
          }
          break;
        }
        const auto* gt = static_cast<const uint8_t*>(std::memchr(p, '>', static_cast<size_t>(n)));
        int64_t run = gt ? gt - p : n;
        if (const auto* lt =
                static_cast<const uint8_t*>(std::memchr(p, '<', static_cast<size_t>(run)))) {
          r.Consume(lt - p + 1);
          r.RaiseAt(r.FPosition - 1);
        }
        r.FTag.append(reinterpret_cast<const char*>(p), static_cast<size_t>(run));
        r.Consume(gt ? run + 1 : run);
        closed = gt != nullptr;
        break;
      }
      case State::Comment: {
        // "-->" ends a comment only when its two dashes follow a non-dash counting from a
        // multiple of three: after two dashes any byte but '>' starts the count again.
        int64_t i = 0;
        for (; i < n; ++i) {
          uint8_t b = p[i];
          if (dashes == 2) {
            if (b == '>') break;
            dashes = 0;
          } else {
            dashes = b == '-' ? dashes + 1 : 0;
          }
        }
        if (i < n) {
          r.Consume(i + 1);
          state = State::Outside;
        } else {
          r.Consume(n);
        }
        break;
      }
    }
  }
  if (state == State::Tag && !closed) r.RaiseException();
  SplitTag(r, r.FTag.data(), r.FTag.size(), tag, true);
}

[[gnu::always_inline]] inline void TktXMLReader::Steps::SplitTag(TktXMLReader& r, const char* tag,
                                                                 size_t length, TagBytes& parts,
                                                                 bool mayMark) {
  if (length > 0 && tag[length - 1] == ' ') --length;
  const auto* blank = ktxml::scan::FindByte(reinterpret_cast<const uint8_t*>(tag), length,
                                            static_cast<uint8_t>(' '));
  const size_t nameLength = blank != nullptr
                                ? static_cast<size_t>(blank - reinterpret_cast<const uint8_t*>(tag))
                                : length;
  parts = TagBytes{tag, nameLength, nullptr, 0};
  r.FTagMayHoldMarker = false;
  if (nameLength == length) return;
  parts.Text = tag + nameLength + 1;
  parts.TextLength = length - nameLength - 1;
  // From the blank after the name, which may be the marker's own.
  r.FTagMayHoldMarker = mayMark && ktxml::scan::HasMarkerBytes(tag + nameLength, tag + length);
}

[[gnu::always_inline]] inline TktXMLItem* TktXMLReader::Steps::NewTagItem(TktXMLReader& r,
                                                                          ktxml::ItemSlab& slab,
                                                                          const TagBytes& tag,
                                                                          size_t valueUnits,
                                                                          char16_t*& room) {
  TktXMLItem* item =
      TktXMLItem::NewInSlab(slab, tag.NameLength + tag.TextLength + valueUnits, room);
  if (room == nullptr) {
    // Too large for a block: the texts go to the heap as the item did.
    rtl::String name, text;
    ktxml::AssignUtf8(name, tag.Name, tag.NameLength);
    DecodeText(r, text, tag.Text, tag.TextLength);
    item->FName.Assign(name);
    item->FText.Assign(text);
    return item;
  }
  // Decoded straight into the cell: never more units than bytes.
  size_t n = ktxml::DecodeUtf8(room, tag.Name, tag.NameLength);
  item->FName.Adopt(room, n);
  room += n;
  n = DecodeText(r, room, tag.Text, tag.TextLength);
  item->FText.Adopt(room, n);
  room += n;
  return item;
}

[[gnu::always_inline]] inline TktXMLItem* TktXMLReader::Steps::NewItem(TktXMLReader& r,
                                                                       ktxml::ItemSlab& slab,
                                                                       const TagBytes& tag,
                                                                       const rtl::String& value) {
  char16_t* room = nullptr;
  TktXMLItem* item = NewTagItem(r, slab, tag, value.size(), room);
  if (room == nullptr) {
    item->FValue.Assign(value);
    return item;
  }
  if (!value.empty()) std::memcpy(room, value.data(), value.size() * sizeof(char16_t));
  item->FValue.Adopt(room, value.size());
  return item;
}

[[gnu::always_inline]] inline TktXMLItem* TktXMLReader::Steps::NewItem(TktXMLReader& r,
                                                                       ktxml::ItemSlab& slab,
                                                                       const TagBytes& tag,
                                                                       const uint8_t* content,
                                                                       size_t contentBytes) {
  char16_t* room = nullptr;
  TktXMLItem* item = NewTagItem(r, slab, tag, contentBytes, room);
  if (room == nullptr) {
    rtl::String value;
    AppendContent(value, content, static_cast<int64_t>(contentBytes));
    item->FValue.Assign(value);
    return item;
  }
  item->FValue.Adopt(room, ktxml::scan::ContentUnits(room, content, contentBytes));
  return item;
}

void TktXMLReader::ReadItem(rtl::String& name, rtl::String& text) {
  rtl::String value;
  ReadItem(name, text, value);
}

void TktXMLReader::ReadHeader() {
  rtl::String name, text;
  ReadItem(name, text);
  if (!StartsWith(name, u"?xml")) RaiseAtTag();
  rtl::String version;
  size_t at = text.find(u"version=");
  if (at != rtl::String::npos && at + 9 <= text.size()) version = text.substr(at + 9, 3);
  FOldFormat = version == u"1.0" && text.find(u"standalone=") == rtl::String::npos;
}

void TktXMLReader::Steps::DecodeText(const TktXMLReader& r, rtl::String& out, const char* bytes,
                                     size_t count) {
  if (r.FOldFormat) {
    ktxml::AssignWindows1252(out, bytes, count);
  } else {
    ktxml::AssignUtf8(out, bytes, count);
  }
}

size_t TktXMLReader::Steps::DecodeText(const TktXMLReader& r, char16_t* out, const char* bytes,
                                       size_t count) {
  return r.FOldFormat ? ktxml::DecodeWindows1252(out, bytes, count)
                      : ktxml::DecodeUtf8(out, bytes, count);
}

const rtl::String& TktXMLReader::Steps::DecodedText(const TktXMLReader& r, const TagBytes& tag,
                                                    rtl::String& text) {
  DecodeText(r, text, tag.Text, tag.TextLength);
  return text;
}

// The state of one ReadRootItem: the explicit stack of open elements, the completed children
// waiting for their parent to close, the scratch texts and the slab of the read.
struct TktXMLReader::Steps::RootRead {
  RootRead(TktXMLItem& item, bool readChildren)
      : Item(item),
        ReadChildren(readChildren),
        Keep(!(item.FName.Empty() || item.FLoaded)),
        Collect(typeid(item) == typeid(TktXMLItem)) {}

  struct Frame {
    TktXMLItem* Item;
    int64_t Start;    // offset of the element's markup, for swapping it out
    size_t Children;  // where the element's completed children begin in Children
    bool MayMark;     // the start tag may hold the unload marker
  };

  TktXMLItem& Item;
  const bool ReadChildren;
  // A swapped-out item being read back keeps its name and attribute text; the ones of its
  // tag in the stream are kept in KeptName and KeptText.
  const bool Keep;
  // The given item is of this very class, whose AddItem only appends: its own children are
  // collected as well and appended in one piece when it closes (or the read fails).
  const bool Collect;
  std::vector<Frame> Stack;
  // The completed children of the open elements below the given item, which get their list
  // whole when they complete (they are items of this class, whose AddItem does the same),
  // and first those of the given item when they are collected.
  std::vector<TktXMLItem*> Children;
  TktXMLItem* Child = nullptr;  // made and not yet on the stack or handed on
  rtl::String Name, Text, Value, KeptName, KeptText;
  ktxml::ItemSlab Slab;

  // An error frees exactly the open elements and their children, never the given item, and
  // keeps the completed children of the given item.
  // Appends the given item's collected children to its list.
  void AppendOwnChildren() {
    if (!Collect || Children.empty()) return;
    const size_t count = Stack.size() > 1 ? Stack[1].Children : Children.size();
    if (count == 0) return;
    Item.Spoil();
    const bool first = Item.FItems.empty();
    Item.FItems.Append(Children.data(), count);
    if (first) Slab.SetFilled(&Item, count);
    for (size_t i = 0; i < count; ++i) Children[i]->FParent = &Item;
    Children.erase(Children.begin(), Children.begin() + static_cast<ptrdiff_t>(count));
    for (size_t i = 1; i < Stack.size(); ++i) Stack[i].Children -= count;
  }

  void FreeUnfinished() noexcept {
    // The completed children of the given item stay in its list; without the memory to
    // append them they go with the rest.
    try {
      AppendOwnChildren();
    } catch (...) {
      // Children is as it was.
    }
    rtl::Free(Child);
    Child = nullptr;
    for (TktXMLItem* orphan : Children) rtl::Free(orphan);
    Children.clear();
    for (auto it = Stack.rbegin(); it != Stack.rend(); ++it)
      if (it->Item != &Item) rtl::Free(it->Item);
    Stack.clear();
  }
};

bool TktXMLReader::ReadRootItem(TktXMLItem& item, bool readChildren) {
  return Steps::ReadRoot(*this, item, readChildren);
}

[[gnu::always_inline]] inline bool TktXMLReader::Steps::ReadRoot(TktXMLReader& r, TktXMLItem& item,
                                                                 bool readChildren) {
  RootRead read(item, readChildren);
  const OwnTag own = ReadOwnTag(r, read);
  if (own != OwnTag::Open) return own == OwnTag::EndTag;
  // The children, until the given item's end tag (or the end of the stream) closes it. Their
  // tags are looked at as bytes: the characters that matter are ASCII, which decode to
  // themselves.
  TagBytes tag;
  try {
    for (;;) {
      if (const Step step = FastStep(r, read); step != Step::None) {
        if (step == Step::Done) return false;
        continue;
      }
      const int64_t start = r.FPosition;
      read.Value.clear();
      ReadTag(r, tag, read.Value);
      const bool mayMark = r.FTagMayHoldMarker;
      if (tag.NameLength == 0 || tag.Name[0] == '/') {
        if (CloseInnermost(r, read, tag)) return false;
        continue;
      }
      const SlashAt slash = SelfClosing(std::string_view(tag.Name, tag.NameLength),
                                        std::string_view(tag.Text, tag.TextLength));
      if (slash == SlashAt::Name) {
        --tag.NameLength;
        read.Child = NewItem(r, read.Slab, tag, read.Value);
      } else if (slash == SlashAt::Text) {
        --tag.TextLength;
        read.Child = NewItem(r, read.Slab, tag, read.Value);
        FinishElement(read, read.Child, start, mayMark);
      } else if (!readChildren && mayMark && HasMarker(DecodedText(r, tag, read.Text))) {
        read.Child = SkipMarkedSubtree(r, read, tag, start);
      } else {
        // A start tag: the element stays open until its end tag.
        read.Child = NewItem(r, read.Slab, tag, read.Value);
        read.Stack.push_back(RootRead::Frame{read.Child, start, read.Children.size(), mayMark});
        read.Child = nullptr;
        continue;
      }
      TktXMLItem* done = read.Child;
      read.Child = nullptr;
      AddChild(read, done);
    }
  } catch (...) {
    read.FreeUnfinished();
    throw;
  }
}

TktXMLReader::Steps::OwnTag TktXMLReader::Steps::ReadOwnTag(TktXMLReader& r, RootRead& read) {
  // Text content before the tag is added to the value the item has.
  TktXMLItem& item = read.Item;
  const int64_t start = r.FPosition;
  rtl::String& name = read.Name;
  rtl::String& text = read.Text;
  rtl::String& value = read.Value;
  value.clear();
  if (!read.Keep) value.assign(item.FValue.View());
  r.ReadItem(name, text, value);
  const bool mayMark = r.FTagMayHoldMarker;
  const bool end = name.empty() || name[0] == u'/';
  const SlashAt slash =
      end ? SlashAt::None : SelfClosing(std::u16string_view(name), std::u16string_view(text));
  const bool selfClosed = slash != SlashAt::None, slashInText = slash == SlashAt::Text;
  if (slash == SlashAt::Name) name.pop_back();
  if (slashInText) text.pop_back();
  // The given item's texts go to the heap: the read's blocks hold only what it made.
  item.Spoil();
  if (read.Keep) {
    read.KeptName = name;
    read.KeptText = text;
  } else {
    item.FName.Assign(name);
    item.FText.Assign(text);
    item.FValue.Assign(value);
  }
  if (end) return OwnTag::EndTag;
  if (slashInText) FinishElement(read, &item, start, mayMark);
  if (selfClosed) return OwnTag::Closed;
  read.Stack.push_back(RootRead::Frame{&item, start, 0, mayMark});
  return OwnTag::Open;
}

bool TktXMLReader::Steps::CloseInnermost(TktXMLReader& r, RootRead& read, const TagBytes& tag) {
  // The end tag of the innermost open element, or the end of the stream, which closes it as
  // well. The text content before it becomes the element's value.
  const RootRead::Frame top = read.Stack.back();
  TktXMLItem* element = top.Item;
  const bool own = element == &read.Item;
  if (!read.Value.empty() || !element->FValue.Empty()) {
    if (own) {
      element->FValue.Assign(read.Value);
    } else {
      element->FValue.Assign(read.Value, read.Slab);
    }
  }
  const std::u16string_view openName =
      own && read.Keep ? std::u16string_view(read.KeptName) : element->FName.View();
  if (tag.NameLength > 0 && !ktxml::scan::SameBytes(tag.Name + 1, tag.NameLength - 1, openName)) {
    ktxml::AssignUtf8(read.Name, tag.Name, tag.NameLength);
    if (!ClosesElement(read.Name, openName)) r.RaiseAtTag();
  }
  return CloseMatched(read);
}

[[gnu::always_inline]] inline bool TktXMLReader::Steps::CloseMatched(RootRead& read) {
  const RootRead::Frame top = read.Stack.back();
  TktXMLItem* element = top.Item;
  const bool own = element == &read.Item;
  if (own) read.AppendOwnChildren();
  if (!own && read.Children.size() > top.Children) {
    const size_t count = read.Children.size() - top.Children;
    element->FItems.Assign(read.Children.data() + top.Children, count, read.Slab);
    for (size_t i = top.Children; i < read.Children.size(); ++i)
      read.Children[i]->FParent = element;
    read.Children.resize(top.Children);
  }
  FinishElement(read, element, top.Start, top.MayMark);
  read.Stack.pop_back();
  if (read.Stack.empty()) return true;
  AddChild(read, element);
  return false;
}

TktXMLReader::Steps::Step TktXMLReader::Steps::FastStep(TktXMLReader& r, RootRead& read) {
  // The general steps read the same bytes to the same items: this one only spares them the
  // copies, the state machine and the second look at the bytes.
  const int64_t available = r.Available();
  if (available < 3) return Step::None;
  const uint8_t* const begin = r.BufferAt();
  const uint8_t* const end = begin + available;
  const uint8_t* p = SkipBlankBytes(begin, end);
  if (end - p < 3 || *p != '<' || p[1] == '!') return Step::None;
  const uint8_t* const tag = p + 1;
  bool candidate = false;
  const uint8_t* const gt =
      ktxml::scan::ScanTagForMarker(tag, static_cast<size_t>(end - tag), candidate);
  if (gt == nullptr || *gt == '<' || gt == tag || candidate) return Step::None;
  const auto* bytes = reinterpret_cast<const char*>(tag);
  const auto length = static_cast<size_t>(gt - tag);
  const int64_t start = r.FPosition;
  read.Value.clear();

  if (*tag == '/') {
    // Spelt exactly as the start tag, the end tag matches without decoding.
    TktXMLItem* element = read.Stack.back().Item;
    const std::u16string_view openName = element == &read.Item && read.Keep
                                             ? std::u16string_view(read.KeptName)
                                             : element->FName.View();
    if (!ktxml::scan::SameBytes(bytes + 1, length - 1, openName)) return Step::None;
    r.Consume(gt + 1 - begin);
    if (!element->FValue.Empty()) element->FValue.Clear();
    return CloseMatched(read) ? Step::Done : Step::Next;
  }

  // The scan ruled the marker out.
  TagBytes parts;
  SplitTag(r, bytes, length, parts, false);
  const size_t nameLength = parts.NameLength;
  if (nameLength == 0) return Step::None;

  if (const SlashAt slash = SelfClosing(std::string_view(parts.Name, parts.NameLength),
                                        std::string_view(parts.Text, parts.TextLength));
      slash != SlashAt::None) {
    if (slash == SlashAt::Name) {
      --parts.NameLength;
    } else {
      --parts.TextLength;
    }
    r.Consume(gt + 1 - begin);
    AddChild(read, NewItem(r, read.Slab, parts, read.Value));
    return Step::Next;
  }

  // A leaf: its text content and its end tag follow in the buffer. Made whole at once, with
  // its value in its cell.
  const uint8_t* const content = gt + 1;
  const uint8_t* const lt = ktxml::scan::FindByte(content, static_cast<size_t>(end - content), '<');
  if (lt != nullptr && static_cast<size_t>(end - lt) >= nameLength + 3 && lt[1] == '/' &&
      lt[nameLength + 2] == '>' && std::memcmp(lt + 2, bytes, nameLength) == 0) {
    const auto contentBytes = static_cast<size_t>(lt - content);
    r.Consume(lt + nameLength + 3 - begin);
    AddChild(read, NewItem(r, read.Slab, parts, content, contentBytes));
    return Step::Next;
  }

  r.Consume(gt + 1 - begin);
  read.Child = NewItem(r, read.Slab, parts, read.Value);
  read.Stack.push_back(RootRead::Frame{read.Child, start, read.Children.size(), false});
  read.Child = nullptr;
  return Step::Next;
}

[[gnu::always_inline]] inline void TktXMLReader::Steps::AddChild(RootRead& read,
                                                                 TktXMLItem* child) {
  // Below the given item the child waits for its parent to close; the given item's own
  // children go through its AddItem, which a subclass may override.
  if (read.Stack.size() > 1 || read.Collect) {
    read.Children.push_back(child);
    return;
  }
  try {
    read.Item.AddItem(child);
  } catch (...) {
    if (child->FParent == nullptr) rtl::Free(child);
    throw;
  }
}

void TktXMLReader::Steps::FinishElement(RootRead& read, TktXMLItem* element, int64_t start,
                                        bool mayMark) {
  // Marks the element as swapped out when it carries the marker and children are not read.
  if (!mayMark) return;
  const bool marked = element == &read.Item && read.Keep ? RemoveMarker(read.KeptText)
                                                         : RemoveMarker(element->FText);
  if (marked && !read.ReadChildren) {
    element->Clear();
    element->FOffset = start;
    element->FUnloadable = true;
    element->FLoaded = false;
  }
}

TktXMLItem* TktXMLReader::Steps::SkipMarkedSubtree(TktXMLReader& r, RootRead& read,
                                                   const TagBytes& tag, int64_t start) {
  // The subtree would be built only to be freed: it is parsed without keeping items. The
  // tag's bytes may lie in the buffer, which the skipping reuses: the item is made from
  // decoded copies (read.Text holds the decoded attribute text).
  ktxml::AssignUtf8(read.Name, tag.Name, tag.NameLength);
  rtl::String endName = SkipElement(r, read.Value);
  if (!endName.empty() && !ClosesElement(endName, read.Name)) r.RaiseAtTag();
  char16_t* room = nullptr;
  TktXMLItem* child = TktXMLItem::NewInSlab(read.Slab, 0, room);
  read.Child = child;
  child->FName.Assign(read.Name, read.Slab);
  child->FText.Assign(read.Text, read.Slab);
  child->FValue.Assign(read.Value, read.Slab);
  FinishElement(read, child, start, true);
  return child;
}

rtl::String TktXMLReader::Steps::SkipElement(TktXMLReader& r, rtl::String& value) {
  // Reads through the children of an element whose start tag has been read, checking the
  // end tags as ReadRootItem does, and returns the name of its end tag (empty at the end of
  // the stream); value gets the text content before that end tag.
  std::vector<rtl::String> open;
  rtl::String name, text, content;
  for (;;) {
    content.clear();
    r.ReadItem(name, text, content);
    if (name.empty() || name[0] == u'/') {
      if (open.empty()) {
        value = std::move(content);
        return name;
      }
      if (!name.empty() && !ClosesElement(name, open.back())) r.RaiseAtTag();
      open.pop_back();
      continue;
    }
    if (SelfClosing(std::u16string_view(name), std::u16string_view(text)) != SlashAt::None)
      continue;
    open.push_back(std::move(name));
  }
}
