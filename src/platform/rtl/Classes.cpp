/*
 * Implements three kinds of list: TList for untyped pointers, TStrings with its vector-backed
 * TStringList for strings with attached objects, and TInterfaceList for counted interfaces behind
 * a recursive lock. TList reports non-null items entering or leaving through Notify, where a
 * descendant can act on them. TStrings builds searching, name and value access, delimited text and
 * stream loading on primitives such as Get, Insert and Delete, which TStringList supplies along
 * with sorting, duplicate handling and object ownership. BeginUpdate and EndUpdate must be paired,
 * because TStringList's change events stay silent while the update count is above zero.
 */
#include <doZeraDazivod23/platform/rtl/Classes.h>

#include <algorithm>
#include <string>
#include <utility>

#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>

namespace rtl {

namespace {

String NumberedMessage(const char* text, int value) {
  return Utf8ToString(std::string(text) + " (" + std::to_string(value) + ")");
}

// A stable bottom-up merge sort of the positions 0..n-1 by compare(a, b), which is given
// original positions only. Every index stays inside the buffers whatever compare answers,
// and the caller's list is untouched until the permutation is applied.
std::vector<int> SortedOrder(int n, const std::function<int(int, int)>& compare) {
  // Sorting positions instead of items lets the callers keep their list readable by compare during
  // the sort, and reorder it only once the sort has succeeded.
  std::vector<int> a(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) a[static_cast<size_t>(i)] = i;
  std::vector<int> b(a.size());
  for (int width = 1; width < n; width *= 2) {
    // Merges neighbouring runs of width positions from a into b. With n = 5 the widths are 1, 2
    // and 4; at width 2 the run starting at 4 has mid = hi = 5, so it is copied over unchanged.
    for (int lo = 0; lo < n; lo += 2 * width) {
      int mid = std::min(lo + width, n);
      int hi = std::min(lo + 2 * width, n);
      int i = lo, j = mid, k = lo;
      // The right run wins only when strictly less, so equal items keep their order; this is what
      // makes the sort stable.
      while (i < mid && j < hi)
        b[static_cast<size_t>(k++)] =
            compare(a[static_cast<size_t>(j)], a[static_cast<size_t>(i)]) < 0
                ? a[static_cast<size_t>(j++)]
                : a[static_cast<size_t>(i++)];
      while (i < mid) b[static_cast<size_t>(k++)] = a[static_cast<size_t>(i++)];
      while (j < hi) b[static_cast<size_t>(k++)] = a[static_cast<size_t>(j++)];
    }
    a.swap(b);
  }
  return a;
}

// Keeps int arithmetic in range: in SortedOrder, lo + 2 * width stays below 3 * 2^28, which is
// less than 2^31.
constexpr int kMaxListSize = 1 << 28;

// Raises EListError "List index out of bounds (N)".
[[noreturn]] void ListIndexError(int index) {
  throw EListError(NumberedMessage("List index out of bounds", index));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TList

TList::~TList() = default;

// Clears here and not in the destructor, where a Notify overridden by a descendant could no longer
// be reached.
void TList::BeforeDestruction() {
  Clear();
}

// Growing appends null slots, which are not notified. Shrinking goes through Delete from the end,
// so going from 5 to 3 removes index 4, then 3, and each non-null item gets its lnDeleted.
void TList::SetCount(int count) {
  if (count < 0 || count > kMaxListSize)
    throw EListError(NumberedMessage("List count out of bounds", count));
  if (count >= Count()) {
    FList.resize(static_cast<size_t>(count), nullptr);
    return;
  }
  for (int i = Count() - 1; i >= count; --i) Delete(i);
}

// A smaller capacity is only a request: shrink_to_fit aims at the current count, not at the value
// passed, and the library may ignore it.
void TList::SetCapacity(int capacity) {
  if (capacity < Count() || capacity > kMaxListSize)
    throw EListError(NumberedMessage("List capacity out of bounds", capacity));
  if (capacity > Capacity())
    FList.reserve(static_cast<size_t>(capacity));
  else if (capacity < Capacity())
    FList.shrink_to_fit();
}

void* TList::Get(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return FList[static_cast<size_t>(index)];
}

// Storing the pointer that is already there does nothing, so an owning descendant is not told to
// drop an item that stays. Otherwise the slot is changed first, and Notify hears of the old item
// before the new one.
void TList::Put(int index, void* item) {
  if (index < 0 || index >= Count()) ListIndexError(index);
  void* old = FList[static_cast<size_t>(index)];
  if (old == item) return;
  FList[static_cast<size_t>(index)] = item;
  if (old != nullptr) Notify(old, TListNotification::lnDeleted);
  if (item != nullptr) Notify(item, TListNotification::lnAdded);
}

int TList::Add(void* item) {
  int index = Count();
  Insert(index, item);
  return index;
}

// An index equal to Count appends, which is how Add uses it.
void TList::Insert(int index, void* item) {
  if (index < 0 || index > Count()) ListIndexError(index);
  if (Count() >= kMaxListSize)
    throw EListError(NumberedMessage("List count out of bounds", Count() + 1));
  FList.insert(FList.begin() + index, item);
  if (item != nullptr) Notify(item, TListNotification::lnAdded);
}

// The item leaves the list before Notify runs, so a descendant that frees it there leaves no
// dangling pointer in the list.
void TList::Delete(int index) {
  if (index < 0 || index >= Count()) ListIndexError(index);
  void* item = FList[static_cast<size_t>(index)];
  FList.erase(FList.begin() + index);
  if (item != nullptr) Notify(item, TListNotification::lnDeleted);
}

// Removes the first occurrence only and returns the index it had, or -1 when the item is not in
// the list.
int TList::Remove(void* item) {
  int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

// Like Remove, but reports lnExtracted instead of lnDeleted, so that an owning descendant can tell
// an item handed to the caller from one to be dropped.
void* TList::Extract(void* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  FList.erase(FList.begin() + index);
  if (item != nullptr) Notify(item, TListNotification::lnExtracted);
  return item;
}

int TList::IndexOf(void* item) const {
  auto it = std::find(FList.begin(), FList.end(), item);
  return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

void TList::Clear() {
  SetCount(0);
  // Swapping with an empty vector gives the memory back, which erasing items does not do.
  std::vector<void*>().swap(FList);
}

void TList::Exchange(int index1, int index2) {
  if (index1 < 0 || index1 >= Count()) ListIndexError(index1);
  if (index2 < 0 || index2 >= Count()) ListIndexError(index2);
  std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
}

// newIndex is the position the item has afterwards: Move(0, 2) on A, B, C, D gives B, C, A, D. The
// item never leaves the list from a descendant's view, so Notify is not called.
void TList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  if (curIndex < 0 || curIndex >= Count()) ListIndexError(curIndex);
  if (newIndex < 0 || newIndex >= Count()) ListIndexError(newIndex);
  void* item = FList[static_cast<size_t>(curIndex)];
  FList.erase(FList.begin() + curIndex);
  FList.insert(FList.begin() + newIndex, item);
}

// Assigning a list to itself must return early, as Clear would empty the source. A null source
// just clears; items are added through Add so that Notify sees them.
void TList::Assign(const TList* source) {
  if (source == this) return;
  Clear();
  if (source == nullptr) return;
  FList.reserve(source->FList.size());
  for (void* item : source->FList) Add(item);
}

// The reordered copy replaces FList only at the end, so an exception from compare leaves the list
// as it was. Notify is not called, since the same items stay.
void TList::Sort(const TListSortCompare& compare) {
  if (Count() < 2) return;
  std::vector<int> order = SortedOrder(Count(), [&](int a, int b) {
    return compare(FList[static_cast<size_t>(a)], FList[static_cast<size_t>(b)]);
  });
  std::vector<void*> sorted;
  sorted.reserve(order.size());
  for (int i : order) sorted.push_back(FList[static_cast<size_t>(i)]);
  FList.swap(sorted);
}

// Drops the null slots and keeps the order of the rest; nulls are not notified anywhere in TList,
// so none is here.
void TList::Pack() {
  FList.erase(std::remove(FList.begin(), FList.end(), nullptr), FList.end());
}

void TList::Notify(void*, TListNotification) {}

// ---------------------------------------------------------------------------------------------
// TStrings

TStrings::~TStrings() = default;

void TStrings::Put(int index, const String& s) {
  // Detach the object first, so that an owning list does not free it on Delete.
  TObject* object = GetObject(index);
  PutObject(index, nullptr);
  Delete(index);
  InsertObject(index, s, object);
}

// The base class stores no objects; a descendant that does has to override both this and
// PutObject.
TObject* TStrings::GetObject(int) const {
  return nullptr;
}

void TStrings::PutObject(int, TObject*) {}

void TStrings::InsertObject(int index, const String& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

int TStrings::Add(const String& s) {
  int index = Count();
  Insert(index, s);
  return index;
}

// Uses the index Add returned and not the last one, because an overriding Add may place the string
// elsewhere.
int TStrings::AddObject(const String& s, TObject* object) {
  int index = Add(s);
  PutObject(index, object);
  return index;
}

// Works through Put, which keeps the object at its index, so the objects are exchanged in a second
// step. Everything is read before the first write, and EndUpdate also runs on an exception to keep
// the update count balanced.
void TStrings::Exchange(int index1, int index2) {
  BeginUpdate();
  try {
    String s1 = Get(index1);
    String s2 = Get(index2);
    TObject* o1 = GetObject(index1);
    TObject* o2 = GetObject(index2);
    Put(index1, s2);
    Put(index2, s1);
    PutObject(index1, o2);
    PutObject(index2, o1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  // Checked before anything changes: a bad target found only at InsertObject would come after
  // Delete and lose the string.
  if (newIndex < 0 || newIndex >= Count()) ListIndexError(newIndex);
  BeginUpdate();
  try {
    String s = Get(curIndex);
    TObject* object = GetObject(curIndex);
    // Detached for the same reason as in Put: Delete on an owning list would free the object that
    // is about to be reinserted.
    PutObject(curIndex, nullptr);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::IndexOf(const String& s) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

// The name is the text before the first separator, so with "=" the line "a=b=c" has the name "a"
// and the value "b=c". Lines without a separator never match, not even an empty name.
int TStrings::IndexOfName(const String& name) const {
  for (int i = 0, n = Count(); i < n; ++i) {
    String s = Get(i);
    size_t p = s.find(FNameValueSeparator);
    if (p != String::npos && CompareStrings(s.substr(0, p), name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(TObject* object) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

String TStrings::Names(int index) const {
  String s = Get(index);
  size_t p = s.find(FNameValueSeparator);
  return p == String::npos ? String() : s.substr(0, p);
}

// Returns an empty string both for a missing name and for a line whose value is empty; IndexOfName
// tells the two apart.
String TStrings::Values(const String& name) const {
  int index = IndexOfName(name);
  return index < 0 ? String() : ValueFromIndex(index);
}

// An empty value removes the line, so this method never stores "name=" with nothing after it. For
// a new name an empty line is added first, which Put then fills.
void TStrings::SetValues(const String& name, const String& value) {
  int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  if (index < 0) index = Add(String());
  Put(index, name + FNameValueSeparator + value);
}

String TStrings::ValueFromIndex(int index) const {
  String s = Get(index);
  size_t p = s.find(FNameValueSeparator);
  return p == String::npos ? String() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int index, const String& value) {
  if (value.empty()) {
    Delete(index);
    return;
  }
  String name = Names(index);
  Put(index, name + FNameValueSeparator + value);
}

String TStrings::Text() const {
  String out;
  for (int i = 0, n = Count(); i < n; ++i) {
    out += Get(i);
    // Breaks always stand between lines; the one after the last line depends on
    // FTrailingLineBreak.
    if (FTrailingLineBreak || i + 1 < n) out += FLineBreak;
  }
  return out;
}

// CR, LF and CR LF each end one line, so "a", CR LF, LF, "b" gives "a", "" and "b". A break at the
// very end adds no further empty line. The update bracket turns the clearing and the adding into
// one change for listeners.
void TStrings::SetText(const String& text) {
  BeginUpdate();
  try {
    Clear();
    size_t start = 0, n = text.size();
    while (start < n) {
      size_t end = start;
      while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
      Add(text.substr(start, end - start));
      if (end < n && text[end] == u'\r') ++end;
      if (end < n && text[end] == u'\n') ++end;
      start = end;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

String TStrings::CommaText() const {
  return JoinDelimited(u',', u'"', false);
}

void TStrings::SetCommaText(const String& text) {
  SplitDelimited(text, u',', u'"', false);
}

String TStrings::DelimitedText() const {
  return JoinDelimited(FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStrings::SetDelimitedText(const String& text) {
  SplitDelimited(text, FDelimiter, FQuoteChar, FStrictDelimiter);
}

String TStrings::JoinDelimited(char16_t delimiter, char16_t quoteChar, bool strict) const {
  int n = Count();
  // A single empty string is written as two quote characters, because an empty result would be
  // read back as a list without items.
  if (n == 1 && Get(0).empty()) return String(2, quoteChar);
  String out;
  for (int i = 0; i < n; ++i) {
    String s = Get(i);
    bool quote = false;
    // An item needs quotes when it contains something SplitDelimited would act on. Outside strict
    // mode that includes blanks and control characters, which separate items there.
    for (char16_t c : s)
      if (c == quoteChar || c == delimiter || c == 0 || (!strict && c <= u' ')) {
        quote = true;
        break;
      }
    if (quote) {
      out += quoteChar;
      for (char16_t c : s) {
        out += c;
        // A quote character inside the item is doubled, so a"b becomes "a""b".
        if (c == quoteChar) out += c;
      }
      out += quoteChar;
    } else {
      out += s;
    }
    if (i + 1 < n) out += delimiter;
  }
  return out;
}

// Outside strict mode a run of blanks separates items just as a delimiter does, so "a b,c" gives
// a, b and c; in strict mode it gives "a b" and c. The list is cleared first, and text without
// items leaves it empty.
void TStrings::SplitDelimited(const String& text, char16_t delimiter, char16_t quoteChar,
                              bool strict) {
  const size_t n = text.size();
  auto isBlank = [&](size_t i) { return !strict && i < n && text[i] <= u' '; };
  BeginUpdate();
  try {
    Clear();
    size_t p = 0;
    while (isBlank(p)) ++p;
    while (p < n) {
      String item;
      if (text[p] == quoteChar) {
        // Quoted item: up to the next single quote character; a doubled one stands for one.
        ++p;
        while (p < n) {
          // Two quote characters in a row stand for one and the item goes on; a single one closes
          // it. Without a closing quote the item runs to the end of the text.
          if (text[p] == quoteChar) {
            if (p + 1 < n && text[p + 1] == quoteChar) {
              item += quoteChar;
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          item += text[p++];
        }
      } else {
        // The item is empty when p already stands on a delimiter, which is how "a,,b" yields an
        // empty middle item.
        size_t start = p;
        while (p < n && text[p] != delimiter && (strict || text[p] > u' ')) ++p;
        item.assign(text, start, p - start);
      }
      Add(item);
      while (isBlank(p)) ++p;
      if (p < n && text[p] == delimiter) {
        // A delimiter in the last position is followed by one more empty item, which the outer
        // loop would not reach: "a," gives "a" and "".
        if (p + 1 == n) Add(String());
        ++p;
        while (isBlank(p)) ++p;
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::AddStrings(const TStrings& strings) {
  BeginUpdate();
  try {
    // The count is read once, so adding a list to itself stops after the original items. Objects
    // are passed on as pointers, not duplicated.
    for (int i = 0, n = strings.Count(); i < n; ++i)
      AddObject(strings.Get(i), strings.GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// A source that is not a TStrings goes to TPersistent::Assign. Self-assignment returns early
// because Clear would empty the source before it is copied.
void TStrings::Assign(TPersistent* source) {
  auto* strings = dynamic_cast<TStrings*>(source);
  if (strings == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  if (strings == this) return;
  BeginUpdate();
  try {
    Clear();
    FNameValueSeparator = strings->FNameValueSeparator;
    FQuoteChar = strings->FQuoteChar;
    FDelimiter = strings->FDelimiter;
    FLineBreak = strings->FLineBreak;
    FStrictDelimiter = strings->FStrictDelimiter;
    AddStrings(*strings);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::AssignTo(TPersistent* dest) {
  TPersistent::AssignTo(dest);
}

// Compares the strings exactly, whatever CompareStrings ignores, and leaves the attached objects
// out.
bool TStrings::Equals(const TStrings& strings) const {
  int n = Count();
  if (n != strings.Count()) return false;
  for (int i = 0; i < n; ++i)
    if (Get(i) != strings.Get(i)) return false;
  return true;
}

// SetUpdateState runs while the count is still 0, because TStringList raises OnChanging only then.
// EndUpdate lowers the count first for the same reason. Nested pairs therefore cause one
// notification at the outermost begin and one at the outermost end.
void TStrings::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  // A surplus call is ignored, so the count never goes below zero.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

// The byte order mark selects the decoding: FF FE is little-endian UTF-16, FE FF big-endian
// UTF-16, and EF BB BF is UTF-8 with the mark skipped. Without a mark the bytes are read as UTF-8.
void TStrings::LoadFromStream(TStream& stream) {
  // Read until the stream delivers no more, rather than trusting Size.
  std::string bytes;
  char chunk[65536];
  for (;;) {
    int64_t r = stream.Read(chunk, sizeof chunk);
    if (r <= 0) break;
    bytes.append(chunk, static_cast<size_t>(r));
  }
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  String text;
  if (bytes.size() >= 2 &&
      ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    bool little = byte(0) == 0xFF;
    // Counts whole two-byte units after the mark. A stream of 7 bytes has 5 left, giving 2 units
    // and an odd byte, which becomes one replacement character below.
    size_t units = (bytes.size() - 2) / 2;
    text.resize(units);
    for (size_t i = 0; i < units; ++i) {
      unsigned b0 = byte(2 + 2 * i), b1 = byte(3 + 2 * i);
      text[i] = static_cast<char16_t>(little ? (b0 | (b1 << 8)) : ((b0 << 8) | b1));
    }
    if ((bytes.size() - 2) % 2 != 0) text += u'\uFFFD';
  } else if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    text = Utf8ToString(std::string_view(bytes).substr(3));
  } else {
    text = Utf8ToString(bytes);
  }
  SetText(text);
}

// Writes UTF-8 whatever encoding the text was loaded from; FWriteBOM decides only about the mark,
// which LoadFromStream strips again.
void TStrings::SaveToStream(TStream& stream) const {
  std::string bytes = FWriteBOM ? std::string("\xEF\xBB\xBF") : std::string();
  bytes += StringToUtf8(Text());
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TStrings::LoadFromFile(const String& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TStrings::SaveToFile(const String& fileName) const {
  WriteFileReplacing(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

// IndexOf and IndexOfName decide equality through this method, so an override changes what they
// find.
int TStrings::CompareStrings(const String& s1, const String& s2) const {
  return CompareText(s1, s2);
}

// ---------------------------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() {
  // The handlers go first and the items are swapped out before they are freed, so an object that
  // reaches back to the list while being freed raises no event and finds the list empty.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (!FOwnsObjects) return;
  std::vector<Item> items;
  items.swap(FList);
  for (Item& item : items) Free(item.FObject);
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
}

String TStringList::Get(int index) const {
  CheckIndex(index);
  return FList[static_cast<size_t>(index)].FString;
}

// Refused on a sorted list because new text could break the order that Find's binary search
// depends on. PutObject needs no such check, as objects do not affect the order.
void TStringList::Put(int index, const String& s) {
  if (FSorted) throw EListError(u"Operation not allowed on sorted list");
  CheckIndex(index);
  Changing();
  FList[static_cast<size_t>(index)].FString = s;
  Changed();
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return FList[static_cast<size_t>(index)].FObject;
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  Changing();
  FList[static_cast<size_t>(index)].FObject = object;
  Changed();
}

void TStringList::Insert(int index, const String& s) {
  InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const String& s, TObject* object) {
  if (FSorted) throw EListError(u"Operation not allowed on sorted list");
  if (index < 0 || index > Count()) ListIndexError(index);
  InsertItem(index, s, object);
}

// Does not check FSorted: AddObject relies on that to insert into a sorted list at the place Find
// gave. The caller must pass an index from 0 to Count.
void TStringList::InsertItem(int index, const String& s, TObject* object) {
  if (Count() >= kMaxListSize)
    throw EListError(NumberedMessage("List count out of bounds", Count() + 1));
  Changing();
  FList.insert(FList.begin() + index, Item{s, object});
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  TObject* object = FList[static_cast<size_t>(index)].FObject;
  // Erased before the object is freed, so that its destructor cannot find it in the list any more.
  FList.erase(FList.begin() + index);
  if (FOwnsObjects) Free(object);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list raises no events.
  if (FList.empty()) return;
  Changing();
  std::vector<Item> items;
  items.swap(FList);
  if (FOwnsObjects)
    for (Item& item : items) Free(item.FObject);
  Changed();
}

int TStringList::Add(const String& s) {
  return AddObject(s, nullptr);
}

// On a sorted list Find sets index even when it finds nothing, and the new string goes there. With
// equal strings present, dupIgnore returns the first one's index without storing or freeing the
// object passed in, and dupAccept inserts before them.
int TStringList::AddObject(const String& s, TObject* object) {
  int index;
  if (!FSorted) {
    index = Count();
  } else if (Find(s, index)) {
    switch (FDuplicates) {
      case TDuplicates::dupIgnore:
        return index;
      case TDuplicates::dupError:
        throw EListError(u"String list does not allow duplicates");
      case TDuplicates::dupAccept:
        break;
    }
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
  Changed();
}

// Moves string and object as one item, so an owning list frees nothing and, unlike in the base
// version, no detaching is needed.
void TStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  if (FSorted) throw EListError(u"Operation not allowed on sorted list");
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  Changing();
  Item item = std::move(FList[static_cast<size_t>(curIndex)]);
  FList.erase(FList.begin() + curIndex);
  FList.insert(FList.begin() + newIndex, std::move(item));
  Changed();
}

int TStringList::IndexOf(const String& s) const {
  if (!FSorted) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

// Binary search that goes on to the left after a match, so index is the first equal string, or the
// insertion point if there is none. Searching b in a, b, b, c: mid 1 matches and hi becomes 0, mid
// 0 is less and lo becomes 1, the result. The list must be in CompareStrings order.
bool TStringList::Find(const String& s, int& index) const {
  bool found = false;
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = CompareStrings(FList[static_cast<size_t>(mid)].FString, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}

void TStringList::SortBy(const std::function<int(int, int)>& compare) {
  int n = Count();
  if (n < 2) return;
  std::vector<int> order = SortedOrder(n, compare);
  // compare may run the caller's code, which can reach this list; with a different count the
  // computed positions would no longer fit.
  if (Count() != n) throw EListError(u"List changed during sort");
  // Raised only after the comparisons, so a compare that throws causes no event and no change.
  Changing();
  std::vector<Item> sorted;
  sorted.reserve(order.size());
  // Moving out is possible because each position occurs exactly once in order.
  for (int i : order) sorted.push_back(std::move(FList[static_cast<size_t>(i)]));
  FList.swap(sorted);
  Changed();
}

void TStringList::Sort() {
  if (FSorted) return;
  SortBy([this](int a, int b) {
    return CompareStrings(FList[static_cast<size_t>(a)].FString,
                          FList[static_cast<size_t>(b)].FString);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (FSorted) return;
  SortBy([&](int a, int b) { return compare(*this, a, b); });
}

void TStringList::Assign(TPersistent* source) {
  auto* list = dynamic_cast<TStringList*>(source);
  if (list != nullptr && list != this) {
    // The list is emptied before the flags change, so FSorted can be set directly without sorting.
    // TStrings::Assign then adds the strings under the new order and duplicate rules.
    Clear();
    FCaseSensitive = list->FCaseSensitive;
    FDuplicates = list->FDuplicates;
    FSorted = list->FSorted;
  }
  TStrings::Assign(source);
}

void TStringList::SetSorted(bool value) {
  if (value == FSorted) return;
  // Has to come before the flag is set, because Sort returns at once on a list marked as sorted.
  if (value) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  // The old order may be wrong under the new comparison. Lowering the flag first makes SetSorted
  // and Sort do their work instead of returning early.
  if (FSorted) {
    FSorted = false;
    SetSorted(true);
  }
}

int TStringList::CompareStrings(const String& s1, const String& s2) const {
  if (FCaseSensitive) return s1.compare(s2);
  return CompareText(s1, s2);
}

// Gives a batch one OnChanging at its start and one OnChange at its end, in place of the events
// for the single edits, which Changing and Changed hold back.
void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

// ---------------------------------------------------------------------------------------------
// TInterfaceList

TInterfaceList::~TInterfaceList() {
  for (IInterface* item : FList)
    if (item != nullptr) item->_Release();
}

int TInterfaceList::Count() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return static_cast<int>(FList.size());
}

// The IntfPtr is made while the lock is held, so that no other thread can remove and release the
// item before the caller has hold of it.
IntfPtr<IInterface> TInterfaceList::Get(int index) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (index < 0 || index >= static_cast<int>(FList.size())) ListIndexError(index);
  return IntfPtr<IInterface>(FList[static_cast<size_t>(index)]);
}

// Get takes the lock a second time, which the recursive mutex allows; holding it here keeps the
// size valid until then. On an empty list Get receives -1 and raises EListError.
IntfPtr<IInterface> TInterfaceList::Last() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return Get(static_cast<int>(FList.size()) - 1);
}

void TInterfaceList::Put(int index, IInterface* item) {
  IInterface* old;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (index < 0 || index >= static_cast<int>(FList.size())) ListIndexError(index);
    // The new reference is taken before the old one is released, so putting the same item back
    // cannot drop its count to zero in between.
    if (item != nullptr) item->_AddRef();
    old = std::exchange(FList[static_cast<size_t>(index)], item);
  }
  // Released outside the lock, since the last release can run a destructor with code of its own.
  // Delete, Remove and Clear do the same.
  if (old != nullptr) old->_Release();
}

int TInterfaceList::Add(IInterface* item) {
  // Held across both steps, so the index returned is the one the item was given.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  int index = static_cast<int>(FList.size());
  Insert(index, item);
  return index;
}

void TInterfaceList::Insert(int index, IInterface* item) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (index < 0 || index > static_cast<int>(FList.size())) ListIndexError(index);
  FList.insert(FList.begin() + index, item);
  // Counted after the insertion, so that a failed allocation leaves no reference without an owner.
  if (item != nullptr) item->_AddRef();
}

void TInterfaceList::Delete(int index) {
  IInterface* old;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (index < 0 || index >= static_cast<int>(FList.size())) ListIndexError(index);
    old = FList[static_cast<size_t>(index)];
    FList.erase(FList.begin() + index);
  }
  if (old != nullptr) old->_Release();
}

void TInterfaceList::Exchange(int index1, int index2) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  int n = static_cast<int>(FList.size());
  if (index1 < 0 || index1 >= n) ListIndexError(index1);
  if (index2 < 0 || index2 >= n) ListIndexError(index2);
  std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
}

// Compares pointers only: an object added through one interface is not found through another
// interface pointer with a different address.
int TInterfaceList::Remove(IInterface* item) {
  IInterface* old = nullptr;
  int index;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    auto it = std::find(FList.begin(), FList.end(), item);
    if (it == FList.end()) return -1;
    index = static_cast<int>(it - FList.begin());
    old = *it;
    FList.erase(it);
  }
  if (old != nullptr) old->_Release();
  return index;
}

int TInterfaceList::IndexOf(IInterface* item) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  auto it = std::find(FList.begin(), FList.end(), item);
  return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

void TInterfaceList::Clear() {
  std::vector<IInterface*> items;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // The list is empty before the first release, so code run by a release can use it, even add to
    // it, without disturbing the loop.
    items.swap(FList);
  }
  for (IInterface* item : items)
    if (item != nullptr) item->_Release();
}

}  // namespace rtl
