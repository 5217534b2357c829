// The typed attribute accessors of the item tree.
#include <doZeraDazivod23/platform/rtl/DateUtils.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/xml/ktXML.h>
#include "xml/ktXMLSettings.h"

bool TktXMLItem::GetPropAsBoolean(const rtl::String& name) const {
  rtl::String text = GetProp(name);
  double number;
  if (rtl::TryStrToFloat(text, number, ktxml::XMLFormatSettings())) return number != 0;
  return rtl::AsciiSameText(rtl::Trim(text), u"True");
}

void TktXMLItem::SetPropAsBoolean(const rtl::String& name, bool value) {
  SetProp(name, value ? u"-1" : u"0");
}

int32_t TktXMLItem::GetPropAsInteger(const rtl::String& name) const {
  return rtl::StrToIntDef(GetProp(name), 0);
}

void TktXMLItem::SetPropAsInteger(const rtl::String& name, int32_t value) {
  SetProp(name, rtl::IntToStr(value));
}

int64_t TktXMLItem::GetPropAsInt64(const rtl::String& name) const {
  return rtl::StrToInt64Def(GetProp(name), 0);
}

void TktXMLItem::SetPropAsInt64(const rtl::String& name, int64_t value) {
  SetProp(name, rtl::IntToStr(value));
}

double TktXMLItem::GetPropAsFloat(const rtl::String& name) const {
  return rtl::StrToFloatDef(GetProp(name), 0, ktxml::XMLFormatSettings());
}

void TktXMLItem::SetPropAsFloat(const rtl::String& name, double value) {
  SetProp(name, rtl::FloatToStr(value, ktxml::XMLFormatSettings()));
}

rtl::TDateTime TktXMLItem::GetPropAsDateTime(const rtl::String& name) const {
  return rtl::StrToDateTimeDef(GetProp(name), 0, ktxml::XMLFormatSettings());
}

void TktXMLItem::SetPropAsDateTime(const rtl::String& name, rtl::TDateTime value) {
  // "c": the short date, and the long time unless the time is exactly midnight.
  SetProp(name, rtl::FormatDateTime(u"c", value, ktxml::XMLFormatSettings()));
}
