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

}  // namespace

XmlContent::XmlContent(std::string_view input) : FInput(input) {
  struct Recorder : XmlEvents {
    explicit Recorder(XmlContent& content) : C(content) {}
    void Event(const XmlEvent& e) override {
      if (C.FEvents.empty()) C.FCrLf = FirstLineEndIsCrLf(e.Source);
      if (IsLayout(e)) return;
      C.FEvents.push_back({e.Kind, C.FBytes.size(), e.Name.size(), e.Value.size()});
      C.FBytes.append(e.Name).append(e.Value);
    }
    XmlContent& C;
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
      if (Matched == C.FEvents.size()) throw Stop{};
      const Stored& s = C.FEvents[Matched];
      const std::string_view name(C.FBytes.data() + s.Name, s.NameSize);
      const std::string_view value(C.FBytes.data() + s.Name + s.NameSize, s.ValueSize);
      if (s.Kind != e.Kind || name != e.Name) throw Stop{};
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
    size_t Matched = 0;
    size_t ValueAt = kNone;
  } comparer(*this);
  try {
    WalkXml(output, comparer);
    if (comparer.Matched == FEvents.size()) return std::nullopt;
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
