// The content of XML documents compared event by event: the input's events recorded once,
// the output's compared as they come, and the input walked again to place a difference.
#include "XmlContent.h"

#include <algorithm>

#include <doZeraDazivod23/core/ktCoreExceptions.h>

namespace kt {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

bool IsLayout(const XmlEvent& e) {
  return e.Kind == XmlEventKind::Text && e.Blank;
}

bool FirstLineEndIsCrLf(std::string_view text) {
  const size_t at = text.find_first_of("\r\n");
  return at != std::string_view::npos && text[at] == '\r' && at + 1 < text.size() &&
         text[at + 1] == '\n';
}

// Raised by a sink to end a walk where it has seen enough.
struct Stop {};

void AppendSize(std::string& to, size_t n) {
  for (; n >= 0x80; n >>= 7) to += static_cast<char>(0x80 | (n & 0x7F));
  to += static_cast<char>(n);
}

size_t TakeSize(std::string_view from, size_t& at) {
  size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(from[at++]);
    n |= static_cast<size_t>(b & 0x7F) << shift;
    if (b < 0x80) return n;
  }
}

}  // namespace

XmlContent::XmlContent(std::string_view input) : FInput(input) {
  struct Recorder : XmlEvents {
    explicit Recorder(XmlContent& content) : C(content) {}
    void Event(const XmlEvent& e) override {
      if (First) C.FCrLf = FirstLineEndIsCrLf(e.Source);
      First = false;
      if (IsLayout(e)) return;
      C.FEvents += static_cast<char>(e.Kind);
      AppendSize(C.FEvents, e.Name.size());
      AppendSize(C.FEvents, e.Value.size());
      C.FEvents.append(e.Name).append(e.Value);
      ++C.FCount;
    }
    XmlContent& C;
    bool First = true;
  } recorder(*this);
  WalkXml(input, recorder);
}

std::optional<XmlPosition> XmlContent::FirstDifference(std::string_view output) const {
  // The output's events against the input's: Matched counts the equal ones; at the first
  // that differs in its value, ValueAt is the byte of the input's value where it starts.
  struct Comparer : XmlEvents {
    explicit Comparer(const XmlContent& content) : C(content) {}
    void Event(const XmlEvent& e) override {
      if (IsLayout(e)) return;
      if (Matched == C.FCount) throw Stop{};
      const std::string_view events = C.FEvents;
      const auto kind = static_cast<XmlEventKind>(events[At++]);
      const size_t nameSize = TakeSize(events, At);
      const size_t valueSize = TakeSize(events, At);
      const std::string_view name = events.substr(At, nameSize);
      const std::string_view value = events.substr(At + nameSize, valueSize);
      At += nameSize + valueSize;
      if (kind != e.Kind || name != e.Name) throw Stop{};
      if (value != e.Value) {
        const size_t common = e.Value.size() < value.size() ? e.Value.size() : value.size();
        size_t k = static_cast<size_t>(std::mismatch(value.begin(),
                                                     value.begin() + static_cast<ptrdiff_t>(common),
                                                     e.Value.begin())
                                           .first -
                                       value.begin());
        // Back to the first byte of the character the difference falls in.
        while (k > 0 && k < value.size() && (static_cast<unsigned char>(value[k]) & 0xC0) == 0x80)
          --k;
        ValueAt = k;
        throw Stop{};
      }
      ++Matched;
    }
    const XmlContent& C;
    size_t At = 0;  // the next event's in C.FEvents
    size_t Matched = 0;
    size_t ValueAt = kNone;
  } comparer(*this);
  try {
    WalkXml(output, comparer);
    if (comparer.Matched == FCount) return std::nullopt;
  } catch (const Stop&) {
  } catch (const TktInvalidXMLException&) {
    // The output stops being well formed: it differs at the first event it did not give.
  }

  struct Locator : XmlEvents {
    Locator(size_t index, size_t valueAt) : Index(index), ValueAt(valueAt) {}
    void Event(const XmlEvent& e) override {
      if (IsLayout(e) || Seen++ < Index) return;
      Where = XmlWhere(e.Source, ValueAt == kNone ? e.At : e.SourceOf(ValueAt));
      throw Stop{};
    }
    size_t Index, ValueAt, Seen = 0;
    XmlPosition Where{1, 1};
  } locator(comparer.Matched, comparer.ValueAt);
  try {
    WalkXml(FInput, locator);
  } catch (const Stop&) {
  }
  return locator.Where;
}

}  // namespace kt
