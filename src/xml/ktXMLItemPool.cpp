// Fixed-size blocks for items. Trees of many small items are built and freed in bursts, which
// the general heap serves poorly (items are too large for its fast bins, so every free
// coalesces). Each thread keeps a free list of its own; blocks come from 1 MiB slabs that
// stay with the process and are reused by every thread. A thread that frees more than it
// allocates (a consumer of another thread's trees) hands batches of its free blocks to a
// shared stack, where allocating threads take them before they cut a new slab, so memory in
// use stays bounded by the items alive plus a few batches per thread.
#include "xml/ktXMLItemPool.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <new>

#include "xml/ktXML.h"

namespace ktxml {
namespace {

constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kBlockSize = (sizeof(TktXMLItem) + kAlign - 1) / kAlign * kAlign;
// Slabs are mapped from the system apart from the heap, so that they never sit between heap
// blocks and keep the heap from giving freed memory back or merging it.
constexpr size_t kSlabSize = 1024 * 1024;
// Free blocks a thread hands on at a time, and keeps at most twice of.
constexpr size_t kBatch = 4096;

struct FreeBlock {
  FreeBlock* Next;
  FreeBlock* NextBatch;  // in the head block of a batch on the shared stack
  size_t BatchCount;
};
static_assert(sizeof(FreeBlock) <= kBlockSize);

// Shared by all threads, under the mutex. Slabs are chained through their first block so
// that they stay reachable; they are never given back.
struct Shared {
  std::mutex Lock;
  FreeBlock* Batches = nullptr;
  void* Slabs = nullptr;
};

Shared& TheShared() {
  // Never destroyed: items may still be freed by static destructors after exit began.
  static Shared* shared = new Shared;
  return *shared;
}

// Trivially destructible, so its storage outlives every destructor that runs at the thread's
// exit; Retired is set once its blocks have been handed on, after which the thread frees to
// the shared stack directly.
struct ThreadCache {
  FreeBlock* Free = nullptr;
  size_t Count = 0;
  char* Bump = nullptr;
  char* BumpEnd = nullptr;
  bool Registered = false;
  bool Retired = false;
};
thread_local ThreadCache tCache;

void PushBatch(FreeBlock* head, size_t count) {
  if (head == nullptr) return;
  head->BatchCount = count;
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.Lock);
  head->NextBatch = shared.Batches;
  shared.Batches = head;
}

// Hands the thread's free blocks and the rest of its slab to the shared stack at its exit.
struct ThreadCacheRetirer {
  bool Armed = false;
  ~ThreadCacheRetirer() {
    ThreadCache& cache = tCache;
    for (; cache.Bump + kBlockSize <= cache.BumpEnd; cache.Bump += kBlockSize) {
      auto* block = reinterpret_cast<FreeBlock*>(cache.Bump);
      block->Next = cache.Free;
      cache.Free = block;
      ++cache.Count;
    }
    PushBatch(cache.Free, cache.Count);
    cache.Free = nullptr;
    cache.Count = 0;
    cache.Retired = true;
  }
};
thread_local ThreadCacheRetirer tRetirer;

// The first use of the pool on a thread arranges for the hand-over at its exit.
void Register(ThreadCache& cache) {
  tRetirer.Armed = true;
  cache.Registered = true;
}

// A batch from the shared stack into the cache's free list; false when there is none.
bool TakeBatch(ThreadCache& cache) {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.Lock);
  FreeBlock* batch = shared.Batches;
  if (batch == nullptr) return false;
  shared.Batches = batch->NextBatch;
  cache.Free = batch;
  cache.Count = batch->BatchCount;
  return true;
}

void NewSlab(ThreadCache& cache) {
  void* mapped = mmap(nullptr, kSlabSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* slab = static_cast<char*>(mapped);
  Shared& shared = TheShared();
  {
    std::lock_guard<std::mutex> guard(shared.Lock);
    *reinterpret_cast<void**>(slab) = shared.Slabs;
    shared.Slabs = slab;
  }
  cache.Bump = slab + kBlockSize;
  cache.BumpEnd = slab + kSlabSize;
}

}  // namespace

void* AllocateItemBlock() {
  ThreadCache& cache = tCache;
  if (FreeBlock* block = cache.Free) {
    cache.Free = block->Next;
    --cache.Count;
    return block;
  }
  if (cache.Bump + kBlockSize <= cache.BumpEnd) {
    void* block = cache.Bump;
    cache.Bump += kBlockSize;
    return block;
  }
  // A retired thread keeps nothing: a heap block, which joins the pool when it is freed.
  if (cache.Retired) return ::operator new(kBlockSize);
  if (!cache.Registered) Register(cache);
  if (!TakeBatch(cache)) NewSlab(cache);
  return AllocateItemBlock();
}

void FreeItemBlock(void* p) noexcept {
  ThreadCache& cache = tCache;
  auto* block = static_cast<FreeBlock*>(p);
  if (cache.Retired) {
    PushBatch(block, 1);
    return;
  }
  if (!cache.Registered) Register(cache);
  block->Next = cache.Free;
  cache.Free = block;
  if (++cache.Count < 2 * kBatch) return;
  // Keep the most recently freed half (warm in the cache); hand on the older half.
  FreeBlock* last = block;
  for (size_t i = 1; i < kBatch; ++i) last = last->Next;
  FreeBlock* older = last->Next;
  last->Next = nullptr;
  cache.Count = kBatch;
  PushBatch(older, kBatch);
}

}  // namespace ktxml
