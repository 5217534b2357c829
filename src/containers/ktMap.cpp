// TktMap and TktObjectMap.
#include <cstring>
#include <new>

#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include "containers/ktKeyHash.h"
#include "containers/ktMapIndex.h"

namespace {

// A size of 0 still gets a block of one byte. The block comes from ::operator new, which matches
// the default release in DisposeKey and DisposeValue.
void* CopyBlock(const void* source, int32_t size) {
  void* block = ::operator new(size > 0 ? static_cast<size_t>(size) : 1);
  if (size > 0) std::memcpy(block, source, static_cast<size_t>(size));
  return block;
}

}  // namespace

TktMap::TktMap(int32_t AKeySize, int32_t AValueSize, THashProc AHashProc)
    : FItems(BucketCount, nullptr),
      FHashProc(AHashProc),
      FKeySize(AKeySize),
      FValueSize(AValueSize) {
  if (AKeySize < 0 || AValueSize < 0) throw rtl::EArgumentError(u"Negative key or value size");
  if (AHashProc == nullptr) throw rtl::EArgumentError(u"A map needs a hash procedure");
}

TktMap::~TktMap() {
  // Without rtl::Free the derived release operations are gone by now; the base ones still
  // release what the map allocated.
  Clear();
}

// Clearing here, before any destructor runs, lets the DisposeValue of a derived class release the
// values. The Clear calls in the destructors then find FCount at 0 and return.
void TktMap::BeforeDestruction() {
  Clear();
  rtl::TObject::BeforeDestruction();
}

bool TktMap::SameKey(const void* AKey1, const void* AKey2) const {
  if (FSameKeyProc != nullptr) return FSameKeyProc(AKey1, AKey2);
  // Null equals only null, which also keeps null out of memcmp. With FKeySize 0, all other keys
  // are equal.
  if (AKey1 == nullptr || AKey2 == nullptr) return AKey1 == AKey2;
  return std::memcmp(AKey1, AKey2, static_cast<size_t>(FKeySize)) == 0;
}

// The index hash of a key whose map hash is AHash.
uint32_t TktMap::IndexHash(const void* AKey, int32_t AHash) const {
  // Whatever procedure is set must give equal results for keys that SameKey calls equal, or a
  // stored key is not found.
  if (FIndexHashProc != nullptr) return FIndexHashProc(AKey);
  // Keys compared byte for byte are hashed whole; under a comparison of the caller's, only
  // the map's hash is known to agree with it.
  if (FSameKeyProc == nullptr)
    return AKey == nullptr ? 0
                           : ktcontainers_internal::KeyHash(AKey, static_cast<size_t>(FKeySize));
  return ktcontainers_internal::MixHash(static_cast<uint32_t>(AHash));
}

TktMap::PItem TktMap::Find(const void* AKey, int32_t AHash) const {
  // The stored map hash is compared before the keys, so most mismatches cost no call to SameKey.
  return FindIf(IndexHash(AKey, AHash),
                [&](PItem item) { return item->Hash == AHash && SameKey(AKey, item->Key); });
}

// Keeps the index at most half full, so the probing loops always meet an empty slot. Sizes are
// powers of two from 16 up, as the masks need: 16 slots serve 8 entries, and the ninth (2 * 9 =
// 18) doubles them to 32.
void TktMap::ReserveIndex(size_t ACount) {
  if (2 * ACount <= FIndex.size()) return;
  size_t size = FIndex.empty() ? 16 : FIndex.size();
  while (2 * ACount > size) size *= 2;
  // The new table is allocated before the swap, so a failed allocation leaves the index as it was.
  // Reinsertion uses the saved tags and hashes no key again.
  std::vector<TIndexSlot> old(size, TIndexSlot{0, nullptr});
  old.swap(FIndex);
  for (const TIndexSlot& slot : old)
    if (slot.Item != nullptr) IndexInsert(slot.Tag, slot.Item);
}

void TktMap::IndexInsert(uint32_t ATag, PItem AItem) {
  const size_t mask = FIndex.size() - 1;
  size_t i = ATag & mask;
  while (FIndex[i].Item != nullptr) i = (i + 1) & mask;
  FIndex[i] = TIndexSlot{ATag, AItem};
}

// AItem must be in the index under ATag, as the first loop stops only on finding it. With 16 slots
// and tags 3, 3 and 4 in slots 3, 4 and 5, erasing slot 3 moves the second into 3 and the third
// into 4, and slot 5 is emptied.
void TktMap::IndexErase(uint32_t ATag, PItem AItem) {
  const size_t mask = FIndex.size() - 1;
  size_t hole = ATag & mask;
  while (FIndex[hole].Item != AItem) hole = (hole + 1) & mask;
  // Linear probing without tombstones: later slots of the run whose home is not between
  // the hole and themselves move back into the hole.
  for (size_t next = (hole + 1) & mask; FIndex[next].Item != nullptr; next = (next + 1) & mask) {
    const size_t home = FIndex[next].Tag & mask;
    const bool homeInRange =
        hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    // An entry whose home lies after the hole must stay, since a search starting at that home
    // would never look back at the hole. Across the wrap, with the hole at 15 and next at 1, home
    // 0 stays and home 15 moves.
    if (homeInRange) continue;
    FIndex[hole] = FIndex[next];
    hole = next;
  }
  FIndex[hole] = TIndexSlot{0, nullptr};
}

// Appends to the bucket's chain in constant time. The head's Prev holds the tail, while the tail's
// Next is null, so forward walks end there; a single entry is its own Prev.
void TktMap::Link(PItem AItem) {
  PItem& head = FItems[Bucket(AItem->Hash)];
  AItem->Next = nullptr;
  if (head == nullptr) {
    AItem->Prev = AItem;
    head = AItem;
    return;
  }
  PItem tail = head->Prev;
  tail->Next = AItem;
  AItem->Prev = tail;
  head->Prev = AItem;
}

void TktMap::Unlink(PItem AItem) {
  PItem& head = FItems[Bucket(AItem->Hash)];
  PItem next = AItem->Next;
  // The head is handled apart because its Prev is the tail and not a predecessor; writing through
  // Prev->Next would alter the wrong entry.
  if (AItem == head) {
    head = next;
    if (next != nullptr) next->Prev = AItem->Prev;  // the tail
    return;
  }
  AItem->Prev->Next = next;
  if (next != nullptr)
    next->Prev = AItem->Prev;
  else
    head->Prev = AItem->Prev;  // a new tail
}

// A null key stays null without reaching the procedure. A procedure that returns null falls back
// to a byte copy of FKeySize bytes.
void* TktMap::AllocKey(const void* AKey) {
  if (AKey == nullptr) return nullptr;
  if (FAllocKeyProc != nullptr)
    if (void* copy = FAllocKeyProc(AKey)) return copy;
  return CopyBlock(AKey, FKeySize);
}

void* TktMap::AllocValue(const void* AValue) {
  if (AValue == nullptr) return nullptr;
  if (FAllocValueProc != nullptr)
    if (void* copy = FAllocValueProc(AValue)) return copy;
  return CopyBlock(AValue, FValueSize);
}

void TktMap::DisposeKey(void* AKey) {
  if (FDisposeKeyProc != nullptr)
    FDisposeKeyProc(AKey);
  else
    ::operator delete(AKey);
}

void TktMap::DisposeValue(void* AValue) {
  if (FDisposeValueProc != nullptr)
    FDisposeValueProc(AValue);
  else
    ::operator delete(AValue);
}

void TktMap::DisposeItem(PItem AItem) {
  DisposeKey(AItem->Key);
  DisposeValue(AItem->Value);
  delete AItem;
}

TktMap::PItem TktMap::NewItem(const void* AKey, const void* AValue, int32_t AHash) {
  auto* item = new TItem{nullptr, AHash, nullptr, nullptr, nullptr};
  try {
    item->Key = AllocKey(AKey);
    item->Value = AllocValue(AValue);
  } catch (...) {
    // Reached when copying the key or the value fails; a key already copied is released, and
    // FCount has not been raised yet.
    if (item->Key != nullptr) DisposeKey(item->Key);
    delete item;
    throw;
  }
  ++FCount;
  return item;
}

void TktMap::DoAdd(const void* AKey, const void* AValue, bool ARaiseOnDuplicate) {
  const int32_t h = Hash(AKey);
  const uint32_t tag = IndexHash(AKey, h);
  if (PItem item =
          FindIf(tag, [&](PItem entry) { return entry->Hash == h && SameKey(AKey, entry->Key); })) {
    // Raised before anything is changed, so the existing entry keeps its value.
    if (ARaiseOnDuplicate) throw rtl::EListError(rtl::SGenericDuplicateItem);
    // The new copy comes first: AValue may point into the old copy, and a map that stores
    // references must not release the one it is given again.
    void* old = item->Value;
    // Only the value is replaced: the stored key, its tag and its place in the chain stay. If the
    // copy fails, the old value is still in place.
    void* fresh = AllocValue(AValue);
    item->Value = fresh;
    if (fresh != old) DisposeValue(old);
    return;
  }
  // The index makes its room first, so that nothing fails once the entry exists.
  ReserveIndex(FCount + size_t{1});
  PItem item = NewItem(AKey, AValue, h);
  Link(item);
  IndexInsert(tag, item);
}

void TktMap::Add(const void* AKey, const void* AValue) {
  DoAdd(AKey, AValue, true);
}

void TktMap::AddOrSetValue(const void* AKey, const void* AValue) {
  DoAdd(AKey, AValue, false);
}

void* TktMap::GetItem(const void* AKey) const {
  PItem item = Find(AKey, Hash(AKey));
  if (item == nullptr) throw rtl::EListError(rtl::SGenericItemNotFound);
  return item->Value;
}

bool TktMap::TryGetValue(const void* AKey, void*& AValue) const {
  PItem item = Find(AKey, Hash(AKey));
  if (item == nullptr) return false;
  AValue = item->Value;
  return true;
}

bool TktMap::ContainsKey(const void* AKey) const {
  if (FCount == 0) return false;
  return Find(AKey, Hash(AKey)) != nullptr;
}

bool TktMap::Remove(const void* AKey) {
  if (FCount == 0) return false;
  const int32_t h = Hash(AKey);
  const uint32_t tag = IndexHash(AKey, h);
  PItem item =
      FindIf(tag, [&](PItem entry) { return entry->Hash == h && SameKey(AKey, entry->Key); });
  if (item == nullptr) return false;
  // The entry leaves the index and the chain before it is freed, since both steps still read it.
  // AKey may be the stored key itself, so it is not used after DisposeItem.
  IndexErase(tag, item);
  Unlink(item);
  --FCount;
  DisposeItem(item);
  return true;
}

void TktMap::Clear() {
  if (FCount == 0) return;
  // Swapping with an empty vector gives the memory back, which clear() would not; the next
  // addition starts again at 16 slots.
  std::vector<TIndexSlot>().swap(FIndex);
  for (PItem& head : FItems) {
    PItem item = head;
    head = nullptr;
    while (item != nullptr) {
      // Read first, because DisposeItem deletes the entry that holds the link.
      PItem next = item->Next;
      DisposeItem(item);
      item = next;
    }
  }
  FCount = 0;
}

// The pointers are the map's own keys, valid until their entries go. They come bucket by bucket,
// in order of insertion within a bucket but not across the map.
TktPointerList TktMap::Keys() const {
  TktPointerList keys;
  keys.reserve(FCount);
  for (PItem head : FItems)
    for (PItem item = head; item != nullptr; item = item->Next) keys.push_back(item->Key);
  return keys;
}

// ---- TktObjectMap ----

TktObjectMap::TktObjectMap(bool AOwnObjects, int32_t AKeySize, THashProc AHashProc)
    : TktMap(AKeySize, sizeof(void*), AHashProc), FOwnObjects(AOwnObjects) {}

TktObjectMap::~TktObjectMap() {
  // Release the objects while this class's DisposeValue is still reachable.
  Clear();
}

// The pointer itself is stored, so setting the same object again gives DoAdd an equal old and new
// value, and the object is not freed.
void* TktObjectMap::AllocValue(const void* AValue) {
  return const_cast<void*>(AValue);
}

// Without ownership, dropping an entry leaves its object alone.
void TktObjectMap::DisposeValue(void* AValue) {
  if (FOwnObjects && AValue != nullptr) rtl::Free(static_cast<rtl::TObject*>(AValue));
}
