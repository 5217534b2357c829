// Lists: pointer lists, string lists with an object per string, and the thread-safe list of
// interface references.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Interfaces.h>
#include <doZeraDazivod23/platform/rtl/Persistent.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace rtl {

class TStream;

enum class TListNotification { lnAdded, lnExtracted, lnDeleted };

// Compares two items of a TList: <0, 0 or >0.
using TListSortCompare = std::function<int(void* item1, void* item2)>;

// A list of untyped pointers. Notify is told of every non-null pointer that enters or leaves
// the list, so a descendant that owns its items can free them; Exchange, Move and Sort only
// reorder and notify nothing. Indexes outside 0..Count-1 raise EListError.
class KT_PLATFORM_API TList : public TObject {
  RTL_CLASS(TList, TObject)
 public:
  TList() = default;
  ~TList() override;
  // Freeing through rtl::Free clears the list first, so Notify sees every remaining item.
  void BeforeDestruction() override;

  int Count() const { return static_cast<int>(FList.size()); }
  // A larger count appends null pointers; a smaller one deletes from the end (with Notify).
  void SetCount(int count);
  int Capacity() const { return static_cast<int>(FList.capacity()); }
  // A capacity below Count or above 2^28 raises EListError "List capacity out of bounds (N)".
  void SetCapacity(int capacity);

  void* Get(int index) const;
  void* Items(int index) const { return Get(index); }
  // Replaces the item at index: lnDeleted for the old item, lnAdded for the new one, unless
  // they are the same pointer.
  void Put(int index, void* item);

  // Appends; returns the new item's index.
  int Add(void* item);
  // Inserts before index; index == Count appends.
  void Insert(int index, void* item);
  // Removes the item at index and notifies lnDeleted.
  void Delete(int index);
  // Removes the first occurrence of item; returns its former index, or -1 when absent.
  int Remove(void* item);
  // Removes the first occurrence without deleting it (lnExtracted); returns it, or null.
  void* Extract(void* item);
  // Index of the first occurrence, or -1.
  int IndexOf(void* item) const;
  // Deletes every item (from the last to the first) and releases the storage. Virtual, so
  // that Assign and destruction reach an owning descendant's Clear.
  virtual void Clear();
  void Exchange(int index1, int index2);
  // Moves the item at curIndex so that it ends up at newIndex.
  void Move(int curIndex, int newIndex);
  // First and last item; an empty list raises EListError.
  void* First() const { return Get(0); }
  void* Last() const { return Get(Count() - 1); }
  // Makes this list a copy of source's items (clearing first; source may be null to clear).
  void Assign(const TList* source);
  // Sorts stably. The order is left unchanged when compare raises; an inconsistent compare
  // gives some order but never reads outside the list.
  void Sort(const TListSortCompare& compare);
  // Removes the null pointers.
  void Pack();
  const std::vector<void*>& List() const { return FList; }

 protected:
  virtual void Notify(void* item, TListNotification action);

 private:
  std::vector<void*> FList;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// An ordered list of strings, each with an object slot. The abstract storage is supplied by
// descendants (TStringList); everything here is built on Get/Put/Insert/Delete/Count.
class KT_PLATFORM_API TStrings : public TPersistent {
  RTL_CLASS(TStrings, TPersistent)
 public:
  TStrings() = default;
  ~TStrings() override;

  virtual int Count() const = 0;
  // The string at index; an index outside 0..Count-1 raises EListError.
  virtual String Get(int index) const = 0;
  // Replaces the string at index and keeps its object (the default detaches the object,
  // deletes and re-inserts).
  virtual void Put(int index, const String& s);
  // The object at index; null when the list keeps no objects.
  virtual TObject* GetObject(int index) const;
  virtual void PutObject(int index, TObject* object);
  // Inserts before index; index == Count appends.
  virtual void Insert(int index, const String& s) = 0;
  virtual void InsertObject(int index, const String& s, TObject* object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  // Appends; returns the index the string got (a sorted list places it by order).
  virtual int Add(const String& s);
  virtual int AddObject(const String& s, TObject* object);
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);

  String Strings(int index) const { return Get(index); }
  void SetStrings(int index, const String& s) { Put(index, s); }
  TObject* Objects(int index) const { return GetObject(index); }
  void SetObjects(int index, TObject* object) { PutObject(index, object); }

  // Index of the first string equal to s under CompareStrings, or -1.
  virtual int IndexOf(const String& s) const;
  // Index of the first "name=value" string whose name matches under CompareStrings, or -1.
  int IndexOfName(const String& name) const;
  int IndexOfObject(TObject* object) const;

  // The part before the first NameValueSeparator; empty when the string has none.
  String Names(int index) const;
  // The text after the separator of the first string named name; empty when there is none.
  String Values(const String& name) const;
  // Sets name's value, appending "name=value" when absent; an empty value deletes the entry.
  void SetValues(const String& name, const String& value);
  // The text after the first separator of the string at index; empty when it has none.
  String ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, const String& value);

  char16_t NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char16_t c) { FNameValueSeparator = c; }
  char16_t Delimiter() const { return FDelimiter; }
  void SetDelimiter(char16_t c) { FDelimiter = c; }
  char16_t QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char16_t c) { FQuoteChar = c; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool value) { FStrictDelimiter = value; }
  const String& LineBreak() const { return FLineBreak; }
  void SetLineBreak(const String& value) { FLineBreak = value; }
  // Whether Text ends the last string with LineBreak too (default true).
  bool TrailingLineBreak() const { return FTrailingLineBreak; }
  void SetTrailingLineBreak(bool value) { FTrailingLineBreak = value; }
  // Whether SaveToStream writes the UTF-8 byte-order mark (default false).
  bool WriteBOM() const { return FWriteBOM; }
  void SetWriteBOM(bool value) { FWriteBOM = value; }

  // Every string followed by LineBreak (the last one only with TrailingLineBreak).
  String Text() const;
  // Replaces the content with the lines of text: CR, LF and CR LF each end a line; a final
  // line break adds no empty line, and the empty text gives the empty list.
  virtual void SetText(const String& text);
  // DelimitedText with ',' and '"' and the non-strict rules, whatever the list's settings.
  String CommaText() const;
  void SetCommaText(const String& text);
  // The strings joined by Delimiter; a string that holds the delimiter, the quote character
  // or (non-strict) a character up to ' ' is quoted, inner quotes doubled. A single empty
  // string gives two quote characters.
  String DelimitedText() const;
  // Replaces the content with the items of text. Non-strict: items end at the delimiter and
  // at characters up to ' ', which are skipped around items; an item that starts with the
  // quote character runs to the matching quote (doubled quotes stand for one) or the end of
  // the text. Strict: items end only at the delimiter. A final delimiter adds an empty item.
  void SetDelimitedText(const String& text);

  // Appends every string (with its object) of strings.
  void AddStrings(const TStrings& strings);
  // From any TStrings: the strings, objects and the separators, delimiter, quote character
  // and line break. Objects are shared, not copied: do not let two lists own the same ones.
  void Assign(TPersistent* source) override;
  // Same count and the same strings in the same order (compared exactly).
  bool Equals(const TStrings& strings) const;

  // Nested; the first BeginUpdate and the last EndUpdate call SetUpdateState. An EndUpdate
  // without a BeginUpdate does nothing.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Reads from the position to the end: a UTF-8 or UTF-16 (LE/BE) byte-order mark selects
  // the encoding, no mark means UTF-8. Malformed bytes become U+FFFD. Then SetText.
  virtual void LoadFromStream(TStream& stream);
  // Writes Text as UTF-8 at the stream's position.
  virtual void SaveToStream(TStream& stream) const;
  // The file is opened for reading with writes denied (EFOpenError when it cannot be).
  void LoadFromFile(const String& fileName);
  // A new file takes the file's place once whole (WriteFileReplacing, FileReplace.h):
  // EFCreateError when it cannot be made, EWriteError when it cannot be written.
  void SaveToFile(const String& fileName) const;

  // The comparison of IndexOf and IndexOfName; the default ignores case (rtl::CompareText).
  virtual int CompareStrings(const String& s1, const String& s2) const;

 protected:
  void AssignTo(TPersistent* dest) override;
  // Called with true by the first BeginUpdate and with false by the last EndUpdate.
  virtual void SetUpdateState(bool updating);

 private:
  String JoinDelimited(char16_t delimiter, char16_t quoteChar, bool strict) const;
  void SplitDelimited(const String& text, char16_t delimiter, char16_t quoteChar, bool strict);

  char16_t FNameValueSeparator = u'=';
  char16_t FDelimiter = u',';
  char16_t FQuoteChar = u'"';
  bool FStrictDelimiter = false;
  bool FTrailingLineBreak = true;
  bool FWriteBOM = false;
  String FLineBreak = u"\r\n";
  int FUpdateCount = 0;
};

class TStringList;
// Compares the items at index1 and index2 of list (used by CustomSort).
using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

// The string list. Unsorted, IndexOf searches linearly; sorted, the strings stay in
// CompareStrings order and Add places each string, Insert and Put raise EListError, and
// Duplicates decides what a second equal string does. Comparison ignores case (ICU case
// folding) unless CaseSensitive, which compares UTF-16 code units.
class KT_PLATFORM_API TStringList : public TStrings {
  RTL_CLASS(TStringList, TStrings)
 public:
  TStringList() = default;
  explicit TStringList(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
  // Frees the objects when OwnsObjects; OnChange and OnChanging are not called.
  ~TStringList() override;

  int Count() const override { return static_cast<int>(FList.size()); }
  String Get(int index) const override;
  void Put(int index, const String& s) override;
  TObject* GetObject(int index) const override;
  // Never frees the object it replaces, so PutObject(i, nullptr) takes an object back from
  // an owning list.
  void PutObject(int index, TObject* object) override;
  void Insert(int index, const String& s) override;
  void InsertObject(int index, const String& s, TObject* object) override;
  // With OwnsObjects the string's object is freed.
  void Delete(int index) override;
  // With OwnsObjects every object is freed, after the list has been emptied.
  void Clear() override;
  // Sorted: with dupIgnore an equal string is not added and the existing index returned (the
  // object is not taken); with dupError it raises EListError.
  int Add(const String& s) override;
  int AddObject(const String& s, TObject* object) override;
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;
  int IndexOf(const String& s) const override;
  // Binary search of a sorted list: true when found; index is the first equal string or the
  // place where s would be inserted. The result on an unsorted list is meaningless.
  bool Find(const String& s, int& index) const;
  // Sorts stably by CompareStrings (nothing happens on a sorted list).
  void Sort();
  // Sorts stably by compare, which is given indexes into this list as it was before the
  // sort; the list is unchanged when compare raises.
  void CustomSort(const TStringListSortCompare& compare);
  // Copies CaseSensitive, Sorted and Duplicates too when source is a TStringList.
  void Assign(TPersistent* source) override;

  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  // Re-sorts a sorted list.
  void SetCaseSensitive(bool value);
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool value) { FOwnsObjects = value; }

  int CompareStrings(const String& s1, const String& s2) const override;

  // Called after and before each change, and around an update, outside BeginUpdate/EndUpdate.
  std::function<void(TObject* sender)> OnChange;
  std::function<void(TObject* sender)> OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct Item {
    String FString;
    TObject* FObject;
  };
  void CheckIndex(int index) const;
  void InsertItem(int index, const String& s, TObject* object);
  void SortBy(const std::function<int(int, int)>& compare);
  std::vector<Item> FList;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
};

// The string list of UTF-16 strings; the same as TStringList, under its own class name.
class KT_PLATFORM_API TWideStringList : public TStringList {
  RTL_CLASS(TWideStringList, TStringList)
 public:
  using TStringList::TStringList;
};

// A thread-safe list of interface references: each entry holds one reference (taken on
// insert, released on removal). Every operation locks the list; a caller who walks it holds
// Lock/Unlock around the walk (the lock is recursive). References are released after the
// entry has left the list, so a listener's destructor may use the list.
class KT_PLATFORM_API TInterfaceList : public TInterfacedObject {
  RTL_CLASS(TInterfaceList, TInterfacedObject)
 public:
  TInterfaceList() = default;
  ~TInterfaceList() override;

  int Count() const;
  // A counted reference to the entry at index; EListError outside 0..Count-1.
  IntfPtr<IInterface> Get(int index) const;
  IntfPtr<IInterface> Items(int index) const { return Get(index); }
  void Put(int index, IInterface* item);
  IntfPtr<IInterface> First() const { return Get(0); }
  IntfPtr<IInterface> Last() const;
  int Add(IInterface* item);
  void Insert(int index, IInterface* item);
  void Delete(int index);
  void Exchange(int index1, int index2);
  // Removes the first entry that is item; returns its former index, or -1.
  int Remove(IInterface* item);
  // Index of the first entry that is item (pointer identity), or -1.
  int IndexOf(IInterface* item) const;
  void Clear();
  void Lock() const { FLock.lock(); }
  void Unlock() const { FLock.unlock(); }

 private:
  mutable std::recursive_mutex FLock;
  std::vector<IInterface*> FList;
};

}  // namespace rtl
