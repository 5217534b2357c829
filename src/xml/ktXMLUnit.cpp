// Set-up and tear-down of the unit ktXML.
#include "core/ktUnits.h"

namespace {
void Setup() {}
void Teardown() {}
}  // namespace

KT_DEFINE_UNIT(ktXML, Setup, Teardown)
