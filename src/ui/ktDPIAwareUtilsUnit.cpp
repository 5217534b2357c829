// Set-up and tear-down of the unit ktDPIAwareUtils: the optional entry points of
// "user32.dll" are resolved at set-up and forgotten at tear-down.
#include <doZeraDazivod23/core/ktUnits.h>
#include "ui/ktDPIAwareUtilsEntryPoints.h"

namespace {
void Setup() {
  ktDPIAwareUtils_Impl::LoadEntryPoints();
}
void Teardown() {
  ktDPIAwareUtils_Impl::ForgetEntryPoints();
}
}  // namespace

KT_DEFINE_UNIT(ktDPIAwareUtils, Setup, Teardown)
