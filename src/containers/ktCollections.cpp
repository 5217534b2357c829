// TktCollectionItem and TktCollection.
#include <climits>
#include <string>

#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/platform/rtl/ComponentStreams.h>

namespace {

// The item's three published properties, for the component reader and writer.
const bool kPublished = [] {
  using Item = TktCollectionItem;
  // Runs while the program's static objects are initialised; the returned true only gives the
  // constant something to hold.
  rtl::RegisterPublishedProperties(
      Item::StaticClass(),
      {rtl::BooleanProperty<Item>(
           u"IsInherited", [](Item& i) { return i.IsInherited(); },
           [](Item& i, bool v) { i.SetIsInherited(v); }),
       rtl::StringProperty<Item>(
           u"InheritedName", [](Item& i) { return i.GetInheritedName(); },
           [](Item& i, const rtl::String& v) { i.SetInheritedName(v); }, rtl::String()),
       rtl::IntegerProperty<Item>(
           u"UniqueIndex", [](Item& i) { return i.UniqueIndex(); },
           [](Item& i, int32_t v) { i.SetUniqueIndex(v); })});
  return true;
}();

}  // namespace

TktCollectionItem::TktCollectionItem(rtl::TCollection* ACollection)
    : rtl::TCollectionItem(ACollection) {}

void TktCollectionItem::AfterConstruction() {
  // The index is chosen before the item joins, so that its own index plays no part.
  if (IsUniqueNameStored()) CreateUniqueIName(JoiningCollection());
  rtl::TCollectionItem::AfterConstruction();
}

// Gives 1 when no item holds an index of 1 or lower, otherwise one more than the highest. Gaps
// further up are not filled: indexes 1, 2 and 5 give 6, while 3 and 4 give 1. A null or empty
// collection leaves lowest at its start value and so gives 1 too.
void TktCollectionItem::CreateUniqueIName(rtl::TCollection* ACollection) {
  int32_t lowest = INT32_MAX;
  // Starting at 1 keeps the result at 2 or more when only low indexes are present: a single item
  // with index 0 gives 2.
  int32_t highest = 1;
  if (ACollection != nullptr) {
    for (int32_t i = 0; i < ACollection->Count(); ++i) {
      auto* item = dynamic_cast<TktCollectionItem*>(ACollection->Items(i));
      // Items of other classes carry no such index and have no say in the choice.
      if (item == nullptr) continue;
      if (item->FUniqueIndex < lowest) lowest = item->FUniqueIndex;
      if (item->FUniqueIndex > highest) highest = item->FUniqueIndex;
    }
  }
  // Past the largest index the count wraps, as 32-bit arithmetic does.
  FUniqueIndex = lowest > 1 ? 1 : static_cast<int32_t>(static_cast<uint32_t>(highest) + 1u);
}

// Built from the index on each call, so index 7 gives ktxUIN7 and two items with the same index
// share a name.
rtl::String TktCollectionItem::GetInheritedName() {
  return u"ktxUIN" + rtl::U(std::to_string(FUniqueIndex));
}

// The name follows from FUniqueIndex, so an assigned text is dropped; a different name takes a
// different index.
void TktCollectionItem::SetInheritedName(const rtl::String&) {}

void TktCollectionItem::WriteProperties(rtl::TObject*, TktCollection*, rtl::TComponent*) {}

void TktCollectionItem::ReadProperties(const rtl::String&, rtl::TObject*, TktCollection*) {}

// With false, AfterConstruction skips the search for a free index.
bool TktCollectionItem::IsUniqueNameStored() {
  return false;
}

TktCollection::TktCollection(rtl::TCollectionItemClass AItemClass) : rtl::TCollection(AItemClass) {}

void TktCollection::SerializeProperties(rtl::TObject*, TktCollection*, rtl::TComponent*) {}

void TktCollection::DeserializeProperties(const rtl::String&, rtl::TObject*, TktCollection*) {}

// Compares exactly, item by item, so the first match in collection order wins when names repeat.
TktCollectionItem* TktCollection::FindByName(const rtl::String& Name) {
  for (int32_t i = 0; i < Count(); ++i) {
    auto* item = dynamic_cast<TktCollectionItem*>(Items(i));
    if (item != nullptr && item->GetInheritedName() == Name) return item;
  }
  return nullptr;
}
