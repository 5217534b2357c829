// Set-up and tear-down of the unit ktDPIAwareInt.
#include <doZeraDazivod23/core/ktUnits.h>

namespace {
void Setup() {}
void Teardown() {}
}  // namespace

KT_DEFINE_UNIT(ktDPIAwareInt, Setup, Teardown)
