// The strict reader of the library's file format.
#include <algorithm>
#include <cstring>
#include <vector>

#include "xml/ktXML.h"
#include "xml/ktXMLText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kBufferSize = 4096;

bool IsBlankByte(uint8_t b) { return b == 9 || b == 10 || b == 11 || b == 13 || b == 32; }

// Appends text content: every byte but blanks, tabs and line breaks, one character each.
void AppendContent(String& value, const uint8_t* p, int64_t n) {
  const uint8_t* end = p + n;
  while (p < end) {
    while (p < end && IsBlankByte(*p)) ++p;
    const uint8_t* run = p;
    while (p < end && !IsBlankByte(*p)) ++p;
    if (p > run)
      ktxml::AppendLatin1(value, reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
  }
}

// The first '<' or '>' in [p, p + n), or null: both end the bytes of a tag.
const uint8_t* FindAngle(const uint8_t* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)));
    if (mask != 0) return p + i + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < n; ++i)
    if (p[i] == '<' || p[i] == '>') return p + i;
  return nullptr;
}

// Whether the unload marker ` ld="0"` ("ld" in any case) stands at p.
bool MarkerBytesAt(const char* p) {
  return p[0] == ' ' && (p[1] | 0x20) == 'l' && (p[2] | 0x20) == 'd' && p[3] == '=' &&
         p[4] == '"' && p[5] == '0' && p[6] == '"';
}

// Whether the marker's seven bytes stand anywhere in [p, end). Its bytes are ASCII in every
// encoding of the attribute text, so the raw bytes tell.
bool HasMarkerBytes(const char* p, const char* end) {
#if defined(__SSE2__)
  // Sixteen starting positions at a time: the blank and the four bytes `="0"` must all
  // match; the letters are checked at the few positions left.
  const __m128i blank = _mm_set1_epi8(' '), eq = _mm_set1_epi8('='), quote = _mm_set1_epi8('"'),
                zero = _mm_set1_epi8('0');
  for (; end - p >= 16 + 6; p += 16) {
    auto at = [p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
    __m128i m = _mm_and_si128(_mm_cmpeq_epi8(at(0), blank), _mm_cmpeq_epi8(at(3), eq));
    m = _mm_and_si128(m, _mm_and_si128(_mm_cmpeq_epi8(at(4), quote), _mm_cmpeq_epi8(at(5), zero)));
    m = _mm_and_si128(m, _mm_cmpeq_epi8(at(6), quote));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(m)); mask != 0; mask &= mask - 1)
      if (MarkerBytesAt(p + __builtin_ctz(mask))) return true;
  }
#endif
  for (; end - p >= 7; ++p)
    if (MarkerBytesAt(p)) return true;
  return false;
}

bool StartsWith(const String& s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && std::u16string_view(s).substr(0, prefix.size()) == prefix;
}

// Whether `ld="0"` (the letters in any case) stands at text[at].
bool MarkerAt(const String& text, size_t at) {
  return at + 6 <= text.size() && (text[at] | 0x20) == u'l' && (text[at + 1] | 0x20) == u'd' &&
         text[at + 2] == u'=' && text[at + 3] == u'"' && text[at + 4] == u'0' &&
         text[at + 5] == u'"';
}

// Position of the unload marker ` ld="0"` (any letter case), or npos; whole is set when the
// text is nothing but `ld="0"`.
size_t FindMarker(const String& text, bool& whole) {
  whole = false;
  for (size_t pos = text.find(u' '); pos != String::npos; pos = text.find(u' ', pos + 1))
    if (MarkerAt(text, pos + 1)) return pos;
  if (text.size() == 6 && MarkerAt(text, 0)) {
    whole = true;
    return 0;
  }
  return String::npos;
}

// Removes the marker; true when there was one.
bool RemoveMarker(String& text) {
  bool whole;
  size_t pos = FindMarker(text, whole);
  if (pos == String::npos) return false;
  if (whole) {
    text.clear();
  } else {
    text.erase(pos, 7);
  }
  return true;
}

bool HasMarker(const String& text) {
  bool whole;
  return FindMarker(text, whole) != String::npos;
}

// Whether the end tag endName ("/name") closes an element called name.
bool ClosesElement(const String& endName, const String& name) {
  if (endName.size() != name.size() + 1 || endName[0] != u'/') return false;
  // Mostly spelt the same: compared as units first, ignoring case only when that fails.
  const std::u16string_view closing = std::u16string_view(endName).substr(1);
  return std::memcmp(closing.data(), name.data(), name.size() * sizeof(char16_t)) == 0 ||
         ktxml::SameName(closing, name);
}

}  // namespace

TktXMLReader::TktXMLReader(rtl::TStream& stream)
    : FBuffer(new uint8_t[kBufferSize]), FStream(&stream) {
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
  int64_t n = FStream->Read(FBuffer.get(), kBufferSize);
  FBufEnd = static_cast<int32_t>(std::clamp<int64_t>(n, 0, kBufferSize));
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
  uint8_t b = FBuffer[static_cast<size_t>(FBufPos)];
  Consume(1);
  return b;
}

void TktXMLReader::SetPosition(int64_t value) {
  FStream->SetPosition(value);
  FPosition = value;
  FBufPos = 0;
  FBufEnd = 0;
}

void TktXMLReader::RaiseException() { throw TktInvalidXMLException(u"Invalid file format"); }

void TktXMLReader::ReadItem(String& name, String& text, String& value) {
  enum class State { Outside, Tag, Comment };
  text.clear();
  FTag.clear();
  State state = State::Outside;
  int dashes = 0;
  bool closed = false;
  while (!closed) {
    int64_t n = Available();
    if (n == 0) break;
    const uint8_t* p = BufferAt();
    switch (state) {
      case State::Outside: {
        const auto* lt = static_cast<const uint8_t*>(std::memchr(p, '<', static_cast<size_t>(n)));
        int64_t run = lt ? lt - p : n;
        AppendContent(value, p, run);
        Consume(lt ? run + 1 : run);
        if (!lt) break;
        state = State::Tag;
        // The common case: the whole tag lies in the buffer and is split where it stands.
        const uint8_t* start = lt + 1;
        int64_t rest = n - run - 1;
        if (rest >= 3 && start[0] == '!' && start[1] == '-' && start[2] == '-') break;
        const uint8_t* gt = FindAngle(start, static_cast<size_t>(rest));
        if (!gt) break;
        if (*gt == '<') {
          Consume(gt - start + 1);
          RaiseException();
        }
        int64_t length = gt - start;
        Consume(length + 1);
        SplitTag(reinterpret_cast<const char*>(start), static_cast<size_t>(length), name, text);
        return;
      }
      case State::Tag: {
        if (FTag.size() < 3) {
          // The first three bytes decide whether the tag is a comment.
          uint8_t b = *p;
          Consume(1);
          if (b == '>') {
            closed = true;
          } else if (b == '<') {
            RaiseException();
          } else {
            FTag += static_cast<char>(b);
            if (FTag.size() == 3 && FTag == "!--") {
              FTag.clear();
              state = State::Comment;
              dashes = 0;
            }
          }
          break;
        }
        const auto* gt = static_cast<const uint8_t*>(std::memchr(p, '>', static_cast<size_t>(n)));
        int64_t run = gt ? gt - p : n;
        if (const auto* lt = static_cast<const uint8_t*>(std::memchr(p, '<', static_cast<size_t>(run)))) {
          Consume(lt - p + 1);
          RaiseException();
        }
        FTag.append(reinterpret_cast<const char*>(p), static_cast<size_t>(run));
        Consume(gt ? run + 1 : run);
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
          Consume(i + 1);
          state = State::Outside;
        } else {
          Consume(n);
        }
        break;
      }
    }
  }
  if (state == State::Tag && !closed) RaiseException();
  SplitTag(FTag.data(), FTag.size(), name, text);
}

void TktXMLReader::SplitTag(const char* tag, size_t length, String& name, String& text) {
  if (length > 0 && tag[length - 1] == ' ') --length;
  const void* blank = std::memchr(tag, ' ', length);
  size_t nameLength = blank ? static_cast<size_t>(static_cast<const char*>(blank) - tag) : length;
  ktxml::AssignUtf8(name, tag, nameLength);
  FTagMayHoldMarker = false;
  if (!blank) return;
  const char* rest = tag + nameLength + 1;
  size_t restLength = length - nameLength - 1;
  if (FOldFormat) {
    ktxml::AssignWindows1252(text, rest, restLength);
  } else {
    ktxml::AssignUtf8(text, rest, restLength);
  }
  // From the blank after the name, which may be the marker's own.
  FTagMayHoldMarker = HasMarkerBytes(tag + nameLength, tag + length);
}

void TktXMLReader::ReadItem(String& name, String& text) {
  String value;
  ReadItem(name, text, value);
}

void TktXMLReader::ReadHeader() {
  String name, text;
  ReadItem(name, text);
  if (!StartsWith(name, u"?xml")) RaiseException();
  String version;
  size_t at = text.find(u"version=");
  if (at != String::npos && at + 9 <= text.size()) version = text.substr(at + 9, 3);
  FOldFormat = version == u"1.0" && text.find(u"standalone=") == String::npos;
}

bool TktXMLReader::ReadRootItem(TktXMLItem& item, bool readChildren) {
  // The recursive procedure of one element, unrolled onto an explicit stack of the open
  // elements. Children are added to their parent once their own subtree is complete, so an
  // error frees exactly the open elements (never the given item) and keeps the completed.
  struct Frame {
    TktXMLItem* Item;
    int64_t Start;
    String* Name;  // the name and attribute text read from the stream for this element
    String* Text;
    bool MayMark;  // the start tag may hold the unload marker
  };
  std::vector<Frame> stack;
  // A swapped-out item being read back keeps its name and attribute text; its tag is read
  // into these.
  String scratchName, scratchText, scratchValue;
  // Marks the element as swapped out when it carries the marker and children are not read.
  auto finish = [&](TktXMLItem* element, int64_t start, String& text, bool mayMark) {
    if (mayMark && RemoveMarker(text) && !readChildren) {
      element->Clear();
      element->FOffset = start;
      element->FUnloadable = true;
      element->FLoaded = false;
    }
  };

  // The candidate that read an end tag is never handed out: it is emptied and kept for the
  // next element, so closing an element costs no allocation.
  TktXMLItem* spare = nullptr;
  auto fresh = [&spare]() {
    if (spare == nullptr) return new TktXMLItem;
    TktXMLItem* reused = spare;
    spare = nullptr;
    return reused;
  };

  TktXMLItem* current = &item;
  try {
    for (;;) {
      const int64_t start = FPosition;
      const bool scratch = current == &item && !(item.FName.empty() || item.FLoaded);
      String& name = scratch ? scratchName : current->FName;
      String& text = scratch ? scratchText : current->FText;
      ReadItem(name, text, scratch ? scratchValue : current->FValue);
      const bool mayMark = FTagMayHoldMarker;

      bool closedTag;  // the procedure's result for current
      if (name.empty() || name[0] == u'/') {
        closedTag = true;
      } else if (name.back() == u'/') {
        name.pop_back();
        closedTag = false;
      } else if (!text.empty() && text.back() == u'/') {
        text.pop_back();
        finish(current, start, text, mayMark);
        closedTag = false;
      } else if (!readChildren && current != &item && mayMark && HasMarker(text)) {
        // The subtree would be built only to be freed: parse it without keeping items.
        String endName = SkipElement(current->FValue);
        if (!endName.empty() && !ClosesElement(endName, name)) RaiseException();
        finish(current, start, text, mayMark);
        closedTag = false;
      } else {
        stack.push_back(Frame{current, start, &name, &text, mayMark});
        current = fresh();
        continue;
      }

      // current is complete; hand it up through every element that it completes in turn.
      for (;;) {
        if (stack.empty()) {
          rtl::Free(spare);
          return closedTag;
        }
        Frame& top = stack.back();
        if (!closedTag) {
          TktXMLItem* child = current;
          current = nullptr;
          try {
            top.Item->AddItem(child);
          } catch (...) {
            if (child->FParent == nullptr) rtl::Free(child);
            throw;
          }
          current = fresh();
          break;
        }
        // current stood for the end tag (or the end of the stream) of top; it read nothing
        // but its name, attribute text and value, which are emptied for its next use.
        if (!current->FValue.empty() || !top.Item->FValue.empty()) top.Item->FValue.swap(current->FValue);
        const bool matches = current->FName.empty() || ClosesElement(current->FName, *top.Name);
        current->FName.clear();
        current->FText.clear();
        current->FValue.clear();
        spare = current;
        current = nullptr;
        if (!matches) RaiseException();
        finish(top.Item, top.Start, *top.Text, top.MayMark);
        current = top.Item;
        stack.pop_back();
        closedTag = false;
      }
    }
  } catch (...) {
    // current is never on the stack when something raises.
    rtl::Free(spare);
    if (current != nullptr && current != &item) rtl::Free(current);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      if (it->Item != &item) rtl::Free(it->Item);
    throw;
  }
}

String TktXMLReader::SkipElement(String& value) {
  // Reads through the children of an element whose start tag has been read, checking the
  // end tags as ReadRootItem does, and returns the name of its end tag (empty at the end of
  // the stream); value gets the text content before that end tag.
  std::vector<String> open;
  String name, text, content;
  for (;;) {
    content.clear();
    ReadItem(name, text, content);
    if (name.empty() || name[0] == u'/') {
      if (open.empty()) {
        value = std::move(content);
        return name;
      }
      if (!name.empty() && !ClosesElement(name, open.back())) RaiseException();
      open.pop_back();
      continue;
    }
    if (name.back() == u'/' || (!text.empty() && text.back() == u'/')) continue;
    open.push_back(std::move(name));
  }
}
