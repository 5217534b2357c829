// The typed attribute accessors of the item tree.
#include <string_view>

#include <doZeraDazivod23/platform/rtl/DateUtils.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/xml/ktXML.h>
#include "xml/ktXMLSettings.h"

namespace {

// rtl::Trim without the copy.
std::u16string_view Trimmed(std::u16string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] <= u' ') ++begin;
  while (end > begin && text[end - 1] <= u' ') --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// The getters read the value through PropView: no string is made unless the value holds a
// reference, and then one only when it is longer than a string holds in place.

bool TktXMLItem::GetPropAsBoolean(const rtl::String& name) const {
  rtl::String buffer;
  const std::u16string_view text = PropView(name, buffer);
  double number;
  if (rtl::TryStrToFloat(text, number, ktxml::XMLFormatSettings())) return number != 0;
  return rtl::AsciiSameText(Trimmed(text), u"True");
}

void TktXMLItem::SetPropAsBoolean(const rtl::String& name, bool value) {
  SetProp(name, value ? u"-1" : u"0");
}

int32_t TktXMLItem::GetPropAsInteger(const rtl::String& name) const {
  rtl::String buffer;
  return rtl::StrToIntDef(PropView(name, buffer), 0);
}

void TktXMLItem::SetPropAsInteger(const rtl::String& name, int32_t value) {
  SetProp(name, rtl::IntToStr(value));
}

int64_t TktXMLItem::GetPropAsInt64(const rtl::String& name) const {
  rtl::String buffer;
  return rtl::StrToInt64Def(PropView(name, buffer), 0);
}

void TktXMLItem::SetPropAsInt64(const rtl::String& name, int64_t value) {
  SetProp(name, rtl::IntToStr(value));
}

double TktXMLItem::GetPropAsFloat(const rtl::String& name) const {
  rtl::String buffer;
  return rtl::StrToFloatDef(PropView(name, buffer), 0, ktxml::XMLFormatSettings());
}

void TktXMLItem::SetPropAsFloat(const rtl::String& name, double value) {
  SetProp(name, rtl::FloatToStr(value, ktxml::XMLFormatSettings()));
}

rtl::TDateTime TktXMLItem::GetPropAsDateTime(const rtl::String& name) const {
  rtl::String buffer;
  return rtl::StrToDateTimeDef(PropView(name, buffer), 0, ktxml::XMLFormatSettings());
}

void TktXMLItem::SetPropAsDateTime(const rtl::String& name, rtl::TDateTime value) {
  // "c": the short date, and the long time unless the time is exactly midnight.
  SetProp(name, rtl::FormatDateTime(u"c", value, ktxml::XMLFormatSettings()));
}
