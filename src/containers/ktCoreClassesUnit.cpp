// Set-up and tear-down of the unit ktCoreClasses.
#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/core/ktUnits.h>

namespace {
// TktCustomComponent and its descendants join the class group of TControl. Nothing
// unregisters it again.
void Setup() {
  ktRegisterFrameworkComponentClass(TktCustomComponent::StaticClass());
}
void Teardown() {}
}  // namespace

KT_DEFINE_UNIT(ktCoreClasses, Setup, Teardown)
