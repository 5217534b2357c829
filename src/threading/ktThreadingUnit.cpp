// Set-up and tear-down of the unit ktThreading.
#include "core/ktUnits.h"

namespace {
void Setup() {}
void Teardown() {}
}  // namespace

KT_DEFINE_UNIT(ktThreading, Setup, Teardown)
