// Set-up and tear-down of the unit ktCore.
#include <doZeraDazivod23/core/ktUnits.h>

namespace {
void Setup() {}
void Teardown() {}
}  // namespace

KT_DEFINE_UNIT(ktCore, Setup, Teardown)
