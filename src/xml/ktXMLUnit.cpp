// Set-up and tear-down of the unit ktXML: the XML format settings record.
#include <doZeraDazivod23/core/ktUnits.h>
#include "xml/ktXMLSettings.h"

namespace {
void Setup() {
  ktxml::CreateXMLFormatSettings();
}
void Teardown() {
  ktxml::FreeXMLFormatSettings();
}
}  // namespace

KT_DEFINE_UNIT(ktXML, Setup, Teardown)
