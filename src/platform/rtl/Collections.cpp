/*
 * Keeps an ordered list of items that the collection owns, with membership changing from the
 * item's side. An item enters or leaves through SetCollection, which calls InsertItem or
 * RemoveItem; those two keep the list, the item's back pointer and the notifications in step.
 * Freeing an item therefore also takes it off the list, and clearing relies on that. FUpdateCount
 * holds back Update calls while changes are batched, so BeginUpdate and EndUpdate must be paired.
 */
#include <doZeraDazivod23/platform/rtl/Collections.h>

#include <algorithm>
#include <string>

namespace rtl {

namespace {

[[noreturn]] void IndexError(int32_t index) {
  throw EListError(U("List index out of bounds (" + std::to_string(index) + ")"));
}

}  // namespace

// ---- TCollectionItem ----

TCollectionItem::TCollectionItem(TCollection* ACollection) : FJoining(ACollection) {}

TCollectionItem::~TCollectionItem() {
  if (FCollection != nullptr) FCollection->RemoveItem(this);
}

// Joining waits until here so that Notify and Update receive a fully constructed item. An item for
// which this never runs stays outside the collection.
void TCollectionItem::AfterConstruction() {
  TPersistent::AfterConstruction();
  TCollection* target = FJoining;
  FJoining = nullptr;
  if (target != nullptr) SetCollection(target);
}

void TCollectionItem::BeforeDestruction() {
  SetCollection(nullptr);
  TPersistent::BeforeDestruction();
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (Value == FCollection) return;
  // Checked before the old collection is left, so a rejected move leaves the item where it was.
  if (Value != nullptr && !ClassInheritsFrom(ClassType(), Value->FItemClass.Class))
    throw EInvalidCast(u"A " + ClassName() + u" cannot join a collection of " +
                       String(Value->FItemClass.Class->Name));
  if (FCollection != nullptr) FCollection->RemoveItem(this);
  if (Value != nullptr) Value->InsertItem(this);
}

int32_t TCollectionItem::Index() const {
  if (FCollection == nullptr) return -1;
  const auto& items = FCollection->FItems;
  return static_cast<int32_t>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int32_t Value) {
  int32_t current = Index();
  if (current < 0 || current == Value) return;
  auto& items = FCollection->FItems;
  if (Value < 0 || Value >= static_cast<int32_t>(items.size())) IndexError(Value);
  // The target index counts positions after the erase: moving A from 0 to 2 in A,B,C,D gives B,C,D
  // and then B,C,A,D.
  items.erase(items.begin() + current);
  items.insert(items.begin() + Value, this);
  Changed(true);
}

void TCollectionItem::SetDisplayName(const String&) {
  Changed(false);
}

String TCollectionItem::GetDisplayName() const {
  return ClassName();
}

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection != nullptr && FCollection->FUpdateCount == 0)
    FCollection->Update(AllItems ? nullptr : this);
}

// ---- TCollection ----

TCollection::TCollection(TCollectionItemClass AItemClass) : FItemClass(AItemClass) {
  if (FItemClass.Class == nullptr || FItemClass.Create == nullptr)
    throw EInvalidOperation(u"A collection needs an item class with a factory");
}

TCollection::~TCollection() {
  // A nonzero count keeps Update from being called while the collection is being torn down.
  FUpdateCount = 1;
  FreeItems();
}

void TCollection::BeforeDestruction() {
  FUpdateCount = 1;
  FreeItems();
  TPersistent::BeforeDestruction();
}

// Ends only because destroying an item makes it call RemoveItem, which shrinks FItems.
void TCollection::FreeItems() {
  while (!FItems.empty()) Free(FItems.back());
}

TCollectionItem* TCollection::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TCollection::SetItems(int32_t Index, TCollectionItem* Value) {
  Items(Index)->Assign(Value);
}

TCollectionItem* TCollection::Add() {
  return FItemClass.Create(this);
}

TCollectionItem* TCollection::Insert(int32_t Index) {
  // An index equal to Count appends. The check precedes Add, so a bad index creates no item.
  if (Index < 0 || Index > Count()) IndexError(Index);
  TCollectionItem* item = Add();
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(int32_t Index) {
  TCollectionItem* item = Items(Index);
  // Sent while the item is still listed; Free then leads to cnExtracting from RemoveItem. Clear
  // sends only the latter.
  Notify(item, TCollectionNotification::cnDeleting);
  Free(item);
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  try {
    FreeItems();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int32_t ID) const {
  for (TCollectionItem* item : FItems)
    if (item->FID == ID) return item;
  return nullptr;
}

void TCollection::BeginUpdate() {
  ++FUpdateCount;
}

void TCollection::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  Changed();
}

void TCollection::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TCollection*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (source == this) return;
  // Clear nests inside this batch: the count goes 1, 2, 1, so its EndUpdate stays silent and only
  // the last one reports.
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* item : source->FItems) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  // The ID is given at joining, so an item that moves to another collection gets a new one there.
  Item->FID = FNextID++;
  Notify(Item, TCollectionNotification::cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  Notify(Item, TCollectionNotification::cnExtracting);
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
  Item->FCollection = nullptr;
  Changed();
}

// The lambdas hold a plain pointer, so the result must not outlive the collection.
TCollectionAccess CollectionAccess(TCollection& collection) {
  TCollection* c = &collection;
  return TCollectionAccess{[c] { return static_cast<int>(c->Count()); },
                           [c](int index) -> TPersistent& { return *c->Items(index); },
                           [c] { c->Clear(); }, [c]() -> TPersistent& { return *c->Add(); }};
}

}  // namespace rtl
