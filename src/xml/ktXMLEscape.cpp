// Attribute escaping and unescaping, and the reader's byte text to wide text.
#include <cstdint>
#include <string>

#include <doZeraDazivod23/platform/rtl/DateUtils.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/rtl/Variants.h>
#include <doZeraDazivod23/xml/ktXML.h>
#include "xml/ktXMLText.h"
#include "xml/ktXMLUnescape.h"

namespace {

// The number of a character reference: the platform's integer text (decimal, or hexadecimal
// after "$" or "0x"), and XML's hexadecimal form after "x". Up to nine plain decimal digits,
// the common case, are read here; they mean the same to the platform's conversion.
int32_t ReferenceNumber(std::u16string_view digits) {
  if (!digits.empty() && digits.size() <= 9) {
    int32_t number = 0;
    size_t i = 0;
    for (; i < digits.size(); ++i) {
      const unsigned digit = static_cast<unsigned>(digits[i]) - u'0';
      if (digit > 9) break;
      number = number * 10 + static_cast<int32_t>(digit);
    }
    if (i == digits.size()) return number;
  }
  if (!digits.empty() && (digits[0] == u'x' || digits[0] == u'X')) {
    rtl::String hex = u"$";
    hex.append(digits.substr(1));
    return rtl::StrToInt(hex);
  }
  return rtl::StrToInt(digits);
}

bool HasAt(std::u16string_view text, size_t pos, std::u16string_view what) {
  return text.size() >= pos + what.size() && text.substr(pos, what.size()) == what;
}

// The escaped text written to out from text[from] on (out holds the units before it already);
// with out null only counted. Returns the escaped length, the units before from included.
size_t Escape(std::u16string_view text, size_t from, char16_t* out) {
  size_t k = from;
  auto put = [&](std::u16string_view piece) {
    if (out != nullptr) std::char_traits<char16_t>::copy(out + k, piece.data(), piece.size());
    k += piece.size();
  };
  for (size_t i = from; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!ktxml::IsEscaped(c)) {
      if (out != nullptr) out[k] = c;
      ++k;
      continue;
    }
    switch (c) {
      case 0:
        put(u" ");
        break;
      case 10:
        put(u"&#10;");
        break;
      case 13:
        put(u"&#13;");
        break;
      case 34:
        put(u"&#34;");
        break;
      case 38:
        // An escaped quotation mark already in the text is normalised, not escaped again.
        if (HasAt(text, i + 1, u"quot;")) {
          put(u"&#34;");
          i += 5;
        } else {
          put(u"&#38;");
        }
        break;
      case 60:
        put(u"&#60;");
        break;
      default:  // 62
        put(u"&#62;");
    }
  }
  return k;
}

}  // namespace

rtl::String ktxStrToXML(const rtl::String& text) {
  const size_t first = ktxml::FirstToEscape(text);
  if (first == text.size()) return text;
  rtl::String out(Escape(text, first, nullptr), u'\0');
  std::char_traits<char16_t>::copy(out.data(), text.data(), first);
  Escape(text, first, out.data());
  return out;
}

size_t ktxml::EscapedSize(std::u16string_view text) {
  const size_t first = ktxml::FirstToEscape(text);
  return first == text.size() ? first : Escape(text, first, nullptr);
}

size_t ktxml::EscapeTo(std::u16string_view text, char16_t* out) {
  const size_t first = ktxml::FirstToEscape(text);
  std::char_traits<char16_t>::copy(out, text.data(), first);
  return first == text.size() ? first : Escape(text, first, out);
}

size_t ktxml::ReferenceAt(std::u16string_view text, size_t i, char16_t& c) {
  const size_t n = text.size();
  if (i + 3 < n && text[i + 1] == u'#') {
    const size_t semi = text.find(u';', i + 3);
    if (semi == std::u16string_view::npos) return 0;
    c = static_cast<char16_t>(
        static_cast<uint32_t>(ReferenceNumber(text.substr(i + 2, semi - i - 2))) & 0xFFFF);
    return semi + 1 - i;
  }
  static constexpr struct {
    std::u16string_view Name;
    char16_t Char;
  } kEntities[] = {{u"quot;", u'"'}, {u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}};
  for (const auto& entity : kEntities) {
    if (HasAt(text, i + 1, entity.Name)) {
      c = entity.Char;
      return entity.Name.size() + 1;
    }
  }
  return 0;
}

rtl::String ktxml::XMLToStr(std::u16string_view text, size_t amp) {
  if (amp == text.size()) return rtl::String(text);
  rtl::String out(text.size(), u'\0');
  out.resize(Unescape(text, amp, out.data()));
  return out;
}

rtl::String ktxml::XMLToStr(std::u16string_view text) {
  return XMLToStr(text, scan::NextAmpersand(text.data(), 0, text.size()));
}

rtl::String ktxXMLToStr(const rtl::String& text) {
  return ktxml::XMLToStr(text);
}

rtl::String ktxValueToXML(const rtl::TVariant& value) {
  rtl::TVarType type = value.VType();
  if (type == (rtl::varVariant | rtl::varByRef)) type = rtl::varVariant;
  switch (type) {
    case rtl::varSmallint:
    case rtl::varInteger:
    case rtl::varByte:
      return rtl::IntToStr(value.AsInteger());
    case rtl::varSingle:
    case rtl::varDouble:
    case rtl::varCurrency:
      return rtl::FloatToStr(value.AsDouble());
    case rtl::varDate:
      return rtl::DateToStr(value.AsDateTime());
    case rtl::varOleStr:
    case rtl::varString:
    case rtl::varUString:
      return ktxStrToXML(value.AsString());
    case rtl::varVariant:
      // A reference reads through to its target, which may be of any type: one that has no
      // text (an error code, an interface) gives the empty string, as Null does.
      try {
        return ktxStrToXML(rtl::VarToStrDef(value, rtl::String()));
      } catch (const rtl::Exception&) {
        return rtl::String();
      }
    case rtl::varBoolean:
      return value.AsBoolean() ? u"1" : u"0";
    default:
      return rtl::String();
  }
}

rtl::WideString ktXMLStrToWStr(const rtl::String& text, bool asUtf8) {
  if (!asUtf8) return text;
  std::string bytes(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i)
    bytes[i] = text[i] <= 0xFF ? static_cast<char>(text[i]) : '?';
  return rtl::Utf8ToString(bytes);
}
