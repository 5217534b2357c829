// TktOwnObjList. Owning lists record their claims on objects in one process-wide table:
// an object is freed when its last claim goes through Clear.
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <doZeraDazivod23/containers/ktCoreClasses.h>

namespace {

class Claims {
 public:
  void Take(void* object) {
    std::lock_guard<std::mutex> lock(FLock);
    ++FCount[object];
  }
  // True when that was the object's last claim.
  bool Drop(void* object) {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FCount.find(object);
    if (it == FCount.end()) return false;
    if (--it->second > 0) return false;
    FCount.erase(it);
    return true;
  }

 private:
  std::mutex FLock;
  std::unordered_map<void*, int> FCount;
};

Claims& OwnedObjects() {
  static Claims claims;
  return claims;
}

}  // namespace

TktOwnObjList::TktOwnObjList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}

TktOwnObjList::~TktOwnObjList() {
  // Made without rtl::Free, the base class would clear without this class's Clear.
  Clear();
}

void TktOwnObjList::Notify(void* Item, rtl::TListNotification Action) {
  if (FOwnsObjects) {
    if (Action == rtl::TListNotification::lnAdded) {
      OwnedObjects().Take(Item);
    } else if (OwnedObjects().Drop(Item) && FClearing) {
      FReleased.push_back(Item);
    }
  }
  rtl::TList::Notify(Item, Action);
}

void TktOwnObjList::Clear() {
  if (!FOwnsObjects || Count() == 0) {
    rtl::TList::Clear();
    return;
  }
  const std::vector<void*> items = List();
  FClearing = true;
  try {
    rtl::TList::Clear();
  } catch (...) {
    FClearing = false;
    throw;
  }
  FClearing = false;
  // The list is empty before any object goes, so a destructor never meets a freed entry.
  std::unordered_set<void*> released(FReleased.begin(), FReleased.end());
  FReleased.clear();
  for (void* item : items)
    if (released.erase(item) > 0) rtl::Free(static_cast<rtl::TObject*>(item));
}

void TktOwnObjList::AddNonZero(void* Item) {
  if (Item != nullptr) Add(Item);
}

void TktOwnObjList::Assign(const rtl::TList* SourceList) {
  if (SourceList == this) return;
  Clear();
  rtl::TList::Assign(SourceList);
  if (auto* owning = dynamic_cast<const TktOwnObjList*>(SourceList))
    SetOwnsObjects(owning->FOwnsObjects);
}

void TktOwnObjList::SetOwnsObjects(bool Value) {
  if (Value == FOwnsObjects) return;
  for (void* item : List()) {
    if (item == nullptr) continue;
    if (Value)
      OwnedObjects().Take(item);
    else
      OwnedObjects().Drop(item);
  }
  FOwnsObjects = Value;
}

rtl::TObject* TktOwnObjList::GetItem(int32_t Index) const {
  return static_cast<rtl::TObject*>(Get(Index));
}
