// XML 1.0 (fifth edition) well-formedness: the document as UTF-8 text, checked in one pass
// with an explicit stack of open elements; for a walk, its content handed on as it is met.
#include "XmlWellFormed.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <doZeraDazivod23/core/ktCoreExceptions.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace kt {
namespace {

// A fault at a byte of the text being checked (the document, or an entity's text).
struct Fault {
  size_t At;
  std::string Reason;
};

[[noreturn]] void Fail(size_t at, std::string reason) {
  throw Fault{at, std::move(reason)};
}

bool IsChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsNameStart(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_' ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string CodePointName(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Bytes of character data that need no look: printable ASCII but '<', '&' and ']', and
// tab, line feed and carriage return.
struct PlainTable {
  bool Plain[256] = {};
  constexpr PlainTable() {
    for (int c = 0x20; c < 0x80; ++c) Plain[c] = c != '<' && c != '&' && c != ']';
    Plain['\t'] = Plain['\n'] = Plain['\r'] = true;
  }
};
constexpr PlainTable kPlain;

// A general entity of the internal subset: its replacement text, or external.
struct Entity {
  std::string Text;
  bool External = false;
  bool Unparsed = false;
  // 0 not checked, 1 being checked (a reference loop when met again), 2 checked.
  int ContentState = 0;
  int AttributeState = 0;
};

// Entities nest at most this deep; deeper, the references are taken for a loop.
constexpr int kMaxEntityDepth = 40;

// The value of one event as a parser gives it (line ends as LF; in an attribute value,
// white space as blanks), with the pieces of the text it came from.
class ValueBuilder {
 public:
  void Clear() {
    FValue.clear();
    FPieces.clear();
    FReferenced = false;
  }
  bool Empty() const { return FPieces.empty(); }
  // Bytes of the text walked at at, as written there.
  void Literal(std::string_view bytes, size_t at, bool attribute) {
    for (size_t i = 0; i < bytes.size();) {
      FPieces.push_back({FValue.size(), at + i, true});
      const size_t cr = bytes.find('\r', i);
      const size_t end = cr == std::string_view::npos ? bytes.size() : cr;
      const size_t from = FValue.size();
      FValue.append(bytes.substr(i, end - i));
      if (attribute) {
        for (size_t k = from; k < FValue.size(); ++k)
          if (FValue[k] == '\t' || FValue[k] == '\n') FValue[k] = ' ';
      }
      if (cr == std::string_view::npos) return;
      // CR LF or a CR alone is one line end; the piece goes on after it.
      FValue += attribute ? ' ' : '\n';
      i = cr + 1;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    }
  }
  // What the reference at at stands for.
  void Replacement(std::string_view text, size_t at) {
    FPieces.push_back({FValue.size(), at, false});
    FValue.append(text);
    FReferenced = true;
  }
  // Ends the value at end, the offset in the text walked where its source ends.
  void Finish(size_t end) { FPieces.push_back({FValue.size(), end, false}); }
  // Only XML blanks, none of them from a reference.
  bool Blank() const {
    if (FReferenced) return false;
    for (char c : FValue)
      if (c != ' ' && c != '\t' && c != '\n') return false;
    return true;
  }
  std::string_view Value() const { return FValue; }
  std::span<const kt::XmlValuePiece> Pieces() const { return FPieces; }

 private:
  std::string FValue;
  std::vector<kt::XmlValuePiece> FPieces;
  bool FReferenced = false;
};

struct Dtd {
  std::unordered_map<std::string, Entity> Entities;
  bool ExternalSubset = false;
  bool ParameterReferences = false;
  bool Standalone = false;
};

class Checker {
 public:
  // With events, the content met is handed to them as it is checked.
  Checker(std::string_view text, Dtd& dtd, int depth, kt::XmlEvents* events = nullptr)
      : S(text), D(dtd), Depth(depth), Sink(events) {}

  // The whole document; encoding is the one the bytes were read in ("UTF-8", "UTF-16",
  // "ISO-8859-1", "US-ASCII").
  void Document(std::string_view encoding) {
    XmlDeclaration(encoding);
    bool doctype = false;
    for (;;) {
      SkipSpace();
      if (P >= S.size()) Fail(P, "no root element");
      if (S[P] != '<') Fail(P, "text before the root element");
      if (Starts("<?")) {
        Pi();
      } else if (Starts("<!--")) {
        Comment();
      } else if (Starts("<!DOCTYPE")) {
        if (doctype) Fail(P, "a second document type declaration");
        doctype = true;
        Doctype();
      } else {
        break;
      }
    }
    if (P + 1 >= S.size() || S[P + 1] == '!' || S[P + 1] == '/')
      Fail(P, "no root element where one is expected");
    Content(false);
    for (;;) {
      const size_t end = P;
      SkipSpace();
      if (P >= S.size()) {
        if (Sink) Emit(kt::XmlEventKind::EndOfDocument, {}, end);
        return;
      }
      if (Starts("<?")) {
        Pi();
      } else if (Starts("<!--")) {
        Comment();
      } else {
        if (S[P] != '<') Fail(P, "text after the root element");
        Fail(P, P + 1 < S.size() && (S[P + 1] == '!' || S[P + 1] == '/')
                    ? "markup after the root element"
                    : "a second root element");
      }
    }
  }

  // The text of an internal entity referenced in content: balanced elements.
  void Fragment() { Content(true); }

 private:
  bool Starts(std::string_view s) const { return S.substr(P, s.size()) == s; }

  // Hands an event to the sink, with the builder's value when withValue.
  void Emit(kt::XmlEventKind kind, std::string_view name, size_t at, bool withValue = false) {
    kt::XmlEvent e{kind, name, {}, false, at, S, {}};
    if (withValue) {
      e.Value = V.Value();
      e.Pieces = V.Pieces();
      e.Blank = kind == kt::XmlEventKind::Text && V.Blank();
    }
    Sink->Event(e);
  }
  // The text collected, if any, as one event; its source ends at end.
  void EmitText(size_t end) {
    if (V.Empty()) return;
    const size_t at = V.Pieces().front().SourceAt;
    V.Finish(end);
    Emit(kt::XmlEventKind::Text, {}, at, true);
  }
  // The same with the text from from to to as the value.
  void EmitSlice(kt::XmlEventKind kind, std::string_view name, size_t at, size_t from, size_t to) {
    V.Clear();
    V.Literal(S.substr(from, to - from), from, false);
    V.Finish(to);
    Emit(kind, name, at, true);
  }

  void SkipSpace() {
    while (P < S.size() && IsSpace(S[P])) ++P;
  }
  void RequireSpace(const char* where) {
    if (P >= S.size() || !IsSpace(S[P])) Fail(P, std::string("space expected ") + where);
    SkipSpace();
  }
  void Expect(std::string_view s, const char* what) {
    if (!Starts(s)) Fail(P, std::string("expected ") + what);
    P += s.size();
  }

  // The character at P, checked to be valid UTF-8 and a legal character; P moves past it.
  char32_t Char() {
    const auto b = static_cast<unsigned char>(S[P]);
    if (b < 0x80) {
      if (b < 0x20 && !IsSpace(static_cast<char>(b)))
        Fail(P, "illegal character " + CodePointName(b));
      ++P;
      return b;
    }
    const rtl::TUtf8Step step = rtl::Utf8Step(S.substr(P));
    if (!step.Valid) Fail(P, "invalid UTF-8");
    if (!IsChar(step.CodePoint)) Fail(P, "illegal character " + CodePointName(step.CodePoint));
    P += step.Length;
    return step.CodePoint;
  }

  // A name at P; P moves past it.
  std::string_view Name(const char* what) {
    const size_t start = P;
    if (P >= S.size()) Fail(P, std::string("end of file where ") + what + " is expected");
    const size_t at = P;
    if (!IsNameStart(Char())) {
      P = at;
      Fail(P, std::string("a name is expected for ") + what);
    }
    while (P < S.size()) {
      const auto b = static_cast<unsigned char>(S[P]);
      if (b < 0x80) {
        if (!IsNameChar(b)) break;
        ++P;
        continue;
      }
      const size_t here = P;
      if (!IsNameChar(Char())) {
        P = here;
        break;
      }
    }
    return S.substr(start, P - start);
  }

  // Characters up to the first end (not included) checked legal; P moves past the end.
  void Until(std::string_view end, const char* what) {
    for (;;) {
      if (P >= S.size()) Fail(P, std::string("end of file in ") + what);
      if (S[P] == end[0] && Starts(end)) {
        P += end.size();
        return;
      }
      Char();
    }
  }

  // A quoted literal; P moves past the closing quote. Returns what lies between the quotes.
  std::string_view Quoted(const char* what) {
    if (P >= S.size() || (S[P] != '"' && S[P] != '\''))
      Fail(P, std::string("quote expected for ") + what);
    const char quote = S[P++];
    const size_t start = P;
    while (P < S.size() && S[P] != quote) Char();
    if (P >= S.size()) Fail(start - 1, std::string("end of file in ") + what);
    return S.substr(start, P++ - start);
  }

  void XmlDeclaration(std::string_view encoding) {
    if (!Starts("<?xml") || P + 5 >= S.size() || !IsSpace(S[P + 5])) return;
    P += 5;
    SkipSpace();
    Expect("version", "version in the XML declaration");
    Eq();
    const size_t at = P;
    const std::string_view version = Quoted("the version");
    if (version.size() < 3 || version.substr(0, 2) != "1." ||
        version.find_first_not_of("0123456789", 2) != std::string_view::npos)
      Fail(at, "unsupported XML version '" + std::string(version) + "'");
    bool space = P < S.size() && IsSpace(S[P]);
    SkipSpace();
    if (space && Starts("encoding")) {
      P += 8;
      Eq();
      const size_t name = P;
      const std::string_view declared = Quoted("the encoding");
      if (declared.empty() || !((declared[0] | 0x20) >= 'a' && (declared[0] | 0x20) <= 'z') ||
          declared.find_first_not_of(
              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") !=
              std::string_view::npos)
        Fail(name, "bad encoding name");
      // The bytes were read by the encoding the declaration names (or the mark); here
      // the two must agree.
      if (encoding == "UTF-16" && !rtl::AsciiSameText(rtl::U(std::string(declared)), u"UTF-16"))
        Fail(name,
             "encoding " + std::string(declared) + " declared, but the file has a UTF-16 mark");
      space = P < S.size() && IsSpace(S[P]);
      SkipSpace();
    }
    if (space && Starts("standalone")) {
      P += 10;
      Eq();
      const size_t value = P;
      const std::string_view yes = Quoted("standalone");
      if (yes != "yes" && yes != "no") Fail(value, "standalone must be yes or no");
      D.Standalone = yes == "yes";
      SkipSpace();
    }
    Expect("?>", "'?>' to end the XML declaration");
  }

  void Eq() {
    SkipSpace();
    Expect("=", "'='");
    SkipSpace();
  }

  void Comment() {
    const size_t start = P;
    P += 4;
    for (;;) {
      if (P >= S.size()) Fail(start, "comment not closed");
      if (S[P] == '-' && P + 1 < S.size() && S[P + 1] == '-') {
        if (P + 2 < S.size() && S[P + 2] == '>') {
          P += 3;
          if (Sink) EmitSlice(kt::XmlEventKind::Comment, {}, start, start + 4, P - 3);
          return;
        }
        Fail(P, "'--' inside a comment");
      }
      Char();
    }
  }

  void Pi() {
    const size_t start = P;
    P += 2;
    const std::string_view target = Name("a processing instruction's target");
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
        (target[2] | 0x20) == 'l')
      Fail(start, target == "xml" ? "XML declaration not at the start of the file"
                                  : "reserved processing instruction target");
    if (Starts("?>")) {
      P += 2;
      if (Sink) EmitSlice(kt::XmlEventKind::Pi, target, start, P - 2, P - 2);
      return;
    }
    RequireSpace("after a processing instruction's target");
    const size_t data = P;
    Until("?>", "a processing instruction");
    if (Sink) EmitSlice(kt::XmlEventKind::Pi, target, start, data, P - 2);
  }

  // '&' at P in content (attribute false) or an attribute value; P moves past the ';'.
  void Reference(bool attribute) {
    const size_t start = P++;
    if (P < S.size() && S[P] == '#') {
      ++P;
      const bool hex = P < S.size() && S[P] == 'x';
      if (hex) ++P;
      uint32_t value = 0;
      const size_t digits = P;
      while (P < S.size() && S[P] != ';') {
        const char c = S[P];
        uint32_t d;
        if (c >= '0' && c <= '9') {
          d = static_cast<uint32_t>(c - '0');
        } else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
          d = static_cast<uint32_t>((c | 0x20) - 'a' + 10);
        } else {
          Fail(P, "bad character reference");
        }
        value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + d;
        ++P;
      }
      if (P >= S.size() || P == digits) Fail(start, "bad character reference");
      if (!IsChar(value)) Fail(start, "character reference to an illegal character");
      ++P;
      LastCharRef = value;
      LastEntity = {};
      return;
    }
    LastCharRef = 0;
    const std::string_view name = Name("an entity reference");
    if (P >= S.size() || S[P] != ';') Fail(P, "';' expected to end the entity reference");
    ++P;
    LastEntity = {};
    if (name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot") {
      LastCharRef = name == "lt"     ? '<'
                    : name == "gt"   ? '>'
                    : name == "amp"  ? '&'
                    : name[0] == 'a' ? '\''
                                     : '"';
      return;
    }
    LastEntity = name;
    auto found = D.Entities.find(std::string(name));
    if (found == D.Entities.end()) {
      // With declarations outside the document (an external subset or parameter
      // entities), an undeclared entity may be declared there.
      if (D.Standalone || (!D.ExternalSubset && !D.ParameterReferences))
        Fail(start, "undefined entity &" + std::string(name) + ";");
      return;
    }
    Entity& e = found->second;
    if (e.Unparsed) Fail(start, "reference to the unparsed entity &" + std::string(name) + ";");
    if (e.External) {
      if (attribute)
        Fail(start, "external entity &" + std::string(name) + "; in an attribute value");
      return;
    }
    int& state = attribute ? e.AttributeState : e.ContentState;
    if (state == 2) return;
    if (state == 1 || Depth >= kMaxEntityDepth)
      Fail(start, "entity reference loop at &" + std::string(name) + ";");
    state = 1;
    try {
      Checker inner(e.Text, D, Depth + 1);
      if (attribute) {
        inner.AttributeText();
      } else {
        inner.Fragment();
      }
    } catch (const Fault& f) {
      state = 0;
      Fail(start, "in entity &" + std::string(name) + ";: " + f.Reason);
    }
    state = 2;
  }

  // An entity's replacement text inside an attribute value.
  void AttributeText() {
    while (P < S.size()) {
      if (S[P] == '<') Fail(P, "'<' in an attribute value");
      if (S[P] == '&') {
        Reference(true);
      } else {
        Char();
      }
    }
  }

  // A start tag at P ('<' and a name start); P moves past it. True when it is an empty
  // element tag.
  bool StartTag() {
    const size_t start = P++;
    Open.push_back({Name("an element"), start});
    if (Sink) Emit(kt::XmlEventKind::StartTag, Open.back().first, start);
    Attributes.clear();
    AttributeSet.clear();
    for (;;) {
      const bool space = P < S.size() && IsSpace(S[P]);
      SkipSpace();
      if (P >= S.size()) Fail(start, "end of file in a start tag");
      if (S[P] == '>') {
        ++P;
        return false;
      }
      if (S[P] == '/') {
        if (P + 1 < S.size() && S[P + 1] == '>') {
          if (Sink) Emit(kt::XmlEventKind::EndTag, Open.back().first, P);
          P += 2;
          Open.pop_back();
          return true;
        }
        Fail(P, "'/' not followed by '>' in a tag");
      }
      if (!space) Fail(P, "space expected before an attribute");
      const size_t at = P;
      const std::string_view name = Name("an attribute");
      if (Attributes.size() < 16) {
        for (std::string_view seen : Attributes)
          if (seen == name) Fail(at, "duplicate attribute " + std::string(name));
        Attributes.push_back(name);
      } else {
        if (AttributeSet.empty()) AttributeSet.insert(Attributes.begin(), Attributes.end());
        if (!AttributeSet.insert(name).second) Fail(at, "duplicate attribute " + std::string(name));
      }
      SkipSpace();
      if (P >= S.size() || S[P] != '=')
        Fail(P, "'=' expected after attribute " + std::string(name));
      ++P;
      SkipSpace();
      AttributeValue(name, at, Sink != nullptr);
      if (Sink) Emit(kt::XmlEventKind::Attribute, name, at, true);
    }
  }

  // The quoted value at P of the attribute name (which starts at at); P moves past it. With
  // collect, the value as a parser gives it is left in the builder.
  void AttributeValue(std::string_view name, size_t at, bool collect = false) {
    if (P >= S.size() || (S[P] != '"' && S[P] != '\''))
      Fail(P, "attribute value of " + std::string(name) + " not quoted");
    const char quote = S[P++];
    if (collect) V.Clear();
    size_t run = P;  // the start of the characters not yet collected
    for (;;) {
      if (P >= S.size()) Fail(at, "end of file in the value of attribute " + std::string(name));
      const char c = S[P];
      if (c == quote) break;
      if (c == '<') Fail(P, "'<' in the value of attribute " + std::string(name));
      if (c == '&') {
        const size_t ref = P;
        Reference(true);
        if (collect) {
          V.Literal(S.substr(run, ref - run), run, true);
          Replaced(ref);
          run = P;
        }
      } else {
        Char();
      }
    }
    if (collect) {
      V.Literal(S.substr(run, P - run), run, true);
      V.Finish(P);
    }
    ++P;
  }

  // What the reference just read at at stands for, into the builder: its character, or NUL,
  // the entity's name and ';' for an entity that is not expanded.
  void Replaced(size_t at) {
    std::string text;
    if (LastEntity.empty()) {
      AppendUtf8(text, LastCharRef);
    } else {
      text.append(1, '\0').append(LastEntity).append(1, ';');
    }
    V.Replacement(text, at);
  }

  // Elements, text and the rest, until the element open at the start is closed, or (for an
  // entity's text) until the end, where every element opened must be closed.
  void Content(bool fragment) {
    if (!fragment) {
      if (StartTag()) return;
    }
    const std::string_view s = S;
    const size_t n = s.size();
    for (;;) {
      // Character data; with events, collected from run on between references.
      size_t run = P;
      if (Sink) V.Clear();
      while (P < n) {
        const auto b = static_cast<unsigned char>(s[P]);
        if (kPlain.Plain[b]) {
          ++P;
        } else if (b == '<') {
          break;
        } else if (b == '&') {
          const size_t ref = P;
          Reference(false);
          if (Sink) {
            V.Literal(s.substr(run, ref - run), run, false);
            if (LastEntity.empty()) {
              Replaced(ref);
            } else {
              // Text stops at a reference to an entity, which is an event of its own.
              EmitText(ref);
              Emit(kt::XmlEventKind::EntityReference, LastEntity, ref);
              V.Clear();
            }
            run = P;
          }
        } else if (b == ']') {
          if (Starts("]]>")) Fail(P, "']]>' in text");
          ++P;
        } else {
          Char();
        }
      }
      if (Sink) {
        V.Literal(s.substr(run, P - run), run, false);
        EmitText(P);
      }
      if (P >= n) {
        if (!Open.empty()) {
          const auto& [name, at] = Open.back();
          Fail(fragment ? at : n, "end of file in element <" + std::string(name) + ">");
        }
        if (!fragment) Fail(n, "end of file in the root element");
        return;
      }
      if (P + 1 >= n) Fail(P, "end of file after '<'");
      const char next = s[P + 1];
      if (next == '/') {
        const size_t start = P;
        P += 2;
        const std::string_view name = Name("an end tag");
        SkipSpace();
        if (P >= n || s[P] != '>') Fail(P, "'>' expected to end the end tag");
        ++P;
        if (Open.empty()) Fail(start, "end tag </" + std::string(name) + "> without a start tag");
        if (Open.back().first != name)
          Fail(start, "mismatched end tag </" + std::string(name) + ">, expected </" +
                          std::string(Open.back().first) + ">");
        if (Sink) Emit(kt::XmlEventKind::EndTag, name, start);
        Open.pop_back();
        if (Open.empty() && !fragment) return;
      } else if (next == '!') {
        if (Starts("<!--")) {
          Comment();
        } else if (Starts("<![CDATA[")) {
          const size_t start = P;
          P += 9;
          Until("]]>", "a CDATA section");
          if (Sink) EmitSlice(kt::XmlEventKind::CData, {}, start, start + 9, P - 3);
        } else {
          Fail(P, "'<!' that starts no comment or CDATA section");
        }
      } else if (next == '?') {
        Pi();
      } else {
        StartTag();
      }
    }
  }

  void ExternalId(bool allowPublicOnly) {
    if (Starts("SYSTEM")) {
      P += 6;
      RequireSpace("after SYSTEM");
      Quoted("a system literal");
    } else if (Starts("PUBLIC")) {
      P += 6;
      RequireSpace("after PUBLIC");
      const size_t at = P;
      const std::string_view id = Quoted("a public identifier");
      if (id.find_first_not_of(" \r\nabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789-'()+,./:=?;!*#@$_%") != std::string_view::npos)
        Fail(at, "illegal character in a public identifier");
      const bool space = P < S.size() && IsSpace(S[P]);
      SkipSpace();
      if (space && P < S.size() && (S[P] == '"' || S[P] == '\'')) {
        Quoted("a system literal");
      } else if (!allowPublicOnly) {
        Fail(P, "system literal expected");
      }
    } else {
      Fail(P, "SYSTEM or PUBLIC expected");
    }
  }

  void Doctype() {
    const size_t start = P;
    // Comments and processing instructions of the internal subset are not content.
    kt::XmlEvents* const sink = std::exchange(Sink, nullptr);
    P += 9;
    RequireSpace("after <!DOCTYPE");
    const std::string_view name = Name("the document type");
    bool space = P < S.size() && IsSpace(S[P]);
    SkipSpace();
    if (space && (Starts("SYSTEM") || Starts("PUBLIC"))) {
      ExternalId(false);
      D.ExternalSubset = true;
      SkipSpace();
    }
    if (P < S.size() && S[P] == '[') {
      ++P;
      InternalSubset();
      SkipSpace();
    }
    if (P >= S.size() || S[P] != '>') Fail(P, "'>' expected to end the document type declaration");
    ++P;
    Sink = sink;
    if (Sink) EmitSlice(kt::XmlEventKind::Doctype, name, start, start, P);
  }

  void InternalSubset() {
    for (;;) {
      SkipSpace();
      if (P >= S.size()) Fail(P, "end of file in the internal subset");
      if (S[P] == ']') {
        ++P;
        return;
      }
      if (S[P] == '%') {
        ++P;
        Name("a parameter entity reference");
        if (P >= S.size() || S[P] != ';') Fail(P, "';' expected");
        ++P;
        D.ParameterReferences = true;
      } else if (Starts("<!--")) {
        Comment();
      } else if (Starts("<?")) {
        Pi();
      } else if (Starts("<!ENTITY")) {
        EntityDeclaration();
      } else if (Starts("<!ATTLIST")) {
        AttributeListDeclaration();
      } else if (Starts("<!NOTATION")) {
        P += 10;
        RequireSpace("after <!NOTATION");
        Name("a notation");
        RequireSpace("after the notation's name");
        ExternalId(true);
        SkipSpace();
        Expect(">", "'>' to end the notation declaration");
      } else if (Starts("<!ELEMENT")) {
        ElementDeclaration();
      } else {
        Fail(P, "markup declaration expected in the internal subset");
      }
    }
  }

  // '<!ATTLIST' S Name (S Name S AttType S DefaultDecl)* S? '>'.
  void AttributeListDeclaration() {
    P += 9;
    RequireSpace("after <!ATTLIST");
    Name("the element of an attribute list");
    for (;;) {
      const bool space = P < S.size() && IsSpace(S[P]);
      SkipSpace();
      if (P < S.size() && S[P] == '>') {
        ++P;
        return;
      }
      if (!space) Fail(P, "space expected in an attribute list declaration");
      const size_t at = P;
      const std::string_view name = Name("a declared attribute");
      RequireSpace("after the declared attribute");
      if (P < S.size() && S[P] == '(') {
        Enumeration(false);
      } else {
        const size_t type = P;
        const std::string_view kind = Name("an attribute type");
        if (kind == "NOTATION") {
          RequireSpace("after NOTATION");
          Enumeration(true);
        } else if (kind != "CDATA" && kind != "ID" && kind != "IDREF" && kind != "IDREFS" &&
                   kind != "ENTITY" && kind != "ENTITIES" && kind != "NMTOKEN" &&
                   kind != "NMTOKENS") {
          Fail(type, "unknown attribute type " + std::string(kind));
        }
      }
      RequireSpace("before the attribute's default");
      if (Starts("#REQUIRED")) {
        P += 9;
      } else if (Starts("#IMPLIED")) {
        P += 8;
      } else {
        if (Starts("#FIXED")) {
          P += 6;
          RequireSpace("after #FIXED");
        }
        AttributeValue(name, at);
      }
    }
  }

  // '(' S? Nmtoken (S? '|' S? Nmtoken)* S? ')', names for a notation type.
  void Enumeration(bool names) {
    Expect("(", "'(' to start an enumeration");
    for (;;) {
      SkipSpace();
      const size_t at = P;
      if (names) {
        Name("a notation");
      } else {
        while (P < S.size()) {
          const size_t here = P;
          if (static_cast<unsigned char>(S[P]) < 0x80
                  ? !IsNameChar(static_cast<unsigned char>(S[P]))
                  : !IsNameChar(Char())) {
            P = here;
            break;
          }
          if (P == here) ++P;
        }
        if (P == at) Fail(P, "a name token expected in an enumeration");
      }
      SkipSpace();
      if (P < S.size() && S[P] == ')') {
        ++P;
        return;
      }
      Expect("|", "'|' or ')' in an enumeration");
    }
  }

  // '<!ELEMENT' S Name S (EMPTY | ANY | Mixed | children) S? '>'.
  void ElementDeclaration() {
    P += 9;
    RequireSpace("after <!ELEMENT");
    Name("the declared element");
    RequireSpace("after the declared element");
    if (Starts("EMPTY")) {
      P += 5;
    } else if (Starts("ANY")) {
      P += 3;
    } else {
      Expect("(", "EMPTY, ANY or '(' in an element declaration");
      SkipSpace();
      if (Starts("#PCDATA")) {
        MixedContent();
      } else {
        ChildrenContent();
      }
    }
    SkipSpace();
    Expect(">", "'>' to end the element declaration");
  }

  // After '(' S? : '#PCDATA' (S? '|' S? Name)* S? ')*', or '#PCDATA' S? ')'.
  void MixedContent() {
    P += 7;
    bool names = false;
    for (;;) {
      SkipSpace();
      if (P < S.size() && S[P] == ')') {
        ++P;
        if (names) {
          Expect("*", "')*' to end mixed content with names");
        } else if (P < S.size() && S[P] == '*') {
          ++P;
        }
        return;
      }
      Expect("|", "'|' or ')' in mixed content");
      SkipSpace();
      Name("an element of mixed content");
      names = true;
    }
  }

  // After '(' S? : the groups of a content model, nested by a stack of their separators
  // (0 until the group's first ',' or '|'), not by recursion.
  void ChildrenContent() {
    std::vector<char> groups{0};
    const auto repeat = [this] {
      if (P < S.size() && (S[P] == '?' || S[P] == '*' || S[P] == '+')) ++P;
    };
    for (;;) {
      SkipSpace();
      if (P < S.size() && S[P] == '(') {
        ++P;
        groups.push_back(0);
        continue;
      }
      Name("an element of a content model");
      repeat();
      for (;;) {
        SkipSpace();
        if (P >= S.size()) Fail(P, "end of file in a content model");
        const char c = S[P];
        if (c == ')') {
          ++P;
          groups.pop_back();
          repeat();
          if (groups.empty()) return;
          continue;
        }
        if (c != ',' && c != '|') Fail(P, "',', '|' or ')' expected in a content model");
        if (groups.back() == 0) groups.back() = c;
        if (groups.back() != c) Fail(P, "',' and '|' mixed in one group of a content model");
        ++P;
        break;
      }
    }
  }

  void EntityDeclaration() {
    P += 8;
    RequireSpace("after <!ENTITY");
    bool parameter = false;
    if (P < S.size() && S[P] == '%') {
      parameter = true;
      ++P;
      RequireSpace("after '%'");
    }
    const std::string name(Name("an entity"));
    RequireSpace("after the entity's name");
    Entity e;
    if (P < S.size() && (S[P] == '"' || S[P] == '\'')) {
      e.Text = EntityValue();
    } else {
      ExternalId(false);
      e.External = true;
      const bool space = P < S.size() && IsSpace(S[P]);
      SkipSpace();
      if (space && Starts("NDATA")) {
        if (parameter) Fail(P, "NDATA on a parameter entity");
        P += 5;
        RequireSpace("after NDATA");
        Name("a notation");
        e.Unparsed = true;
      }
    }
    SkipSpace();
    if (P >= S.size() || S[P] != '>') Fail(P, "'>' expected to end the entity declaration");
    ++P;
    // The first declaration of a name binds.
    if (!parameter) D.Entities.emplace(name, std::move(e));
  }

  // A quoted entity value: its replacement text, character references replaced.
  std::string EntityValue() {
    const char quote = S[P++];
    const size_t start = P;
    std::string text;
    for (;;) {
      if (P >= S.size()) Fail(start - 1, "end of file in an entity value");
      const char c = S[P];
      if (c == quote) break;
      if (c == '%') Fail(P, "parameter entity reference in an entity value of the internal subset");
      if (c == '&') {
        // Undeclared names are left to the reference's use: only the form is checked here.
        const size_t before = P;
        ReferenceForm();
        if (LastCharRef != 0) {
          AppendUtf8(text, LastCharRef);
        } else {
          text.append(S.substr(before, P - before));
        }
        continue;
      }
      const size_t here = P;
      Char();
      text.append(S.substr(here, P - here));
    }
    ++P;
    return text;
  }

  // A reference's form only: '&#...;' (LastCharRef its value) or '&name;' (LastCharRef 0).
  void ReferenceForm() {
    if (P + 1 < S.size() && S[P + 1] == '#') {
      Reference(false);
      return;
    }
    ++P;
    Name("an entity reference");
    if (P >= S.size() || S[P] != ';') Fail(P, "';' expected to end the entity reference");
    ++P;
    LastCharRef = 0;
  }

  std::string_view S;
  size_t P = 0;
  Dtd& D;
  int Depth;
  char32_t LastCharRef = 0;
  // The entity of the last reference read when it is not one of the five predefined, else
  // empty (LastCharRef is then the character referenced).
  std::string_view LastEntity;
  kt::XmlEvents* Sink;
  ValueBuilder V;
  std::vector<std::pair<std::string_view, size_t>> Open;
  std::vector<std::string_view> Attributes;
  std::unordered_set<std::string_view> AttributeSet;
};

// The bytes as UTF-8 text, and the encoding they were read in.
struct Decoded {
  std::string Owned;  // the text when the bytes are not UTF-8 already
  std::string_view Text;
  std::string_view Encoding;
  size_t Skipped = 0;  // bytes of a UTF-8 byte-order mark
};

// The value of encoding="..." in an XML declaration at the start of bytes, or empty.
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml" || bytes.size() < 6 || !IsSpace(bytes[5])) return {};
  const size_t end = bytes.find("?>");
  const std::string_view decl = bytes.substr(0, end == std::string_view::npos ? 200 : end);
  const size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t p = decl.find_first_of("\"'", at);
  if (p == std::string_view::npos) return {};
  const size_t close = decl.find(decl[p], p + 1);
  if (close == std::string_view::npos) return {};
  return std::string(decl.substr(p + 1, close - p - 1));
}

bool SameName(std::string_view a, std::initializer_list<const char16_t*> names) {
  const rtl::String wide = rtl::U(std::string(a));
  for (const char16_t* name : names)
    if (rtl::AsciiSameText(wide, name)) return true;
  return false;
}

// The text of bytes into d; a fault in the bytes is raised with d.Text what was decoded.
void Decode(std::string_view bytes, Decoded& d) {
  if (bytes.size() >= 2 &&
      ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE'))) {
    const bool big = bytes[0] == '\xFE';
    if (bytes.size() % 2 != 0) Fail(0, "UTF-16 text of an odd number of bytes");
    std::u16string units(bytes.size() / 2 - 1, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
      const auto a = static_cast<unsigned char>(bytes[2 + 2 * i]);
      const auto b = static_cast<unsigned char>(bytes[3 + 2 * i]);
      units[i] = static_cast<char16_t>(big ? (a << 8 | b) : (b << 8 | a));
    }
    d.Owned.reserve(units.size());
    for (size_t i = 0; i < units.size();) {
      const rtl::TUtf16Step step = rtl::Utf16Step(std::u16string_view(units).substr(i));
      if (!step.Valid) {
        d.Text = d.Owned;
        Fail(d.Owned.size(), "unpaired surrogate in UTF-16 text");
      }
      AppendUtf8(d.Owned, step.CodePoint);
      i += step.Length;
    }
    d.Text = d.Owned;
    d.Encoding = "UTF-16";
    return;
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    d.Skipped = 3;
    bytes.remove_prefix(3);
  }
  const std::string declared = DeclaredEncoding(bytes);
  d.Text = bytes;
  d.Encoding = "UTF-8";
  if (declared.empty() || SameName(declared, {u"UTF-8", u"UTF8"})) return;
  if (d.Skipped != 0) Fail(0, "encoding " + declared + " declared, but the file has a UTF-8 mark");
  if (SameName(declared, {u"UTF-16", u"UTF16"}))
    Fail(0, "encoding UTF-16 declared, but the file has no UTF-16 mark");
  if (SameName(declared, {u"US-ASCII", u"ASCII"})) {
    for (size_t i = 0; i < bytes.size(); ++i)
      if (static_cast<unsigned char>(bytes[i]) >= 0x80) Fail(i, "byte beyond US-ASCII");
    d.Encoding = "US-ASCII";
    return;
  }
  if (SameName(declared, {u"ISO-8859-1", u"ISO_8859-1", u"LATIN1", u"ISO-LATIN-1", u"L1"})) {
    for (unsigned char c : bytes) AppendUtf8(d.Owned, c);
    d.Text = d.Owned;
    d.Encoding = "ISO-8859-1";
    return;
  }
  Fail(0, "unsupported encoding " + declared);
}

// Line and column (characters) of the byte at in text.
XmlPosition Where(std::string_view text, size_t at) {
  if (at > text.size()) at = text.size();
  int32_t line = 1, column = 1;
  for (size_t i = 0; i < at; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

// The check of bytes, with the content handed to events when they are given.
void Walk(std::string_view bytes, XmlEvents* events) {
  Decoded d;
  d.Text = bytes;
  d.Encoding = "UTF-8";
  try {
    Decode(bytes, d);
    Dtd dtd;
    Checker(d.Text, dtd, 0, events).Document(d.Encoding);
  } catch (const Fault& f) {
    const auto [line, column] = Where(d.Text, f.At);
    const bool utf8 = d.Encoding == "UTF-8" || d.Encoding == "US-ASCII";
    const size_t offset = f.At + (utf8 ? d.Skipped : 0);
    throw TktInvalidXMLException(u"Invalid file format", static_cast<int64_t>(offset), line, column,
                                 rtl::U(f.Reason));
  }
}

}  // namespace

void CheckWellFormed(std::string_view bytes) {
  Walk(bytes, nullptr);
}

void WalkXml(std::string_view bytes, XmlEvents& events) {
  Walk(bytes, &events);
}

XmlPosition XmlWhere(std::string_view text, size_t at) {
  return Where(text, at);
}

size_t XmlEvent::SourceOf(size_t index) const {
  // The last piece that starts at or before index.
  const auto after =
      std::upper_bound(Pieces.begin(), Pieces.end(), index,
                       [](size_t i, const XmlValuePiece& piece) { return i < piece.ValueAt; });
  if (after == Pieces.begin()) return At;
  const XmlValuePiece& piece = *(after - 1);
  return piece.Literal ? piece.SourceAt + (index - piece.ValueAt) : piece.SourceAt;
}

}  // namespace kt
