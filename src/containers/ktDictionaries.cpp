// The string dictionaries. A key (and a string value) goes to the map as a pointer to
// zero-terminated UTF-16 text: the caller's own text for searches, which are hashed and
// compared in place, and the map's copy once stored.
#include <climits>
#include <cstring>
#include <string>

#include "containers/ktCoreClasses.h"
#include "hashing/ktHashUtils.h"

namespace {

using Text = const char16_t*;

size_t TextLength(Text text) { return std::char_traits<char16_t>::length(text); }

int32_t TextHash(const void* AKey) {
  auto text = static_cast<Text>(AKey);
  if (text == nullptr) return 0;
  size_t n = TextLength(text);
  return ktElfHash(text, static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n));
}

void* TextCopy(const void* AValue) {
  auto text = static_cast<Text>(AValue);
  size_t n = text == nullptr ? 0 : TextLength(text);
  auto* copy = new char16_t[n + 1];
  if (n > 0) std::memcpy(copy, text, n * sizeof(char16_t));
  copy[n] = 0;
  return copy;
}

void TextDispose(const void* AValue) { delete[] static_cast<Text>(AValue); }

bool TextSame(const void* AKey1, const void* AKey2) {
  auto a = static_cast<Text>(AKey1);
  auto b = static_cast<Text>(AKey2);
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

}  // namespace

// ---- TktCustomDictionary ----

TktCustomDictionary::TktCustomDictionary() = default;

TktCustomDictionary::~TktCustomDictionary() {
  rtl::Free(FMap);
  FMap = nullptr;
}

void TktCustomDictionary::AfterConstruction() {
  rtl::TObject::AfterConstruction();
  FMap = CreateMap();
}

TktMap* TktCustomDictionary::CreateMap() { throw rtl::EAbstractError(u"Abstract Error"); }

TktMap& TktCustomDictionary::Map() const {
  if (FMap == nullptr)
    throw rtl::EInvalidOperation(u"A dictionary must be made with rtl::New");
  return *FMap;
}

void TktCustomDictionary::Clear() { Map().Clear(); }

int32_t TktCustomDictionary::GetCount() const { return static_cast<int32_t>(Map().Count()); }

// ---- TktNamedDictionary ----

TktMap* TktNamedDictionary::CreateMap() {
  auto map = rtl::New<TktMap>(static_cast<int32_t>(sizeof(void*)), GetValueSize(), TextHash);
  map->FAllocKeyProc = TextCopy;
  map->FDisposeKeyProc = TextDispose;
  map->FSameKeyProc = TextSame;
  return map.release();
}

int32_t TktNamedDictionary::GetValueSize() { throw rtl::EAbstractError(u"Abstract Error"); }

bool TktNamedDictionary::ContainsKey(const String& AKey) const {
  return Map().ContainsKey(AKey.c_str());
}

bool TktNamedDictionary::Remove(const String& AKey) { return Map().Remove(AKey.c_str()); }

rtl::TStringDynArray TktNamedDictionary::Keys() const {
  TktPointerList keys = Map().Keys();
  rtl::TStringDynArray out;
  out.reserve(keys.size());
  for (void* key : keys) out.emplace_back(static_cast<Text>(key));
  return out;
}

// ---- TktNamedObjectDictionary ----

TktNamedObjectDictionary::TktNamedObjectDictionary(bool AOwnObjects)
    : FOwnObjects(AOwnObjects) {}

TktMap* TktNamedObjectDictionary::CreateMap() {
  auto map = rtl::New<TktObjectMap>(FOwnObjects, static_cast<int32_t>(sizeof(void*)), TextHash);
  map->FAllocKeyProc = TextCopy;
  map->FDisposeKeyProc = TextDispose;
  map->FSameKeyProc = TextSame;
  return map.release();
}

int32_t TktNamedObjectDictionary::GetValueSize() { return static_cast<int32_t>(sizeof(void*)); }

void TktNamedObjectDictionary::Add(const String& AKey, rtl::TObject* AValue) {
  Map().Add(AKey.c_str(), AValue);
}

void TktNamedObjectDictionary::AddOrSetValue(const String& AKey, rtl::TObject* AValue) {
  Map().AddOrSetValue(AKey.c_str(), AValue);
}

bool TktNamedObjectDictionary::TryGetValue(const String& AKey, rtl::TObject*& AValue) const {
  void* found = nullptr;
  if (!Map().TryGetValue(AKey.c_str(), found)) return false;
  AValue = static_cast<rtl::TObject*>(found);
  return true;
}

rtl::TObject* TktNamedObjectDictionary::GetItem(const String& AKey) const {
  return static_cast<rtl::TObject*>(Map().GetItem(AKey.c_str()));
}

// ---- TktStringDictionary ----

TktMap* TktStringDictionary::CreateMap() {
  TktMap* map = TktNamedDictionary::CreateMap();
  map->FAllocValueProc = TextCopy;
  map->FDisposeValueProc = TextDispose;
  return map;
}

int32_t TktStringDictionary::GetValueSize() { return static_cast<int32_t>(sizeof(void*)); }

void TktStringDictionary::Add(const String& AKey, const String& AValue) {
  Map().Add(AKey.c_str(), AValue.c_str());
}

void TktStringDictionary::AddOrSetValue(const String& AKey, const String& AValue) {
  Map().AddOrSetValue(AKey.c_str(), AValue.c_str());
}

bool TktStringDictionary::TryGetValue(const String& AKey, String& AValue) const {
  // Looked up before AValue is emptied, in case it is the key itself.
  void* found = nullptr;
  if (!Map().TryGetValue(AKey.c_str(), found)) {
    AValue.clear();
    return false;
  }
  AValue = static_cast<Text>(found);
  return true;
}

String TktStringDictionary::GetItem(const String& AKey) const {
  return String(static_cast<Text>(Map().GetItem(AKey.c_str())));
}
