// The index that a TktMap keeps beside its buckets: an open table of slots, probed in
// order from the slot of an entry's index hash (internal to the containers unit).
#pragma once

#include <cstddef>
#include <cstdint>

#include <doZeraDazivod23/containers/ktCoreClasses.h>

// An index entry: the entry's index hash and the entry; empty when Item is null.
struct TktMap::TIndexSlot {
  uint32_t Tag;
  PItem Item;
};

// The entry under ATag in the index that satisfies match, or null.
template <class Match>
TktMap::PItem TktMap::FindIf(uint32_t ATag, Match&& match) const {
  if (FIndex.empty()) return nullptr;
  const size_t mask = FIndex.size() - 1;
  for (size_t i = ATag & mask;; i = (i + 1) & mask) {
    const TIndexSlot& slot = FIndex[i];
    if (slot.Item == nullptr) return nullptr;
    if (slot.Tag == ATag && match(slot.Item)) return slot.Item;
  }
}
