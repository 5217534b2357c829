// Memory of the item tree: the blocks that a reader fills with the items and texts it makes,
// and the text type of an item's name, attribute text and value. Used by the unit ktXML
// only; declared here because the item's fields are of these types.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

class TktXMLItem;

namespace ktxml {

// A block of items and texts made by one read. Live counts what in it is still alive (plus
// a large hold while a slab hands out from it); the block goes back to the heap with the last
// of them, on whichever thread frees that one. Memory of a piece freed earlier is not reused.
struct ItemBlock {
  std::atomic<int64_t> Live;
  size_t Bytes;  // the size of the block, header included
};

// Hands out memory for the items and texts of one read, from blocks that grow from 1 KiB to
// 64 KiB; pieces above 16 KiB are left to the heap.
class ItemSlab {
 public:
  ItemSlab() = default;
  ItemSlab(const ItemSlab&) = delete;
  ItemSlab& operator=(const ItemSlab&) = delete;
  // Gives up the hold on the current block; its items and texts keep it alive.
  ~ItemSlab();

  static constexpr size_t kMaxPieceBytes = 16 * 1024;

  // bytes of 8-byte aligned memory, counted on the block it lies in (stored in block); null
  // when the piece is too large for a block.
  void* Allocate(size_t bytes, ItemBlock*& block);

  // The block the last piece was handed out from; null before the first.
  ItemBlock* CurrentBlock() const { return FBlock; }
  // bytes of 8-byte aligned memory in block, not counted on it: memory that lives as long as
  // a piece of the block that is counted (an item's texts beside its cell). Null unless block
  // is the current one and has the room.
  void* AllocateUncounted(const ItemBlock* block, size_t bytes);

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
    void Drop(ItemBlock* block, const void* piece, size_t bytes) noexcept;
    void Add(ItemBlock* block) noexcept;

   private:
    void Flush() noexcept;
    DropBatch* FOuter;
    ItemBlock* FBlock = nullptr;
    int64_t FCount = 0;
  };

 private:
  static void Free(ItemBlock* block, int64_t count) noexcept;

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
  void Overwrite(size_t pos, std::u16string_view text);
  // A copy of text at data, memory that lives as long as the item holding this text (its
  // own cell in a block) and is not counted of its own.
  void Adopt(char16_t* data, std::u16string_view text);
  // The same for size units already written at data.
  void Adopt(char16_t* data, size_t size);
  // Empties the text; a heap buffer is kept for the next Assign.
  void Clear();

 private:
  static constexpr uint32_t kCounted = 0xFFFFFFFF;  // FCapacity of a counted piece
  bool OnHeap() const { return FCapacity != 0 && FCapacity != kCounted; }
  void Release() noexcept;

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
  void pop_back() { --FSize; }
  // Inserts item before index (0..size()).
  void insert(size_t index, TktXMLItem* item);
  void erase(size_t index);
  // Replaces the list with a copy of count items in the slab's current block.
  void Assign(TktXMLItem* const* items, size_t count, ItemSlab& slab);
  // Frees the memory; the list becomes empty.
  void Release() noexcept;
  void Swap(ItemList& other) noexcept;

 private:
  static constexpr uint32_t kCountedBit = 0x80000000;  // in FCapacity: a counted piece
  void Grow();

  TktXMLItem** FData = nullptr;
  uint32_t FSize = 0;
  uint32_t FCapacity = 0;  // the count of items there is room for, with kCountedBit
};

}  // namespace ktxml
