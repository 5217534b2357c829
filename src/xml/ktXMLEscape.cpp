// Attribute escaping and unescaping, and the reader's byte text to wide text.
#include <cstdint>

#include <doZeraDazivod23/platform/rtl/DateUtils.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/rtl/Variants.h>
#include <doZeraDazivod23/xml/ktXML.h>
#include "xml/ktXMLText.h"

namespace {

bool NeedsEscape(char16_t c) {
  return c == 0 || c == 10 || c == 13 || c == 34 || c == 38 || c == 60 || c == 62;
}

// The number of a character reference: the platform's integer text (decimal, or hexadecimal
// after "$" or "0x"), and XML's hexadecimal form after "x".
int32_t ReferenceNumber(std::u16string_view digits) {
  if (!digits.empty() && (digits[0] == u'x' || digits[0] == u'X'))
    return rtl::StrToInt(u"$" + rtl::String(digits.substr(1)));
  return rtl::StrToInt(digits);
}

bool HasAt(std::u16string_view text, size_t pos, std::u16string_view what) {
  return text.size() >= pos + what.size() && text.substr(pos, what.size()) == what;
}

}  // namespace

rtl::String ktxStrToXML(const rtl::String& text) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && !NeedsEscape(text[i])) ++i;
  if (i == n) return text;
  rtl::String out;
  out.reserve(n + n / 4 + 16);
  out.append(text, 0, i);
  for (; i < n; ++i) {
    char16_t c = text[i];
    switch (c) {
      case 0:
        out += u' ';
        break;
      case 10:
        out += u"&#10;";
        break;
      case 13:
        out += u"&#13;";
        break;
      case 34:
        out += u"&#34;";
        break;
      case 38:
        // An escaped quotation mark already in the text is normalised, not escaped again.
        if (HasAt(text, i + 1, u"quot;")) {
          out += u"&#34;";
          i += 5;
        } else {
          out += u"&#38;";
        }
        break;
      case 60:
        out += u"&#60;";
        break;
      case 62:
        out += u"&#62;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

rtl::String ktxml::XMLToStr(std::u16string_view text) {
  const size_t n = text.size();
  size_t amp = text.find(u'&');
  if (amp == std::u16string_view::npos) return rtl::String(text);
  rtl::String out;
  out.reserve(n);
  out.append(text.substr(0, amp));
  size_t i = amp;
  // The last character is never the start of a reference.
  while (i < n) {
    char16_t c = text[i];
    if (c != u'&' || i + 1 >= n) {
      out += c;
      ++i;
      continue;
    }
    if (i + 3 < n && text[i + 1] == u'#') {
      size_t semi = text.find(u';', i + 3);
      if (semi != std::u16string_view::npos) {
        int32_t code = ReferenceNumber(text.substr(i + 2, semi - i - 2));
        out += static_cast<char16_t>(static_cast<uint32_t>(code) & 0xFFFF);
        i = semi + 1;
        continue;
      }
    } else if (HasAt(text, i + 1, u"quot;")) {
      out += u'"', i += 6;
      continue;
    } else if (HasAt(text, i + 1, u"amp;")) {
      out += u'&', i += 5;
      continue;
    } else if (HasAt(text, i + 1, u"lt;")) {
      out += u'<', i += 4;
      continue;
    } else if (HasAt(text, i + 1, u"gt;")) {
      out += u'>', i += 4;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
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
