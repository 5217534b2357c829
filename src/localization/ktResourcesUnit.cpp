// Set-up and tear-down of the unit ktResources.
#include "core/ktUnits.h"

namespace {
void Setup() {}
void Teardown() {}
}  // namespace

KT_DEFINE_UNIT(ktResources, Setup, Teardown)
