// Helpers of the localization tests: listeners that count and act, the stand-in help viewer,
// and a way to start the unit afresh.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <doZeraDazivod23/core/ktUnits.h>
#include <doZeraDazivod23/localization/ktResources.h>

namespace kttest {

// Counts its notifications and runs an optional action inside each.
class CountingListener : public TktStringResourcesChangedListener {
 public:
  void StringResourcesChanged(TktStringResources& AResources) override {
    ++Count;
    Stores.push_back(&AResources);
    if (OnChanged) OnChanged(AResources);
  }
  int Count = 0;
  std::vector<TktStringResources*> Stores;
  std::function<void(TktStringResources&)> OnChanged;
};

// Tears the unit down and sets it up again: a new registry, no store, no viewer loaded.
inline void RestartResourcesUnit() {
  ktResources::Finalization();
  ktResources::initialization();
}

}  // namespace kttest
