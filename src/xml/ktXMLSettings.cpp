/*
 * Builds one fixed set of format settings and hands it out from a heap record that exists between
 * the create and free calls, or from a static copy otherwise.
 */
#include "xml/ktXMLSettings.h"

#include <memory>

#include <doZeraDazivod23/xml/ktXML.h>

namespace {

std::unique_ptr<rtl::TFormatSettings> gSettings;

}  // namespace

namespace ktxml {

rtl::TFormatSettings MakeXMLFormatSettings() {
  rtl::TFormatSettings s;
  s.DecimalSeparator = u'.';
  s.ThousandSeparator = u' ';
  s.DateSeparator = u'.';
  s.TimeSeparator = u':';
  s.ShortDateFormat = u"DD.MM.YYYY";
  s.LongDateFormat = u"DD.MM.YYYY";
  s.ShortTimeFormat = u"hh:mm:ss:zzz";
  s.LongTimeFormat = u"hh:mm:ss:zzz";
  s.TwoDigitYearCenturyWindow = 50;
  return s;
}

const rtl::TFormatSettings& XMLFormatSettings() {
  // A reference to the record dies when it is freed or created again; the fallback lasts until
  // exit.
  if (gSettings) return *gSettings;
  static const rtl::TFormatSettings fallback = MakeXMLFormatSettings();
  return fallback;
}

void CreateXMLFormatSettings() {
  gSettings = std::make_unique<rtl::TFormatSettings>(MakeXMLFormatSettings());
}

void FreeXMLFormatSettings() {
  gSettings.reset();
}

}  // namespace ktxml

// Unlike XMLFormatSettings, this has no fallback: it gives null before creation and after freeing.
const rtl::TFormatSettings* ktxXMLFormatSettings() {
  return gSettings.get();
}
