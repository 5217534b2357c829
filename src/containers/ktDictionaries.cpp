// The string dictionaries. A key (and a string value) goes to the map as a pointer to
// zero-terminated UTF-16 text: the caller's own text, and the map's copy once stored. The
// map's copies carry their length just before the text, so that searches can compare the
// caller's text (whose length they know) without scanning either side for its end.
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include "containers/ktKeyHash.h"
#include "containers/ktMapIndex.h"

namespace {

using Text = const char16_t*;

// A stored copy: the length as 8 bytes, then the units and a terminating zero.
constexpr size_t kHeaderBytes = sizeof(uint64_t);

// The result lies kHeaderBytes past the start of its block, so it must be released through
// TextDispose and not by a plain delete. For n = 3 the block takes 8 + 4 * 2 = 16 bytes: the
// length, three units and the zero.
char16_t* MakeText(Text text, size_t n) {
  auto* block = static_cast<char*>(::operator new(kHeaderBytes + (n + 1) * sizeof(char16_t)));
  const uint64_t length = n;
  std::memcpy(block, &length, kHeaderBytes);
  auto* copy = reinterpret_cast<char16_t*>(block + kHeaderBytes);
  // TextCopy turns a null text into n = 0, which gives an empty copy; memcpy must not be handed
  // that null pointer.
  if (n > 0) std::memcpy(copy, text, n * sizeof(char16_t));
  copy[n] = 0;
  return copy;
}

// Valid only for pointers that MakeText returned; for a caller's own text it would read the 8
// bytes before it. The count is in UTF-16 units, not bytes.
size_t StoredLength(const void* stored) {
  uint64_t length;
  std::memcpy(&length, static_cast<const char*>(stored) - kHeaderBytes, kHeaderBytes);
  return static_cast<size_t>(length);
}

size_t TextLength(Text text) {
  return std::char_traits<char16_t>::length(text);
}

// The length of the text before its first zero character. Four units at a time: a lane of
// a 64-bit word is zero exactly when the borrow trick sets its top bit.
size_t KeyLength(const rtl::String& key) {
  const char16_t* p = key.data();
  const size_t size = key.size();
  size_t n = 0;
  // A size of 10 gives words at 0 and 4, and the loop below takes units 8 and 9. A zero at unit 5
  // stops this loop with n = 4, and the one below walks on to 5.
  for (; n + 4 <= size; n += 4) {
    uint64_t word;
    std::memcpy(&word, p + n, sizeof word);
    // A unit of 0 becomes 0xFFFF after the subtraction. The ~word term rules out units whose top
    // bit was set before, such as 0x8001, which would otherwise look like a zero.
    if (((word - 0x0001000100010001u) & ~word & 0x8000800080008000u) != 0) break;
  }
  while (n < size && p[n] != 0) ++n;
  return n;
}

int32_t HashText(Text text, size_t n) {
  // The length parameter is 32 bits wide, so longer text is hashed by its first INT32_MAX units;
  // equal texts still get equal hashes.
  return ktElfHash(text, static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n));
}

// TextIndexHash and FindKey both hash through here, so a lookup with a known length computes the
// same tag the key was stored under.
uint32_t IndexText(Text text, size_t n) {
  return ktcontainers_internal::KeyHash(text, n * sizeof(char16_t));
}

// The map procedures.

uint32_t TextIndexHash(const void* AKey) {
  auto text = static_cast<Text>(AKey);
  return text == nullptr ? 0 : IndexText(text, TextLength(text));
}

int32_t TextHash(const void* AKey) {
  auto text = static_cast<Text>(AKey);
  return text == nullptr ? 0 : HashText(text, TextLength(text));
}

void* TextCopy(const void* AValue) {
  auto text = static_cast<Text>(AValue);
  return MakeText(text, text == nullptr ? 0 : TextLength(text));
}

void TextDispose(const void* AValue) {
  if (AValue != nullptr)
    ::operator delete(const_cast<char*>(static_cast<const char*>(AValue)) - kHeaderBytes);
}

bool TextSame(const void* AKey1, const void* AKey2) {
  auto a = static_cast<Text>(AKey1);
  auto b = static_cast<Text>(AKey2);
  // Null equals only null, not the empty text.
  if (a == nullptr || b == nullptr) return a == b;
  // Testing *a for the end is enough, since a shorter b differs at its zero. For "ab" against
  // "abc" the loop stops at 0 and 'c', and the last comparison gives false.
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The class is compared exactly, without regard to inheritance: a descendant may store its entries
// in a way of its own, and StoredLength would then read bytes that are no length.
bool IsPlainMap(const TktMap& map) {
  rtl::TClass cls = map.ClassType();
  return cls == TktMap::StaticClass() || cls == TktObjectMap::StaticClass();
}

}  // namespace

// ---- TktCustomDictionary ----

TktCustomDictionary::TktCustomDictionary() = default;

TktCustomDictionary::~TktCustomDictionary() {
  rtl::Free(FMap);
  FMap = nullptr;
}

// The map is made here because a virtual call in the constructor would not reach the CreateMap of
// a derived class.
void TktCustomDictionary::AfterConstruction() {
  rtl::TObject::AfterConstruction();
  FMap = CreateMap();
  if (FMap == nullptr) throw rtl::EInvalidOperation(u"CreateMap made no map");
}

TktMap* TktCustomDictionary::CreateMap() {
  throw rtl::EAbstractError(u"Abstract Error");
}

TktMap& TktCustomDictionary::Map() const {
  if (FMap == nullptr) throw rtl::EInvalidOperation(u"A dictionary must be made with rtl::New");
  return *FMap;
}

void TktCustomDictionary::Clear() {
  Map().Clear();
}

int32_t TktCustomDictionary::GetCount() const {
  return static_cast<int32_t>(Map().Count());
}

// ---- TktNamedDictionary ----

void TktNamedDictionary::AfterConstruction() {
  TktCustomDictionary::AfterConstruction();
  const TktMap& map = *FMap;
  // The stored-length shortcut holds only while these procedures are the ones CreateMap sets:
  // TextCopy writes the length, and TextIndexHash gives the tag FindKey computes. Otherwise
  // FindKey takes the general search and Keys scans for the end.
  FTextKeys = IsPlainMap(map) && map.FHashProc == TextHash && map.FSameKeyProc == TextSame &&
              map.FAllocKeyProc == TextCopy && map.FIndexHashProc == TextIndexHash;
  // An object map never qualifies, as its values are object pointers with no length before them.
  FTextValues = map.ClassType() == TktMap::StaticClass() && map.FAllocValueProc == TextCopy;
}

// The released pointer passes to AfterConstruction, which keeps it in FMap until the destructor
// frees it.
TktMap* TktNamedDictionary::CreateMap() {
  auto map = rtl::New<TktMap>(static_cast<int32_t>(sizeof(void*)), GetValueSize(), TextHash);
  map->FAllocKeyProc = TextCopy;
  map->FDisposeKeyProc = TextDispose;
  map->FSameKeyProc = TextSame;
  map->FIndexHashProc = TextIndexHash;
  return map.release();
}

int32_t TktNamedDictionary::GetValueSize() {
  throw rtl::EAbstractError(u"Abstract Error");
}

TktMap::PItem TktNamedDictionary::FindKey(const rtl::String& AKey) const {
  const TktMap& map = Map();
  if (!FTextKeys) return map.Find(AKey.c_str(), map.Hash(AKey.c_str()));
  const char16_t* text = AKey.data();
  // The key is cut at its first zero, just as Add cuts it by passing c_str(); otherwise a key with
  // a zero inside could be added but not found.
  const size_t n = KeyLength(AKey);
  // The index hash alone: equal texts have equal ELF hashes.
  return map.FindIf(IndexText(text, n), [text, n](TktMap::PItem item) {
    const void* stored = item->Key;
    // The length goes first: it is cheap, and it keeps memcmp within the stored copy.
    return StoredLength(stored) == n && std::memcmp(stored, text, n * sizeof(char16_t)) == 0;
  });
}

bool TktNamedDictionary::ContainsKey(const rtl::String& AKey) const {
  if (Map().Count() == 0) return false;
  return FindKey(AKey) != nullptr;
}

bool TktNamedDictionary::Remove(const rtl::String& AKey) {
  return Map().Remove(AKey.c_str());
}

rtl::TStringDynArray TktNamedDictionary::Keys() const {
  TktPointerList keys = Map().Keys();
  rtl::TStringDynArray out;
  out.reserve(keys.size());
  for (void* key : keys) {
    auto text = static_cast<Text>(key);
    out.emplace_back(text, FTextKeys ? StoredLength(text) : TextLength(text));
  }
  return out;
}

// ---- TktNamedObjectDictionary ----

TktNamedObjectDictionary::TktNamedObjectDictionary(bool AOwnObjects) : FOwnObjects(AOwnObjects) {}

TktMap* TktNamedObjectDictionary::CreateMap() {
  // No value procedures are set, because the object map keeps the pointers themselves; FOwnObjects
  // decides whether it frees the objects it drops.
  auto map = rtl::New<TktObjectMap>(FOwnObjects, static_cast<int32_t>(sizeof(void*)), TextHash);
  map->FAllocKeyProc = TextCopy;
  map->FDisposeKeyProc = TextDispose;
  map->FSameKeyProc = TextSame;
  map->FIndexHashProc = TextIndexHash;
  return map.release();
}

int32_t TktNamedObjectDictionary::GetValueSize() {
  return static_cast<int32_t>(sizeof(void*));
}

void TktNamedObjectDictionary::Add(const rtl::String& AKey, rtl::TObject* AValue) {
  Map().Add(AKey.c_str(), AValue);
}

void TktNamedObjectDictionary::AddOrSetValue(const rtl::String& AKey, rtl::TObject* AValue) {
  Map().AddOrSetValue(AKey.c_str(), AValue);
}

// On a miss AValue keeps what it held, whereas TktStringDictionary::TryGetValue empties it.
bool TktNamedObjectDictionary::TryGetValue(const rtl::String& AKey, rtl::TObject*& AValue) const {
  TktMap::PItem item = FindKey(AKey);
  if (item == nullptr) return false;
  AValue = static_cast<rtl::TObject*>(item->Value);
  return true;
}

rtl::TObject* TktNamedObjectDictionary::GetItem(const rtl::String& AKey) const {
  TktMap::PItem item = FindKey(AKey);
  if (item == nullptr) throw rtl::EListError(rtl::SGenericItemNotFound);
  return static_cast<rtl::TObject*>(item->Value);
}

// ---- TktStringDictionary ----

TktMap* TktStringDictionary::CreateMap() {
  // Only plain assignments follow, so no exception can leak this raw pointer.
  TktMap* map = TktNamedDictionary::CreateMap();
  map->FAllocValueProc = TextCopy;
  map->FDisposeValueProc = TextDispose;
  return map;
}

int32_t TktStringDictionary::GetValueSize() {
  return static_cast<int32_t>(sizeof(void*));
}

void TktStringDictionary::Add(const rtl::String& AKey, const rtl::String& AValue) {
  Map().Add(AKey.c_str(), AValue.c_str());
}

void TktStringDictionary::AddOrSetValue(const rtl::String& AKey, const rtl::String& AValue) {
  Map().AddOrSetValue(AKey.c_str(), AValue.c_str());
}

bool TktStringDictionary::TryGetValue(const rtl::String& AKey, rtl::String& AValue) const {
  // Looked up before AValue is emptied, in case it is the key itself.
  TktMap::PItem item = FindKey(AKey);
  if (item == nullptr) {
    AValue.clear();
    return false;
  }
  auto text = static_cast<Text>(item->Value);
  AValue.assign(text, TextValues() ? StoredLength(text) : TextLength(text));
  return true;
}

rtl::String TktStringDictionary::GetItem(const rtl::String& AKey) const {
  TktMap::PItem item = FindKey(AKey);
  if (item == nullptr) throw rtl::EListError(rtl::SGenericItemNotFound);
  auto text = static_cast<Text>(item->Value);
  return rtl::String(text, TextValues() ? StoredLength(text) : TextLength(text));
}
