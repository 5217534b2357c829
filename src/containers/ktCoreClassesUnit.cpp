// Set-up and tear-down of the unit ktCoreClasses.
#include "core/ktUnits.h"

namespace {
void Setup() {}
void Teardown() {}
}  // namespace

KT_DEFINE_UNIT(ktCoreClasses, Setup, Teardown)
