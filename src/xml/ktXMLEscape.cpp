// Attribute escaping and unescaping, and the reader's byte text to wide text.
#include <cstdint>

#include "xml/ktXML.h"

namespace {

bool NeedsEscape(char16_t c) {
  return c == 0 || c == 10 || c == 13 || c == 34 || c == 38 || c == 60 || c == 62;
}

// The number of a character reference: decimal, or hexadecimal after "$", "0x" or "x".
// Signed, 32-bit range; anything else is a conversion error as for any integer text.
int32_t ReferenceNumber(std::u16string_view digits) {
  auto fail = [&]() -> int32_t {
    throw rtl::EConvertError(u"'" + String(digits) + u"' is not a valid integer value");
  };
  size_t i = 0;
  bool negative = false;
  if (i < digits.size() && (digits[i] == u'-' || digits[i] == u'+')) negative = digits[i++] == u'-';
  int base = 10;
  if (i < digits.size() && digits[i] == u'$') {
    base = 16, ++i;
  } else if (i + 1 < digits.size() && digits[i] == u'0' && (digits[i + 1] | 0x20) == u'x') {
    base = 16, i += 2;
  } else if (i < digits.size() && (digits[i] | 0x20) == u'x') {
    base = 16, ++i;
  }
  if (i >= digits.size()) return fail();
  int64_t value = 0;
  for (; i < digits.size(); ++i) {
    char16_t c = digits[i];
    int d;
    if (c >= u'0' && c <= u'9') {
      d = c - u'0';
    } else if (base == 16 && (c | 0x20) >= u'a' && (c | 0x20) <= u'f') {
      d = (c | 0x20) - u'a' + 10;
    } else {
      return fail();
    }
    value = value * base + d;
    // Hexadecimal texts may spell the full unsigned 32-bit range, as two's complement.
    if (value > (base == 16 ? 0xFFFFFFFFll : 0x80000000ll)) return fail();
  }
  if (base == 10) {
    if (negative) return static_cast<int32_t>(-value);
    if (value > 0x7FFFFFFF) return fail();
    return static_cast<int32_t>(value);
  }
  auto bits = static_cast<uint32_t>(value);
  return static_cast<int32_t>(negative ? 0u - bits : bits);
}

bool HasAt(const String& text, size_t pos, std::u16string_view what) {
  return text.size() >= pos + what.size() && std::u16string_view(text).substr(pos, what.size()) == what;
}

}  // namespace

String ktxStrToXML(const String& text) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && !NeedsEscape(text[i])) ++i;
  if (i == n) return text;
  String out;
  out.reserve(n + n / 4 + 16);
  out.append(text, 0, i);
  for (; i < n; ++i) {
    char16_t c = text[i];
    switch (c) {
      case 0: out += u' '; break;
      case 10: out += u"&#10;"; break;
      case 13: out += u"&#13;"; break;
      case 34: out += u"&#34;"; break;
      case 38:
        // An escaped quotation mark already in the text is normalised, not escaped again.
        if (HasAt(text, i + 1, u"quot;")) {
          out += u"&#34;";
          i += 5;
        } else {
          out += u"&#38;";
        }
        break;
      case 60: out += u"&#60;"; break;
      case 62: out += u"&#62;"; break;
      default: out += c;
    }
  }
  return out;
}

String ktxXMLToStr(const String& text) {
  const size_t n = text.size();
  size_t amp = text.find(u'&');
  if (amp == String::npos) return text;
  String out;
  out.reserve(n);
  out.append(text, 0, amp);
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
      if (semi != String::npos) {
        int32_t code = ReferenceNumber(std::u16string_view(text).substr(i + 2, semi - i - 2));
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

WideString ktXMLStrToWStr(const String& text, bool asUtf8) {
  if (!asUtf8) return text;
  std::string bytes(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i)
    bytes[i] = text[i] <= 0xFF ? static_cast<char>(text[i]) : '?';
  return rtl::Utf8ToString(bytes);
}
