// The unit-level state of ktResources that its set-up and tear-down manage, and the update
// lock helper shared by the store's batch operations. Internal to the library.
#pragma once

#include <doZeraDazivod23/localization/ktResources.h>

namespace ktResourcesState {

// Makes the language registry (owning its lists); does nothing when it exists.
void CreateLanguageRegistry();
// Frees the registry and every registration list.
void DestroyLanguageRegistry();
// Frees the process-wide store, if one was made; no listener is told.
void ReleaseStore();
// Releases the help viewer module, if one was loaded, and forgets its entry.
void ReleaseHelpViewer();

// Runs work between BeginUpdate and EndUpdate; EndUpdate also runs when work raises, and the
// error passes on (an error of EndUpdate's own listeners then takes its place).
template <class Work>
void WithUpdateLock(TktStringResources& AResources, Work&& work) {
  AResources.BeginUpdate();
  try {
    work();
  } catch (...) {
    AResources.EndUpdate();
    throw;
  }
  AResources.EndUpdate();
}

}  // namespace ktResourcesState
