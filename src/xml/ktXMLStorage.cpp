#include "xml/ktXMLSlab.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "xml/ktXMLText.h"

#ifdef KT_XML_STORAGE_ASAN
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

// Freed blocks of the largest size, kept for the next reads up to kCachedBlocks of them
// (16 MiB): a tree that is read and freed again and again then lives in memory that is
// already the process's, where the heap would give those pages back to the system at the
// top and fault them in anew. The blocks kept are those at the lowest addresses (a max-heap
// of them), so that they never pin the top of the heap: freeing a large tree still gives
// all but these back. Poisoned while kept. Never destroyed (std::mutex is trivially
// destructible here), so blocks may come back during exit.
constexpr size_t kCachedBlocks = 256;
struct BlockCache {
  std::mutex Lock;
  void* Blocks[kCachedBlocks] = {};
  size_t Count = 0;
};
static_assert(std::is_trivially_destructible_v<BlockCache>);
constinit BlockCache gCache;

void* NewBlock(size_t bytes) {
  if (bytes == kMaxBlockBytes) {
    void* memory = nullptr;
    {
      std::lock_guard<std::mutex> hold(gCache.Lock);
      if (gCache.Count > 0) {
        std::pop_heap(gCache.Blocks, gCache.Blocks + gCache.Count, std::less<void*>());
        memory = gCache.Blocks[--gCache.Count];
      }
    }
    if (memory != nullptr) {
      KT_UNPOISON(memory, bytes);
      return memory;
    }
  }
  return ::operator new(bytes);
}

// Gives a block (its header already destroyed) to the cache or the heap.
void DeleteBlock(void* memory, size_t bytes) noexcept {
  if (bytes == kMaxBlockBytes) {
    KT_POISON(memory, bytes);
    std::lock_guard<std::mutex> hold(gCache.Lock);
    void** blocks = gCache.Blocks;
    if (gCache.Count < kCachedBlocks) {
      blocks[gCache.Count++] = memory;
      std::push_heap(blocks, blocks + gCache.Count, std::less<void*>());
      return;
    }
    // Full: it takes the place of the highest one kept when it lies below.
    if (std::less<void*>()(memory, blocks[0])) {
      std::pop_heap(blocks, blocks + kCachedBlocks, std::less<void*>());
      std::swap(memory, blocks[kCachedBlocks - 1]);
      std::push_heap(blocks, blocks + kCachedBlocks, std::less<void*>());
    }
    KT_UNPOISON(memory, bytes);
  }
  ::operator delete(memory);
}

// Ends a block whose pieces are all gone.
void DestroyBlock(ItemBlock* block) noexcept {
  const size_t bytes = block->Bytes;
  KT_UNPOISON(block, bytes);
  block->~ItemBlock();
  DeleteBlock(block, bytes);
}

}  // namespace

size_t ItemSlab::CachedBlocks() noexcept {
  std::lock_guard<std::mutex> hold(gCache.Lock);
  return gCache.Count;
}

// What a read's blocks hold, for ItemSlab::ReleaseSubtree. References: the live blocks, and
// the slab while it hands out; the record goes with the last.
struct ReadRecord {
  std::mutex Lock;
  ItemBlock* Blocks = nullptr;  // the live blocks, linked through Prev and Next
  int64_t References = 1;
  bool Open = true;  // the slab still hands out
  std::atomic<bool> Spoilt{false};
  const TktXMLItem* Filled = nullptr;
  size_t FilledCount = 0;
};

namespace {

// Unlinks a block whose last piece went; frees the record when nothing else holds it.
void Unlink(ItemBlock* block) noexcept {
  ReadRecord* record = block->Owner;
  bool last;
  {
    std::lock_guard<std::mutex> hold(record->Lock);
    if (block->Prev != nullptr) block->Prev->Next = block->Next;
    if (block->Next != nullptr) block->Next->Prev = block->Prev;
    if (record->Blocks == block) record->Blocks = block->Next;
    last = --record->References == 0;
  }
  if (last) delete record;
}

}  // namespace

ItemSlab::~ItemSlab() {
  if (FBlock != nullptr) Free(FBlock, kHeld - FHanded);
  if (FRecord == nullptr) return;
  bool last;
  {
    std::lock_guard<std::mutex> hold(FRecord->Lock);
    FRecord->Open = false;
    last = --FRecord->References == 0;
  }
  if (last) delete FRecord;
}

void* ItemSlab::AllocateInNewBlock(size_t bytes, ItemBlock*& block) {
  if (FRecord == nullptr) FRecord = new ReadRecord;
  if (bytes > kMaxPieceBytes) {
    // Left to the heap, it lies outside the blocks.
    FRecord->Spoilt.store(true, std::memory_order_relaxed);
    return nullptr;
  }
  bytes = RoundUp8(bytes);
  if (static_cast<size_t>(FEnd - FNext) < bytes) {
    const size_t header = RoundUp8(sizeof(ItemBlock));
    size_t size = std::max(FNextBytes, header + bytes);
    char* memory = static_cast<char*>(NewBlock(size));
    if (FBlock != nullptr) Free(FBlock, kHeld - FHanded);
    FBlock = new (memory) ItemBlock{{kHeld}, size, FRecord, nullptr, nullptr};
    {
      std::lock_guard<std::mutex> hold(FRecord->Lock);
      FBlock->Next = FRecord->Blocks;
      if (FRecord->Blocks != nullptr) FRecord->Blocks->Prev = FBlock;
      FRecord->Blocks = FBlock;
      ++FRecord->References;
    }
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

namespace {
// One word of static TLS: read on every drop, so not looked up through the TLS resolver.
#if defined(__GNUC__)
__attribute__((tls_model("initial-exec")))
#endif
thread_local ItemSlab::DropBatch* tDropBatch = nullptr;
}  // namespace

void ItemSlab::Drop(ItemBlock* block, const void* piece, size_t bytes) noexcept {
  KT_POISON(piece, bytes);
  (void)piece;
  (void)bytes;
  if (tDropBatch != nullptr) {
    tDropBatch->Add(block);
  } else {
    Free(block, 1);
  }
}

DropBatch::DropBatch() noexcept : FOuter(tDropBatch) {
  tDropBatch = this;
}

DropBatch::~DropBatch() {
  Flush();
  tDropBatch = FOuter;
}

void DropBatch::Poison(const void* piece, size_t bytes) noexcept {
  KT_POISON(piece, bytes);
  (void)piece;
  (void)bytes;
}

void DropBatch::Switch(ItemBlock* block) noexcept {
  Flush();
  FBlock = block;
}

void DropBatch::Flush() noexcept {
  if (FCount > 0) ItemSlab::Free(FBlock, FCount);
  FBlock = nullptr;
  FCount = 0;
}

void ItemSlab::Free(ItemBlock* block, int64_t count) noexcept {
  if (block->Live.fetch_sub(count, std::memory_order_acq_rel) != count) return;
  Unlink(block);
  DestroyBlock(block);
}

void ItemSlab::SetFilled(const TktXMLItem* item, size_t count) noexcept {
  if (FRecord == nullptr) return;
  std::lock_guard<std::mutex> hold(FRecord->Lock);
  FRecord->Filled = item;
  FRecord->FilledCount = count;
}

void ItemSlab::Spoil(ItemBlock* block) noexcept {
  if (block != nullptr) block->Owner->Spoilt.store(true, std::memory_order_relaxed);
}

bool ItemSlab::ReleaseSubtree(const TktXMLItem* item, size_t count, ItemBlock* first) noexcept {
  if (first == nullptr) return false;
  ReadRecord* record = first->Owner;
  ItemBlock* blocks;
  {
    std::lock_guard<std::mutex> hold(record->Lock);
    if (record->Spoilt.load(std::memory_order_relaxed) || record->Open || record->Filled != item ||
        record->FilledCount != count)
      return false;
    blocks = record->Blocks;
    record->Blocks = nullptr;
  }
  // Every live piece of the read is in the subtree, which goes now: the blocks and the
  // record are this thread's alone.
  while (blocks != nullptr) {
    ItemBlock* next = blocks->Next;
    DestroyBlock(blocks);
    blocks = next;
  }
  delete record;
  return true;
}

namespace {

constexpr size_t kUnit = sizeof(char16_t);
constexpr size_t kWordBytes = sizeof(ItemBlock*);

void CheckUnits(size_t n) {
  if (n > ItemText::kMaxUnits) throw std::length_error("XML item text too long");
}

// A counted piece of bytes after one word that holds its block; returns the bytes, or null
// when the piece does not fit a block.
void* AllocateCounted(ItemSlab& slab, size_t bytes) {
  ItemBlock* block = nullptr;
  auto* word = static_cast<ItemBlock**>(slab.Allocate(kWordBytes + bytes, block));
  if (word == nullptr) return nullptr;
  *word = block;
  return word + 1;
}

// Drops the counted piece of bytes at data (after its word), through batch when there is one.
void DropCounted(const void* data, size_t bytes, ItemSlab::DropBatch* batch = nullptr) noexcept {
  auto* word = static_cast<ItemBlock* const*>(data) - 1;
  if (batch != nullptr) {
    batch->Drop(*word, word, kWordBytes + bytes);
  } else {
    ItemSlab::Drop(*word, word, kWordBytes + bytes);
  }
}

}  // namespace

void ItemText::Release() noexcept {
  if (FCapacity == kCounted) {
    DropCounted(FData, FSize * kUnit);
  } else if (FCapacity > 0) {
    ::operator delete(FData);
  }  // else the units lie in the item's cell and go with it
  FData = nullptr;
  FSize = 0;
  FCapacity = 0;
}

void ItemText::ReleaseOwned(ItemSlab::DropBatch& batch) const noexcept {
  if (FCapacity == kCounted) {
    DropCounted(FData, FSize * kUnit, &batch);
  } else {
    ::operator delete(FData);
  }
}

void ItemText::Assign(std::u16string_view text) {
  const size_t n = text.size();
  if (n == 0) {
    Clear();
    return;
  }
  CheckUnits(n);
  if (OnHeap() && FCapacity >= n) {
    std::memmove(FData, text.data(), n * kUnit);
    FSize = static_cast<uint32_t>(n);
    return;
  }
  auto* data = static_cast<char16_t*>(::operator new(n* kUnit));
  std::memcpy(data, text.data(), n * kUnit);
  Release();
  FData = data;
  FSize = static_cast<uint32_t>(n);
  FCapacity = static_cast<uint32_t>(n);
}

void ItemText::Assign(std::u16string_view text, ItemSlab& slab) {
  const size_t n = text.size();
  if (n == 0) {
    Clear();
    return;
  }
  auto* data = static_cast<char16_t*>(AllocateCounted(slab, n * kUnit));
  if (data == nullptr) {
    Assign(text);
    return;
  }
  if (n <= 32) {
    CopyUnits(data, text.data(), n);
  } else {
    std::memcpy(data, text.data(), n * kUnit);
  }
  if (FCapacity != 0) Release();
  FData = data;
  FSize = static_cast<uint32_t>(n);
  FCapacity = kCounted;
}

void ItemText::Replace(size_t pos, size_t count, std::u16string_view text) {
  const size_t tail = FSize - pos - count;
  const size_t size = FSize - count + text.size();
  if (size == 0) {
    Clear();
    return;
  }
  CheckUnits(size);
  // Units in a block may shrink where they stand; they never grow there.
  if (size <= (OnHeap() ? FCapacity : FSize)) {
    if (tail > 0) std::memmove(FData + pos + text.size(), FData + pos + count, tail * kUnit);
    if (!text.empty()) std::memcpy(FData + pos, text.data(), text.size() * kUnit);
    FSize = static_cast<uint32_t>(size);
    return;
  }
  // Room for some growth, as attributes are set one after another.
  const size_t capacity = std::min(size + size / 2, kMaxUnits);
  auto* data = static_cast<char16_t*>(::operator new(capacity* kUnit));
  if (pos > 0) std::memcpy(data, FData, pos * kUnit);
  if (!text.empty()) std::memcpy(data + pos, text.data(), text.size() * kUnit);
  if (tail > 0) std::memcpy(data + pos + text.size(), FData + pos + count, tail * kUnit);
  Release();
  FData = data;
  FSize = static_cast<uint32_t>(size);
  FCapacity = static_cast<uint32_t>(capacity);
}

void ItemText::Reserve(size_t capacity) {
  capacity = std::max<size_t>(capacity, FSize);
  if (capacity == 0 || (OnHeap() && capacity <= FCapacity)) return;
  CheckUnits(capacity);
  auto* data = static_cast<char16_t*>(::operator new(capacity* kUnit));
  const uint32_t size = FSize;
  if (size > 0) std::memcpy(data, FData, size * kUnit);
  Release();
  FData = data;
  FSize = size;
  FCapacity = static_cast<uint32_t>(capacity);
}

void ItemText::Adopt(char16_t* data, std::u16string_view text) {
  Release();
  if (text.empty()) return;
  CheckUnits(text.size());
  std::memcpy(data, text.data(), text.size() * kUnit);
  FData = data;
  FSize = static_cast<uint32_t>(text.size());
}

void ItemText::TooLong() {
  throw std::length_error("XML item text too long");
}

void ItemText::Clear() {
  if (OnHeap()) {
    FSize = 0;
  } else {
    Release();
  }
}

void ItemList::Release() noexcept {
  if (FCapacity & kCountedBit) {
    DropCounted(FData, (FCapacity & ~kCountedBit) * sizeof(TktXMLItem*));
  } else {
    ::operator delete(FData);
  }
  FData = nullptr;
  FSize = 0;
  FCapacity = 0;
}

void ItemList::Release(ItemSlab::DropBatch& batch) noexcept {
  GiveBack(batch);
  FData = nullptr;
  FSize = 0;
  FCapacity = 0;
}

void ItemList::GiveBack(ItemSlab::DropBatch& batch) const noexcept {
  if (FData == nullptr) return;
  if (FCapacity & kCountedBit) {
    DropCounted(FData, (FCapacity & ~kCountedBit) * sizeof(TktXMLItem*), &batch);
  } else {
    ::operator delete(FData);
  }
}

void ItemList::Grow() {
  const size_t room = FCapacity & ~kCountedBit;
  if (FSize >= kCountedBit - 1) throw std::length_error("too many XML items in one list");
  const size_t capacity = std::min<size_t>(room < 4 ? 4 : room * 2, kCountedBit - 1);
  auto** data = static_cast<TktXMLItem**>(::operator new(capacity * sizeof(TktXMLItem*)));
  const uint32_t size = FSize;
  if (size > 0) std::memcpy(data, FData, size * sizeof(TktXMLItem*));
  if (FData != nullptr) Release();
  FData = data;
  FSize = size;
  FCapacity = static_cast<uint32_t>(capacity);
}

void ItemList::push_back(TktXMLItem* item) {
  if (FSize == FCapacity || (FCapacity & kCountedBit)) Grow();
  FData[FSize++] = item;
}

void ItemList::Append(TktXMLItem* const* items, size_t count) {
  if (count == 0) return;
  const size_t room = FCapacity & ~kCountedBit;
  const size_t size = FSize + count;
  if (size >= kCountedBit) throw std::length_error("too many XML items in one list");
  if ((FCapacity & kCountedBit) || size > room) {
    auto** data = static_cast<TktXMLItem**>(::operator new(size * sizeof(TktXMLItem*)));
    if (FSize > 0) std::memcpy(data, FData, FSize * sizeof(TktXMLItem*));
    const uint32_t old = FSize;
    if (FData != nullptr) Release();
    FData = data;
    FSize = old;
    FCapacity = static_cast<uint32_t>(size);
  }
  std::memcpy(FData + FSize, items, count * sizeof(TktXMLItem*));
  FSize = static_cast<uint32_t>(size);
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
  if (count >= kCountedBit) throw std::length_error("too many XML items in one list");
  auto** data = static_cast<TktXMLItem**>(AllocateCounted(slab, count * sizeof(TktXMLItem*)));
  uint32_t counted = kCountedBit;
  if (data == nullptr) {
    data = static_cast<TktXMLItem**>(::operator new(count * sizeof(TktXMLItem*)));
    counted = 0;
  }
  std::memcpy(data, items, count * sizeof(TktXMLItem*));
  FData = data;
  FSize = static_cast<uint32_t>(count);
  FCapacity = static_cast<uint32_t>(count) | counted;
}

void ItemList::Swap(ItemList& other) noexcept {
  std::swap(FData, other.FData);
  std::swap(FSize, other.FSize);
  std::swap(FCapacity, other.FCapacity);
}

}  // namespace ktxml
