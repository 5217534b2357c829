// The unit ktCoreClasses: the fixed-size hash map, the string dictionaries over it, and the
// base classes for interface implementations, registered components and collections.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <doZeraDazivod23/core/ktCoreExceptions.h>
#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/Collections.h>
#include <doZeraDazivod23/platform/rtl/Components.h>
#include <doZeraDazivod23/platform/rtl/Interfaces.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

// ---- Hash map ----

// Hash of a key; the library's procedures return 0 or more (a negative hash is taken as
// unsigned for the bucket).
using THashProc = int32_t (*)(const void* AKey);
// Makes the map's own copy of a key or value; null asks for the default copy of the size.
using TAllocProc = void* (*)(const void* AValue);
// Releases a copy that the map made.
using TDisposeProc = void (*)(const void* AValue);
// Key equality; the searched key comes first, the stored key second.
using TSameKeyProc = bool (*)(const void* AKey1, const void* AKey2);

using TktPointerList = std::vector<void*>;

// A hash map of 691 fixed buckets with linked chains, which give the order of Keys and
// Clear; the buckets never grow. Beside them the map keeps an index of its entries, an open
// table under a seeded hash of the whole key (or, with a key comparison procedure of the
// caller's, of the key's hash), that grows with the map, so that searches, inserts and
// removals stay fast at any size and whatever the keys' hashes.
// By default a key is FKeySize bytes at the key pointer and a value FValueSize bytes at the
// value pointer, both copied into blocks of the map's own. Pointers that GetItem,
// TryGetValue and Keys hand out point into those copies and stay valid until the entry is
// replaced, removed or cleared. Made with rtl::New (freeing reaches the most derived
// release operations).
class KT_API TktMap : public rtl::TObject {
  RTL_CLASS(TktMap, rtl::TObject)
 public:
  struct TItem;
  using PItem = TItem*;
  struct TItem {
    void* Key;     // the map's copy of the key
    int32_t Hash;  // the key's full hash
    void* Value;   // the map's copy of the value
    PItem Next;    // next entry of the same bucket
    PItem Prev;    // the entry before it in the bucket; for the bucket's first, its last
  };
  using TItems = std::vector<PItem>;

  static constexpr int32_t BucketCount = 691;

  // EArgumentError for a negative size or a null hash procedure.
  TktMap(int32_t AKeySize, int32_t AValueSize, THashProc AHashProc);
  ~TktMap() override;
  // Clears through the most derived release operations.
  void BeforeDestruction() override;

  // Inserts at the tail of the key's chain; EListError "Duplicates not allowed", with the
  // map unchanged, when the key is present.
  void Add(const void* AKey, const void* AValue);
  // Inserts, or gives a present key a copy of the new value (its key copy, hash and place
  // stay); the old value is released after the new copy is made.
  void AddOrSetValue(const void* AKey, const void* AValue);
  void SetItem(const void* AKey, const void* AValue) { AddOrSetValue(AKey, AValue); }
  // The stored value pointer; EListError "Item not found" when the key is missing.
  void* GetItem(const void* AKey) const;
  // True and the stored value pointer when found; false with AValue untouched otherwise.
  bool TryGetValue(const void* AKey, void*& AValue) const;
  // False at once on an empty map, without hashing.
  bool ContainsKey(const void* AKey) const;
  // Removes the entry and releases its copies; false (without hashing when empty) if missing.
  bool Remove(const void* AKey);
  // Releases every entry, bucket 0 to 690, each chain head to tail.
  void Clear();
  // The stored key pointers: bucket ascending, each bucket in insertion order.
  TktPointerList Keys() const;
  uint32_t Count() const { return FCount; }

 protected:
  // The map's copy of a key: FAllocKeyProc's, or FKeySize bytes; null stays null.
  virtual void* AllocKey(const void* AKey);
  // The map's copy of a value: FAllocValueProc's, or FValueSize bytes; null stays null.
  virtual void* AllocValue(const void* AValue);
  // Add (ARaiseOnDuplicate) and AddOrSetValue.
  virtual void DoAdd(const void* AKey, const void* AValue, bool ARaiseOnDuplicate);
  // Releases a stored key through FDisposeKeyProc, or frees the block.
  virtual void DisposeKey(void* AKey);
  // DisposeKey, DisposeValue, then frees the entry.
  virtual void DisposeItem(PItem AItem);
  // Releases a stored value through FDisposeValueProc, or frees the block.
  virtual void DisposeValue(void* AValue);

  int32_t Hash(const void* AKey) const { return FHashProc(AKey); }
  bool SameKey(const void* AKey1, const void* AKey2) const;
  // A new entry with copies of key and value; counts it.
  PItem NewItem(const void* AKey, const void* AValue, int32_t AHash);

 private:
  friend class TktNamedDictionary;
  friend class TktStringDictionary;
  friend class TktNamedObjectDictionary;

  // The index's slots and its steps are the unit's own (src/containers/ktMapIndex.h).
  struct TIndexSlot;
  // Hashes a stored or searched key for the index, without the map's hash procedure.
  using TIndexHashProc = uint32_t (*)(const void* AKey);

  PItem Find(const void* AKey, int32_t AHash) const;
  uint32_t IndexHash(const void* AKey, int32_t AHash) const;
  template <class Match>
  PItem FindIf(uint32_t ATag, Match&& match) const;
  // Makes room in the index for ACount entries.
  void ReserveIndex(size_t ACount);
  void IndexInsert(uint32_t ATag, PItem AItem);
  void IndexErase(uint32_t ATag, PItem AItem);
  // Appends to / takes out of the bucket's chain.
  void Link(PItem AItem);
  void Unlink(PItem AItem);
  static size_t Bucket(int32_t AHash) { return static_cast<uint32_t>(AHash) % BucketCount; }

  TAllocProc FAllocKeyProc = nullptr;
  TAllocProc FAllocValueProc = nullptr;
  uint32_t FCount = 0;
  TDisposeProc FDisposeKeyProc = nullptr;
  TDisposeProc FDisposeValueProc = nullptr;
  TItems FItems;
  THashProc FHashProc;
  std::vector<TIndexSlot> FIndex;  // a power of two of slots, at most half used; or none
  TIndexHashProc FIndexHashProc = nullptr;
  int32_t FKeySize;
  TSameKeyProc FSameKeyProc = nullptr;
  int32_t FValueSize;
};

// A map whose values are object references (rtl::TObject*, passed as the value pointer),
// stored as they are. With AOwnObjects it frees an object when its entry is removed,
// replaced, cleared or destroyed; setting a key to the object it already holds keeps it.
class KT_API TktObjectMap : public TktMap {
  RTL_CLASS(TktObjectMap, TktMap)
 public:
  TktObjectMap(bool AOwnObjects, int32_t AKeySize, THashProc AHashProc);
  ~TktObjectMap() override;

 protected:
  void* AllocValue(const void* AValue) override;
  void DisposeValue(void* AValue) override;

 private:
  bool FOwnObjects;
};

// ---- Dictionaries ----

// Owns one map, made by the most derived CreateMap when the dictionary is made with
// rtl::New. This class and TktNamedDictionary are abstract: making one raises
// EAbstractError. Using a dictionary not made through rtl::New raises EInvalidOperation.
class KT_API TktCustomDictionary : public rtl::TObject {
  RTL_CLASS(TktCustomDictionary, rtl::TObject)
 public:
  TktCustomDictionary();
  ~TktCustomDictionary() override;
  // Makes the map through CreateMap.
  void AfterConstruction() override;

  // Releases every stored copy (and every owned object).
  void Clear();
  int32_t Count() const { return GetCount(); }

 protected:
  virtual TktMap* CreateMap();

  int32_t GetCount() const;
  TktMap& Map() const;

  TktMap* FMap = nullptr;
};

// String keys (UTF-16, case-sensitive, compared by code unit), hashed with ktElfHash. Only
// the text before a key's first zero character counts; the empty string is a valid key.
class KT_API TktNamedDictionary : public TktCustomDictionary {
  RTL_CLASS(TktNamedDictionary, TktCustomDictionary)
 public:
  bool ContainsKey(const rtl::String& AKey) const;
  // True when an entry was removed.
  bool Remove(const rtl::String& AKey);
  // Bucket order (ELF hash mod 691), and within one bucket insertion order.
  rtl::TStringDynArray Keys() const;

  // Makes the map, then notes whether its keys are this unit's text copies.
  void AfterConstruction() override;

 protected:
  // A TktMap with the text procedures for keys and GetValueSize for values.
  TktMap* CreateMap() override;
  virtual int32_t GetValueSize();

  // The entry of AKey (its text before any zero character), or null.
  TktMap::PItem FindKey(const rtl::String& AKey) const;
  // Whether the map's values are this unit's text copies.
  bool TextValues() const { return FTextValues; }

 private:
  // Set when the map is the one CreateMap of this unit makes: searches then hash and compare
  // the caller's text with its known length instead of going through the procedures.
  bool FTextKeys = false;
  bool FTextValues = false;
};

// Strings to objects, which it frees when created with AOwnObjects (on Remove, Clear,
// replacement and destruction).
class KT_API TktNamedObjectDictionary : public TktNamedDictionary {
  RTL_CLASS(TktNamedObjectDictionary, TktNamedDictionary)
 public:
  explicit TktNamedObjectDictionary(bool AOwnObjects);

  // EListError "Duplicates not allowed" when the key is present.
  void Add(const rtl::String& AKey, rtl::TObject* AValue);
  // An owned old object is freed when replaced by another one.
  void AddOrSetValue(const rtl::String& AKey, rtl::TObject* AValue);
  // False with AValue untouched when the key is missing.
  bool TryGetValue(const rtl::String& AKey, rtl::TObject*& AValue) const;
  // EListError "Item not found" when the key is missing.
  rtl::TObject* GetItem(const rtl::String& AKey) const;
  void SetItem(const rtl::String& AKey, rtl::TObject* Value) { AddOrSetValue(AKey, Value); }

 protected:
  TktMap* CreateMap() override;
  int32_t GetValueSize() override;

 private:
  bool FOwnObjects;
};

// Strings to strings; both are copied when stored.
class KT_API TktStringDictionary : public TktNamedDictionary {
  RTL_CLASS(TktStringDictionary, TktNamedDictionary)
 public:
  // EListError "Duplicates not allowed" when the key is present.
  void Add(const rtl::String& AKey, const rtl::String& AValue);
  void AddOrSetValue(const rtl::String& AKey, const rtl::String& AValue);
  // AValue is emptied first; false when the key is missing.
  bool TryGetValue(const rtl::String& AKey, rtl::String& AValue) const;
  // EListError "Item not found" when the key is missing.
  rtl::String GetItem(const rtl::String& AKey) const;
  void SetItem(const rtl::String& AKey, const rtl::String& AValue) { AddOrSetValue(AKey, AValue); }

 protected:
  TktMap* CreateMap() override;
  int32_t GetValueSize() override;
};

// ---- Base classes ----

// EktException, the exception base exported for callers, is declared in
// core/ktCoreExceptions.h and belongs to this unit's interface as well.

// Implements IInterface without reference counting: _AddRef and _Release return -1 and do
// nothing, so interface references neither keep the object alive nor free it. A descendant
// that offers further interfaces overrides the three operations (each interface brings its
// own IInterface), answering QueryInterface with rtl::QueryInterfaceOf<its interfaces>.
class KT_API TktInterfacedObject : public rtl::TObject, public rtl::IInterface {
  RTL_CLASS(TktInterfacedObject, rtl::TObject)
 public:
  // S_OK and the interface when offered, otherwise E_NOINTERFACE and null.
  rtl::HRESULT QueryInterface(const rtl::TGUID& iid, void** object) override;
  int32_t _AddRef() override;
  int32_t _Release() override;
};

// The component base of the library; it and its descendants belong to the class group of
// vcl::TControl once the unit is set up.
class KT_API TktCustomComponent : public rtl::TComponent {
  RTL_CLASS(TktCustomComponent, rtl::TComponent)
 public:
  explicit TktCustomComponent(rtl::TComponent* AOwner);
};

// Starts and activates the class group of vcl::TControl, then groups each class (and its
// descendants) with it.
KT_API void ktRegisterFrameworkComponentClass(rtl::TClass AClass);
KT_API void ktRegisterFrameworkComponentClass(std::span<const rtl::TClass> AClasses);

class TktCollection;

// A collection item with a unique index and a name made from it. When IsUniqueNameStored
// (the most derived one) answers true, the item takes an index before joining.
class KT_API TktCollectionItem : public rtl::TCollectionItem {
  RTL_CLASS(TktCollectionItem, rtl::TCollectionItem)
 public:
  explicit TktCollectionItem(rtl::TCollection* ACollection);
  // Asks IsUniqueNameStored, takes a unique index when it answers true, then joins.
  void AfterConstruction() override;

  // 1 when every index in ACollection is above 1 (or it is empty or null), otherwise the
  // largest index plus 1 (wrapping past 2^31-1); gaps are never filled.
  void CreateUniqueIName(rtl::TCollection* ACollection);

  // "ktxUIN" followed by UniqueIndex.
  virtual rtl::String GetInheritedName();
  // Does nothing: the name is made from the index.
  virtual void SetInheritedName(const rtl::String& Value);
  // Hooks for a serializer of derived items; they do nothing here.
  virtual void WriteProperties(rtl::TObject* Writer, TktCollection* Ancestor,
                               rtl::TComponent* Owner);
  virtual void ReadProperties(const rtl::String& PropName, rtl::TObject* Reader,
                              TktCollection* Ancestor);
  // False: base items keep index 0.
  virtual bool IsUniqueNameStored();

  rtl::String InheritedName() { return GetInheritedName(); }
  bool IsInherited() const { return FIsInherited; }
  void SetIsInherited(bool Value) { FIsInherited = Value; }
  int32_t UniqueIndex() const { return FUniqueIndex; }
  void SetUniqueIndex(int32_t Value) { FUniqueIndex = Value; }

 private:
  int32_t FUniqueIndex = 0;
  bool FIsInherited = false;
};

// A collection with serializer hooks and a look-up by inherited name.
class KT_API TktCollection : public rtl::TCollection {
  RTL_CLASS(TktCollection, rtl::TCollection)
 public:
  explicit TktCollection(rtl::TCollectionItemClass AItemClass);

  // Hooks; they do nothing here.
  virtual void SerializeProperties(rtl::TObject* Writer, TktCollection* Ancestor,
                                   rtl::TComponent* Owner);
  virtual void DeserializeProperties(const rtl::String& PropName, rtl::TObject* Reader,
                                     TktCollection* Ancestor);
  // The first item (index order) whose InheritedName equals Name, case-sensitive; null if
  // none does.
  virtual TktCollectionItem* FindByName(const rtl::String& Name);
};

// A list of objects (rtl::TObject*, as the list's pointers) that, made with AOwnsObjects,
// frees them on Clear, on destruction and at the start of Assign, first index first.
// Owning lists share what they hold: an object is freed once, when the last owning list
// holding it lets go of it, so the same object twice in one list, or in two owning lists
// after Assign, is neither freed twice nor freed while an owning list still holds it.
// Delete, Remove, Extract and Put hand an object back without freeing it.
class KT_API TktOwnObjList : public rtl::TList {
  RTL_CLASS(TktOwnObjList, rtl::TList)
 public:
  explicit TktOwnObjList(bool AOwnsObjects);
  ~TktOwnObjList() override;

  void Clear() override;
  // Appends Item unless it is null.
  void AddNonZero(void* Item);
  // Clears, copies SourceList's items in order, and takes over its ownership flag when it is
  // a TktOwnObjList. Assigning the list to itself changes nothing.
  void Assign(const rtl::TList* SourceList);
  // The item at Index as an object; EListError outside 0..Count-1.
  rtl::TObject* GetItem(int32_t Index) const;
  bool OwnsObjects() const { return FOwnsObjects; }

 protected:
  void Notify(void* Item, rtl::TListNotification Action) override;

 private:
  void SetOwnsObjects(bool Value);

  bool FOwnsObjects;
  bool FClearing = false;
  std::vector<void*> FReleased;  // objects no owning list holds any more, during Clear
};
