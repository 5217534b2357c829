// The memory of the item tree: the blocks that a read fills with the items and texts it makes,
// the slab that hands them out and the batches that give them back (not exported).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/xml/ktXMLStorage.h>

// Pieces of freed items are poisoned for AddressSanitizer, when the library is built with it.
#if defined(__SANITIZE_ADDRESS__)
#define KT_XML_STORAGE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KT_XML_STORAGE_ASAN 1
#endif
#endif

class TktXMLItem;

namespace ktxml {

struct ReadRecord;

// A block of items and texts made by one read. Live counts what in it is still alive (plus
// a large hold while a slab hands out from it); the block goes back with the last of them, on
// whichever thread frees that one (see CachedBlocks). Memory of a piece freed earlier in a
// live block is not reused.
// The blocks of one read are linked in its record.
struct ItemBlock {
  std::atomic<int64_t> Live;
  size_t Bytes;  // the size of the block, header included
  ReadRecord* Owner;
  ItemBlock* Prev;
  ItemBlock* Next;
};

// While one lives, the drops of pieces (ItemSlab::Drop) on this thread are counted here and taken
// off their blocks in runs (consecutive pieces mostly share a block), when the block changes and
// when it ends: freeing a tree then touches no shared count per item.
class DropBatch {
 public:
  DropBatch() noexcept;
  DropBatch(const DropBatch&) = delete;
  DropBatch& operator=(const DropBatch&) = delete;
  ~DropBatch();
  // ItemSlab::Drop, counted here.
  void Drop(ItemBlock* block, const void* piece, size_t bytes) noexcept {
#ifdef KT_XML_STORAGE_ASAN
    Poison(piece, bytes);
#else
    (void)piece;
    (void)bytes;
#endif
    Add(block);
  }
  void Add(ItemBlock* block) noexcept {
    if (block != FBlock) Switch(block);
    ++FCount;
  }

 private:
  static void Poison(const void* piece, size_t bytes) noexcept;
  void Switch(ItemBlock* block) noexcept;
  void Flush() noexcept;
  DropBatch* FOuter;
  ItemBlock* FBlock = nullptr;
  int64_t FCount = 0;
};

// Hands out memory for the items and texts of one read, from blocks that grow from 1 KiB to
// 64 KiB; pieces above 16 KiB are left to the heap.
//
// A read whose tree is left as the read made it can be freed by its blocks: the slab notes
// the item it filled and the count of children it gave that item (SetFilled), and anything
// that moves an item of the read, adds to or takes from its child lists, or gives one of its
// texts heap memory spoils that (Spoil), as does a piece left to the heap. While the read is
// unspoilt, all its live pieces are the filled item's subtree and the subtree lies wholly in
// its blocks, so ReleaseSubtree can free the subtree by giving the blocks back.
class ItemSlab {
 public:
  ItemSlab() = default;
  ItemSlab(const ItemSlab&) = delete;
  ItemSlab& operator=(const ItemSlab&) = delete;
  // Gives up the hold on the current block; its items and texts keep it alive.
  ~ItemSlab();

  static constexpr size_t kMaxPieceBytes = 16 * 1024;
  // Blocks of 64 KiB that were freed are kept, up to 16 MiB of them, for the blocks of later
  // reads on any thread; this counts them.
  KT_API static size_t CachedBlocks() noexcept;

  // bytes of 8-byte aligned memory, counted on the block it lies in (stored in block); null
  // when the piece is too large for a block, which spoils the read.
  void* Allocate(size_t bytes, ItemBlock*& block) {
    const size_t rounded = RoundUp8(bytes);
    if (bytes > kMaxPieceBytes || static_cast<size_t>(FEnd - FNext) < rounded)
      return AllocateInNewBlock(bytes, block);
    void* piece = FNext;
    FNext += rounded;
    ++FHanded;
    block = FBlock;
    return piece;
  }

  // The read filled item with count children of its own (appended to a list that had none).
  void SetFilled(const TktXMLItem* item, size_t count) noexcept;
  // The read of the block (null: an item in a heap block of its own) is no longer as made.
  static void Spoil(ItemBlock* block) noexcept;
  // When count children of item are all its list holds and the read of first (one of them)
  // is unspoilt, finished and filled item with that count, frees the read's blocks and with
  // them the subtree, and returns true; the list is left to the caller. False otherwise.
  static bool ReleaseSubtree(const TktXMLItem* item, size_t count, ItemBlock* first) noexcept;

  // The block the last piece was handed out from; null before the first.
  ItemBlock* CurrentBlock() const { return FBlock; }
  // bytes of 8-byte aligned memory in block, not counted on it: memory that lives as long as
  // a piece of the block that is counted (an item's texts beside its cell). Null unless block
  // is the current one and has the room.
  void* AllocateUncounted(const ItemBlock* block, size_t bytes) {
    const size_t rounded = RoundUp8(bytes);
    if (block == nullptr || block != FBlock || static_cast<size_t>(FEnd - FNext) < rounded)
      return nullptr;
    void* piece = FNext;
    FNext += rounded;
    return piece;
  }

  // A piece of the block is freed: its bytes become unusable (under AddressSanitizer) and the
  // block goes when nothing in it is alive any more.
  static void Drop(ItemBlock* block, const void* piece, size_t bytes) noexcept;

  // See ktxml::DropBatch.
  using DropBatch = ktxml::DropBatch;

 private:
  friend class ktxml::DropBatch;
  static constexpr size_t RoundUp8(size_t n) { return (n + 7) & ~size_t{7}; }
  static void Free(ItemBlock* block, int64_t count) noexcept;
  // Allocate when the piece does not fit the current block (or no block at all).
  void* AllocateInNewBlock(size_t bytes, ItemBlock*& block);

  ReadRecord* FRecord = nullptr;  // made with the first block
  ItemBlock* FBlock = nullptr;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  int64_t FHanded = 0;  // pieces handed out from FBlock
  size_t FNextBytes = 1024;
};

}  // namespace ktxml
