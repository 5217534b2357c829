// Set-up and tear-down of the unit ktResources.
#include <doZeraDazivod23/core/ktUnits.h>
#include "localization/ktResourcesState.h"

namespace {

void Setup() {
  ktResourcesState::CreateLanguageRegistry();
}

// The registry first, then the store, then the help viewer.
void Teardown() {
  ktResourcesState::DestroyLanguageRegistry();
  ktResourcesState::ReleaseStore();
  ktResourcesState::ReleaseHelpViewer();
}

}  // namespace

KT_DEFINE_UNIT(ktResources, Setup, Teardown)
