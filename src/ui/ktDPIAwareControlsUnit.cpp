// Set-up and tear-down of the unit ktDPIAwareControls.
#include <doZeraDazivod23/core/ktUnits.h>

namespace {
void Setup() {}
void Teardown() {}
}  // namespace

KT_DEFINE_UNIT(ktDPIAwareControls, Setup, Teardown)
