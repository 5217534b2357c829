// The text and child-list types of an item's fields. Used by the unit ktXML only; declared
// here because the item holds them by value. The blocks that a read fills with the items and
// texts it makes, and the slab that hands them out, are private to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <doZeraDazivod23/core/ktExport.h>

class TktXMLItem;

namespace ktxml {

class ItemSlab;    // the blocks of one read (private to the library)
class DropBatch;   // a run of pieces given back together (private to the library)
struct ItemBlock;  // one block of a read (private to the library)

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
  void Release(DropBatch& batch) noexcept {
    GiveBack(batch);
    FData = nullptr;
    FSize = 0;
    FCapacity = 0;
  }
  // The same for a text that goes with its item now: the text itself is left as it is.
  void GiveBack(DropBatch& batch) const noexcept {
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
  void ReleaseOwned(DropBatch& batch) const noexcept;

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
  void Release(DropBatch& batch) noexcept;
  // The same for a list that goes with its item now: the list itself is left as it is.
  void GiveBack(DropBatch& batch) const noexcept;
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
