// Set-up and tear-down of the unit ktDPIAwareUtils.
#include "core/ktUnits.h"

namespace {
void Setup() {}
void Teardown() {}
}  // namespace

KT_DEFINE_UNIT(ktDPIAwareUtils, Setup, Teardown)
