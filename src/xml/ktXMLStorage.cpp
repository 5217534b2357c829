#include <doZeraDazivod23/xml/ktXMLStorage.h>

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KT_XML_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KT_XML_ASAN 1
#endif

#ifdef KT_XML_ASAN
#include <sanitizer/asan_interface.h>
#define KT_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KT_POISON(p, n) ((void)(p), (void)(n))
#define KT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace ktxml {

namespace {

constexpr size_t kMaxBlockBytes = 64 * 1024;
static_assert(ItemSlab::kMaxPieceBytes <= kMaxBlockBytes / 4);
// Counted on a block while a slab may still hand out from it, so that pieces freed during
// the read never bring the count to zero.
constexpr int64_t kHeld = int64_t{1} << 40;

constexpr size_t RoundUp8(size_t n) {
  return (n + 7) & ~size_t{7};
}

}  // namespace

ItemSlab::~ItemSlab() {
  if (FBlock != nullptr) Free(FBlock, kHeld - FHanded);
}

void* ItemSlab::Allocate(size_t bytes, ItemBlock*& block) {
  if (bytes > kMaxPieceBytes) return nullptr;
  bytes = RoundUp8(bytes);
  if (static_cast<size_t>(FEnd - FNext) < bytes) {
    const size_t header = RoundUp8(sizeof(ItemBlock));
    size_t size = std::max(FNextBytes, header + bytes);
    char* memory = static_cast<char*>(::operator new(size));
    if (FBlock != nullptr) Free(FBlock, kHeld - FHanded);
    FBlock = new (memory) ItemBlock{{kHeld}, size};
    FHanded = 0;
    FNext = memory + header;
    FEnd = memory + size;
    FNextBytes = std::min(FNextBytes * 2, kMaxBlockBytes);
  }
  void* piece = FNext;
  FNext += bytes;
  ++FHanded;
  block = FBlock;
  return piece;
}

void ItemSlab::Drop(ItemBlock* block, const void* piece, size_t bytes) noexcept {
  KT_POISON(piece, bytes);
  (void)piece;
  (void)bytes;
  Free(block, 1);
}

void ItemSlab::Free(ItemBlock* block, int64_t count) noexcept {
  if (block->Live.fetch_sub(count, std::memory_order_acq_rel) != count) return;
  KT_UNPOISON(block, block->Bytes);
  block->~ItemBlock();
  ::operator delete(block);
}

void ItemText::Release() noexcept {
  if (FBlock != nullptr) {
    ItemSlab::Drop(FBlock, FData, FSize * sizeof(char16_t));
  } else if (FCapacity > 0) {
    ::operator delete(FData);
  }  // else the units lie in the item's cell and go with it
  FData = nullptr;
  FSize = 0;
  FCapacity = 0;
  FBlock = nullptr;
}

void ItemText::Assign(std::u16string_view text) {
  const size_t n = text.size();
  if (n == 0) {
    Clear();
    return;
  }
  if (FCapacity >= n) {
    std::memmove(FData, text.data(), n * sizeof(char16_t));
    FSize = n;
    return;
  }
  auto* data = static_cast<char16_t*>(::operator new(n * sizeof(char16_t)));
  std::memcpy(data, text.data(), n * sizeof(char16_t));
  Release();
  FData = data;
  FSize = n;
  FCapacity = n;
}

void ItemText::Assign(std::u16string_view text, ItemSlab& slab) {
  const size_t n = text.size();
  if (n == 0) {
    Clear();
    return;
  }
  ItemBlock* block = nullptr;
  auto* data = static_cast<char16_t*>(slab.Allocate(n * sizeof(char16_t), block));
  if (data == nullptr) {
    Assign(text);
    return;
  }
  std::memcpy(data, text.data(), n * sizeof(char16_t));
  Release();
  FData = data;
  FSize = n;
  FBlock = block;
}

void ItemText::Replace(size_t pos, size_t count, std::u16string_view text) {
  const size_t tail = FSize - pos - count;
  const size_t size = FSize - count + text.size();
  if (size == 0) {
    Clear();
    return;
  }
  constexpr size_t unit = sizeof(char16_t);
  // Units in a block may shrink where they stand; they never grow there.
  if (size <= (FCapacity > 0 ? FCapacity : FSize)) {
    if (tail > 0) std::memmove(FData + pos + text.size(), FData + pos + count, tail * unit);
    if (!text.empty()) std::memcpy(FData + pos, text.data(), text.size() * unit);
    FSize = size;
    return;
  }
  // Room for some growth, as attributes are set one after another.
  const size_t capacity = size + size / 2;
  auto* data = static_cast<char16_t*>(::operator new(capacity* unit));
  if (pos > 0) std::memcpy(data, FData, pos * unit);
  if (!text.empty()) std::memcpy(data + pos, text.data(), text.size() * unit);
  if (tail > 0) std::memcpy(data + pos + text.size(), FData + pos + count, tail * unit);
  Release();
  FData = data;
  FSize = size;
  FCapacity = capacity;
}

void ItemText::Reserve(size_t capacity) {
  capacity = std::max(capacity, FSize);
  if (capacity == 0 || capacity <= FCapacity) return;
  auto* data = static_cast<char16_t*>(::operator new(capacity * sizeof(char16_t)));
  const size_t size = FSize;
  if (size > 0) std::memcpy(data, FData, size * sizeof(char16_t));
  Release();
  FData = data;
  FSize = size;
  FCapacity = capacity;
}

void ItemText::Overwrite(size_t pos, std::u16string_view text) {
  if (!text.empty()) std::memcpy(FData + pos, text.data(), text.size() * sizeof(char16_t));
}

void ItemText::Adopt(char16_t* data, std::u16string_view text) {
  Release();
  if (text.empty()) return;
  std::memcpy(data, text.data(), text.size() * sizeof(char16_t));
  FData = data;
  FSize = text.size();
}

void ItemText::Adopt(char16_t* data, size_t size) {
  Release();
  if (size == 0) return;
  FData = data;
  FSize = size;
}

void ItemText::Clear() {
  if (FCapacity > 0) {
    FSize = 0;
  } else {
    Release();
  }
}

void ItemList::Release() noexcept {
  if (FBlock != nullptr) {
    ItemSlab::Drop(FBlock, FData, FCapacity * sizeof(TktXMLItem*));
  } else {
    ::operator delete(FData);
  }
  FData = nullptr;
  FSize = 0;
  FCapacity = 0;
  FBlock = nullptr;
}

void ItemList::Grow() {
  const size_t capacity = FCapacity < 4 ? 4 : FCapacity * 2;
  auto** data = static_cast<TktXMLItem**>(::operator new(capacity * sizeof(TktXMLItem*)));
  const size_t size = FSize;
  if (size > 0) std::memcpy(data, FData, size * sizeof(TktXMLItem*));
  if (FData != nullptr) Release();
  FData = data;
  FSize = size;
  FCapacity = capacity;
}

void ItemList::push_back(TktXMLItem* item) {
  if (FSize == FCapacity || FBlock != nullptr) Grow();
  FData[FSize++] = item;
}

void ItemList::insert(size_t index, TktXMLItem* item) {
  push_back(item);
  std::memmove(FData + index + 1, FData + index, (FSize - 1 - index) * sizeof(TktXMLItem*));
  FData[index] = item;
}

void ItemList::erase(size_t index) {
  std::memmove(FData + index, FData + index + 1, (FSize - 1 - index) * sizeof(TktXMLItem*));
  --FSize;
}

void ItemList::Assign(TktXMLItem* const* items, size_t count, ItemSlab& slab) {
  if (FData != nullptr) Release();
  if (count == 0) return;
  ItemBlock* block = nullptr;
  auto** data = static_cast<TktXMLItem**>(slab.Allocate(count * sizeof(TktXMLItem*), block));
  if (data == nullptr) {
    data = static_cast<TktXMLItem**>(::operator new(count * sizeof(TktXMLItem*)));
    block = nullptr;
  }
  std::memcpy(data, items, count * sizeof(TktXMLItem*));
  FData = data;
  FSize = count;
  FCapacity = count;
  FBlock = block;
}

void ItemList::Swap(ItemList& other) noexcept {
  std::swap(FData, other.FData);
  std::swap(FSize, other.FSize);
  std::swap(FCapacity, other.FCapacity);
  std::swap(FBlock, other.FBlock);
}

}  // namespace ktxml
