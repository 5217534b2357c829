// Set-up and tear-down of the unit ktAbout.
#include "core/ktUnits.h"

namespace {
void Setup() {}
void Teardown() {}
}  // namespace

KT_DEFINE_UNIT(ktAbout, Setup, Teardown)
