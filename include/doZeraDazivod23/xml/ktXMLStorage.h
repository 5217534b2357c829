// Memory of the item tree: the blocks that a reader fills with the items and texts it makes,
// and the text type of an item's name, attribute text and value. Used by the unit ktXML
// only; declared here because the item's fields are of these types.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <doZeraDazivod23/core/ktExport.h>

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

  // While one lives, the drops of pieces on this thread are counted here and taken off
  // their blocks in runs (consecutive pieces mostly share a block), when the block changes
  // and when it ends: freeing a tree then touches no shared count per item.
  class DropBatch {
   public:
    DropBatch() noexcept;
    DropBatch(const DropBatch&) = delete;
    DropBatch& operator=(const DropBatch&) = delete;
    ~DropBatch();
    // Drop, counted here.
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

 private:
  static constexpr size_t RoundUp8(size_t n) {
    return (n + 7) & ~size_t{7};
  }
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

// The characters of one of an item's texts: in a heap buffer of its own, in a counted piece
// of a block of the read that made the item (the block's address in the word before the
// units), or in the item's own cell. 16 bytes; at most kMaxUnits units (more raise
// std::length_error). Not copyable; texts passed in must not lie inside this one.
class ItemText {
 public:
  static constexpr size_t kMaxUnits = 0x7FFFFFFF;

  ItemText() = default;
  ItemText(const ItemText&) = delete;
  ItemText& operator=(const ItemText&) = delete;
  ~ItemText() {
    // Units in the item's own cell go with it: nothing to give back.
    if (FCapacity != 0) Release();
  }

  std::u16string_view View() const { return {FData, FSize}; }
  size_t Size() const { return FSize; }
  bool Empty() const { return FSize == 0; }
  char16_t Back() const { return FData[FSize - 1]; }
  void PopBack() { --FSize; }

  // A copy of text on the heap (in the buffer held, when it is large enough).
  void Assign(std::u16string_view text);
  // A copy of text in the slab's current block, or on the heap when it does not fit one.
  void Assign(std::u16string_view text, ItemSlab& slab);
  // Replaces count units at pos (both within the text) with text.
  void Replace(size_t pos, size_t count, std::u16string_view text);
  void Erase(size_t pos, size_t count) { Replace(pos, count, {}); }
  void Append(std::u16string_view text) { Replace(FSize, 0, text); }
  // Makes room on the heap for capacity units, so that appending up to it stays in place.
  void Reserve(size_t capacity);
  // Writes text over the units from pos on (which must exist).
  void Overwrite(size_t pos, std::u16string_view text) {
    if (!text.empty()) std::memcpy(FData + pos, text.data(), text.size() * sizeof(char16_t));
  }
  // A copy of text at data, memory that lives as long as the item holding this text (its
  // own cell in a block) and is not counted of its own.
  void Adopt(char16_t* data, std::u16string_view text);
  // The same for size units already written at data (inlined: the readers call it for every
  // text they make).
  [[gnu::always_inline]] void Adopt(char16_t* data, size_t size) {
    if (FCapacity != 0) Release();
    if (size > kMaxUnits) TooLong();
    FData = size == 0 ? nullptr : data;
    FSize = static_cast<uint32_t>(size);
  }
  // Empties the text; a heap buffer is kept for the next Assign.
  void Clear();
  // Gives the memory back (a counted piece through the batch); the text becomes empty.
  void Release(ItemSlab::DropBatch& batch) noexcept {
    GiveBack(batch);
    FData = nullptr;
    FSize = 0;
    FCapacity = 0;
  }
  // The same for a text that goes with its item now: the text itself is left as it is.
  void GiveBack(ItemSlab::DropBatch& batch) const noexcept {
    if (FCapacity != 0) ReleaseOwned(batch);
  }
  // Asks for the memory that giving the text back reads: the word of a counted piece.
  void Prefetch() const noexcept {
    if (FCapacity == kCounted)
      __builtin_prefetch(reinterpret_cast<const char*>(FData) - sizeof(ItemBlock*));
  }

 private:
  static constexpr uint32_t kCounted = 0xFFFFFFFF;  // FCapacity of a counted piece
  bool OnHeap() const { return FCapacity != 0 && FCapacity != kCounted; }
  void Release() noexcept;
  // Raises std::length_error for a text of more than kMaxUnits units.
  [[noreturn]] static void TooLong();
  // Release with a batch of memory it owns: a heap buffer or a counted piece.
  void ReleaseOwned(ItemSlab::DropBatch& batch) const noexcept;

  // Heap buffer: FCapacity is its size in units. Counted piece: FCapacity == kCounted. In
  // the item's cell: FCapacity == 0, with FData set.
  char16_t* FData = nullptr;
  uint32_t FSize = 0;
  uint32_t FCapacity = 0;
};

// The children of an item, in a heap buffer or in a counted piece of a block (from a read,
// which gives each element its list whole; the block's address in the word before the
// list). Growing moves the list to the heap. 16 bytes; at most 2^31 - 1 children.
class ItemList {
 public:
  ItemList() = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() {
    if (FData != nullptr) Release();
  }

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  // Whether the list holds memory (possibly with no items left).
  bool HasStorage() const { return FData != nullptr; }
  TktXMLItem* operator[](size_t index) const { return FData[index]; }
  TktXMLItem* const* begin() const { return FData; }
  TktXMLItem* const* end() const { return FData + FSize; }

  void push_back(TktXMLItem* item);
  // Appends count items, growing the list once.
  void Append(TktXMLItem* const* items, size_t count);
  void pop_back() { --FSize; }
  // Inserts item before index (0..size()).
  void insert(size_t index, TktXMLItem* item);
  void erase(size_t index);
  // Replaces the list with a copy of count items in the slab's current block.
  void Assign(TktXMLItem* const* items, size_t count, ItemSlab& slab);
  // Frees the memory; the list becomes empty.
  void Release() noexcept;
  // The same, a counted piece through the batch.
  void Release(ItemSlab::DropBatch& batch) noexcept;
  // The same for a list that goes with its item now: the list itself is left as it is.
  void GiveBack(ItemSlab::DropBatch& batch) const noexcept;
  void Swap(ItemList& other) noexcept;
  // Asks for the memory that reading and giving back the list reads.
  void Prefetch() const noexcept {
    if (FData == nullptr) return;
    __builtin_prefetch(FData);
    if ((FCapacity & kCountedBit) != 0)
      __builtin_prefetch(reinterpret_cast<const char*>(FData) - sizeof(ItemBlock*));
  }

 private:
  static constexpr uint32_t kCountedBit = 0x80000000;  // in FCapacity: a counted piece
  void Grow();

  TktXMLItem** FData = nullptr;
  uint32_t FSize = 0;
  uint32_t FCapacity = 0;  // the count of items there is room for, with kCountedBit
};

}  // namespace ktxml
