// TCollection and TCollectionItem: an ordered, owning list of items of one item class, each
// with a stable ID.
#pragma once

#include <cstdint>
#include <vector>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/ComponentStreams.h>
#include <doZeraDazivod23/platform/rtl/Persistent.h>

namespace rtl {

// The platform's messages of generic containers.
inline constexpr const char16_t* SGenericItemNotFound = u"Item not found";
inline constexpr const char16_t* SGenericDuplicateItem = u"Duplicates not allowed";

// A dynamic array of strings.
using TStringDynArray = std::vector<String>;

class TCollection;
class TCollectionItem;

// What a collection's Notify reports about an item.
enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

// A collection's item class: its class record and a factory that makes an item of that
// (most derived) class inside a collection.
struct KT_PLATFORM_API TCollectionItemClass {
  TClass Class = nullptr;
  TCollectionItem* (*Create)(TCollection* ACollection) = nullptr;

  template <class T>
  static TCollectionItemClass Of() {
    return {T::StaticClass(),
            [](TCollection* c) -> TCollectionItem* { return New<T>(c).release(); }};
  }
};

// An item joins the collection given to its constructor in AfterConstruction (make items
// with rtl::New or TCollection::Add), and the collection owns it from then on. Freeing an
// item takes it out of its collection.
class KT_PLATFORM_API TCollectionItem : public TPersistent {
  RTL_CLASS(TCollectionItem, TPersistent)
 public:
  explicit TCollectionItem(TCollection* ACollection);
  ~TCollectionItem() override;
  // Joins the collection given to the constructor (if any).
  void AfterConstruction() override;
  // Leaves the collection while the item is still whole.
  void BeforeDestruction() override;

  TCollection* Collection() const { return FCollection; }
  // Moves the item to another collection (or to none: the caller then owns it). EInvalidCast
  // when the item is not of the target's item class.
  virtual void SetCollection(TCollection* Value);
  // Position in the collection; -1 in none.
  int32_t Index() const;
  // Moves the item within its collection; EListError outside 0..Count-1.
  virtual void SetIndex(int32_t Value);
  // Unique within its collection for the collection's life; given when the item joins.
  int32_t ID() const { return FID; }
  String DisplayName() const { return GetDisplayName(); }
  virtual void SetDisplayName(const String& Value);

 protected:
  // The class name unless a descendant has a better one.
  virtual String GetDisplayName() const;
  // Tells the collection (unless it is inside BeginUpdate) that this item, or with AllItems
  // every item, changed.
  void Changed(bool AllItems);
  // The collection given to the constructor, until the item has joined it.
  TCollection* JoiningCollection() const { return FJoining; }

 private:
  friend class TCollection;

  TCollection* FCollection = nullptr;
  TCollection* FJoining = nullptr;
  int32_t FID = 0;
};

class KT_PLATFORM_API TCollection : public TPersistent {
  RTL_CLASS(TCollection, TPersistent)
 public:
  // EInvalidOperation when the item class has no factory.
  explicit TCollection(TCollectionItemClass AItemClass);
  ~TCollection() override;
  // Frees the items while the collection is still whole (Update is not called).
  void BeforeDestruction() override;

  const TCollectionItemClass& ItemClass() const { return FItemClass; }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // EListError "List index out of bounds (N)" outside 0..Count-1.
  TCollectionItem* Items(int32_t Index) const;
  // Items(Index)->Assign(Value).
  void SetItems(int32_t Index, TCollectionItem* Value);

  // A new item of the item class, at the end.
  TCollectionItem* Add();
  // A new item at Index (0..Count); EListError, with nothing added, outside that range.
  TCollectionItem* Insert(int32_t Index);
  // Frees the item at Index (Notify sees cnDeleting first); EListError when out of range.
  void Delete(int32_t Index);
  // Frees every item, last first, inside one update.
  void Clear();
  // The item with that ID; null when none has it.
  TCollectionItem* FindItemID(int32_t ID) const;

  // Changes between BeginUpdate and the matching EndUpdate call Update once, at the end.
  virtual void BeginUpdate();
  virtual void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }

  // From another collection: clears this one and adds a copy (Assign) of each item.
  void Assign(TPersistent* Source) override;

 protected:
  // Hook: Item changed, or with null the collection as a whole.
  virtual void Update(TCollectionItem* Item);
  // Hook: an item was added, is about to be taken out, or is about to be deleted.
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
  // Update(null) unless inside BeginUpdate.
  void Changed();

 private:
  friend class TCollectionItem;

  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void FreeItems();

  TCollectionItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  int32_t FUpdateCount = 0;
  int32_t FNextID = 0;
};

// What component streaming needs of a collection: its items in order, Clear, and Add of
// an item of the item class. The collection must outlive the result.
KT_PLATFORM_API TCollectionAccess CollectionAccess(TCollection& collection);

}  // namespace rtl
