// Set-up and tear-down of the unit ktDPIAwareControls.
#include "core/ktUnits.h"

namespace {
void Setup() {}
void Teardown() {}
}  // namespace

KT_DEFINE_UNIT(ktDPIAwareControls, Setup, Teardown)
