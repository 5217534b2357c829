// Fuzz target: ktxXMLToStr on any text and the escaping round trip; then the escaping, the
// unescaping and an item's attribute accessors against a plain unit-by-unit model of their
// rules, on texts of a small alphabet in which names, quotes, blanks and references meet.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

#include <doZeraDazivod23/xml/ktXML.h>

namespace {

using rtl::String;
using View = std::u16string_view;
constexpr size_t kNone = View::npos;

// ---------------------------------------------------------------------------------------
// The model: each rule written the simplest way, one unit at a time.

// The simple upper case of the units of the alphabet below (ASCII letters and the five
// others that have one).
char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  switch (c) {
    case 0xE9:
      return 0xC9;
    case 0xFF:
      return 0x178;
    case 0x131:
      return u'I';
    case 0x17F:
      return u'S';
    default:
      return c;
  }
}

bool Same(View a, View b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Where the attribute's name starts: at 0 or after a blank outside quoted values, followed
// by =". A value without its closing quote runs to the end.
size_t ModelFind(View text, View name) {
  const size_t n = name.size();
  bool inside = false;
  for (size_t start = 0; start <= text.size(); ++start) {
    const bool candidate = start == 0 || (!inside && text[start - 1] == u' ');
    if (candidate && start + n + 2 <= text.size() && text[start + n] == u'=' &&
        text[start + n + 1] == u'"' && Same(text.substr(start, n), name))
      return start;
    if (start < text.size() && text[start] == u'"') inside = !inside;
  }
  return kNone;
}

bool At(View text, size_t pos, View what) {
  return text.substr(pos, what.size()) == what;
}

String ModelUnescape(View text) {
  String out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == u'&' && i + 1 < text.size()) {
      if (i + 3 < text.size() && text[i + 1] == u'#') {
        const size_t semi = text.find(u';', i + 3);
        if (semi != kNone) {
          const View digits = text.substr(i + 2, semi - i - 2);
          const int32_t code = !digits.empty() && (digits[0] == u'x' || digits[0] == u'X')
                                   ? rtl::StrToInt(u"$" + String(digits.substr(1)))
                                   : rtl::StrToInt(digits);
          out += static_cast<char16_t>(static_cast<uint32_t>(code) & 0xFFFF);
          i = semi + 1;
          continue;
        }
      } else {
        const std::pair<View, char16_t> entities[] = {
            {u"quot;", u'"'}, {u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}};
        bool done = false;
        for (const auto& [entity, c] : entities) {
          if (At(text, i + 1, entity)) {
            out += c;
            i += entity.size() + 1;
            done = true;
            break;
          }
        }
        if (done) continue;
      }
    }
    out += text[i++];
  }
  return out;
}

String ModelEscape(View text) {
  String out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == 0) {
      out += u' ';
    } else if (c == u'&' && At(text, i + 1, u"quot;")) {
      out += u"&#34;";
      i += 5;
    } else if (c == 10 || c == 13 || c == u'"' || c == u'&' || c == u'<' || c == u'>') {
      out += u"&#" + rtl::IntToStr(static_cast<int32_t>(c)) + u";";
    } else {
      out += c;
    }
  }
  return out;
}

// The value as the readers see it; throws as ktxXMLToStr does.
String ModelGet(View text, View name) {
  const size_t pos = ModelFind(text, name);
  if (pos == kNone) return String();
  const size_t start = pos + name.size() + 2, end = text.find(u'"', start);
  return end == kNone ? String() : ModelUnescape(text.substr(start, end - start));
}

String ModelSet(View text, View name, View value) {
  String out(text);
  const String escaped = ModelEscape(value);
  const size_t pos = ModelFind(text, name);
  if (pos != kNone) {
    const size_t start = pos + name.size() + 2, end = text.find(u'"', start);
    if (end != kNone)
      return out.replace(pos, name.size(), name).replace(start, end - start, escaped);
    out.erase(pos);
  }
  if (!out.empty() && out.back() != u' ') out += u' ';
  return out + String(name) + u"=\"" + escaped + u"\"";
}

String ModelDelete(View text, View name) {
  const size_t pos = ModelFind(text, name);
  if (pos == kNone) return String(text);
  String out = ModelSet(text, name, u"");
  return out.erase(pos, name.size() + 4);
}

// ---------------------------------------------------------------------------------------

// An outcome: the text, or that rtl::EConvertError was raised.
template <class F>
String Outcome(F f) {
  try {
    return String(f());
  } catch (const rtl::EConvertError&) {
    return u"<EConvertError>";
  }
}

void Check(bool ok) {
  if (!ok) std::abort();
}

// The units of a text: names and values of a few letters (in both cases, with non-ASCII
// letters whose upper case is ASCII or outside Latin-1), the attribute syntax, the pieces of
// references, and units the narrowing to bytes must keep apart.
constexpr char16_t kAlphabet[] = {u'a',  u'b',   u'I',   u'i',   u'N',   u'n',  u'e', u's',  u'S',
                                  u'=',  u'"',   u' ',   u'"',   u' ',   u'=',  u'&', u'#',  u';',
                                  u'1',  u'3',   u'8',   u'x',   u'q',   u'u',  u'o', u't',  u'l',
                                  u'g',  u'<',   10,     0,      0xE9,   0xC9,  0xFF, 0x178, 0x131,
                                  0x17F, 0x4E00, 0xD800, 0x8022, 0x0122, 0x2626};

void CheckAttributes(const uint8_t* data, size_t size) {
  if (size < 2) return;
  String units;
  for (size_t i = 2; i < size; ++i) units += kAlphabet[data[i] % std::size(kAlphabet)];
  // The name: the first units, or (half the time) a piece of the text after them, so that
  // names are often found.
  const size_t n = std::min<size_t>(data[0] & 7, units.size());
  String name = units.substr(0, n);
  const String text = units.substr(n);
  if ((data[0] & 8) != 0 && !text.empty()) name = text.substr(data[1] % text.size(), n);
  const String value = text.substr(0, data[1] % 9);

  TktXMLItem item;
  item.SetText(text);
  Check(item.PropExists(name) == (ModelFind(text, name) != kNone));
  const String expected = Outcome([&] { return ModelGet(text, name); });
  Check(Outcome([&] { return item.GetProp(name); }) == expected);
  String buffer(data[1] % 5 * 7, u'?');  // a caller's buffer, sometimes with room already
  Check(Outcome([&] { return item.PropView(name, buffer); }) == expected);
  Check(Outcome([&] { return item.PropView(name, buffer); }) == expected);  // reused

  item.SetProp(name, value);
  Check(item.Text() == ModelSet(text, name, value));
  item.SetText(text);
  item.DeleteProp(name);
  Check(item.Text() == ModelDelete(text, name));

  Check(ktxStrToXML(text) == ModelEscape(text));
  Check(Outcome([&] { return ktxXMLToStr(text); }) == Outcome([&] { return ModelUnescape(text); }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtl::String text = rtl::Utf8ToString(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    ktxXMLToStr(text);
  } catch (const rtl::EConvertError&) {
    // A numeric reference whose digits are not an integer.
  }
  // Escaping changes NUL to a blank and normalises "&quot;"; everything else comes back.
  rtl::String escaped = ktxStrToXML(text);
  if (text.find(u'\0') == rtl::String::npos && text.find(u"&quot;") == rtl::String::npos &&
      ktxXMLToStr(escaped) != text)
    std::abort();
  CheckAttributes(data, size);
  return 0;
}
