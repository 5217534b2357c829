// The block pool behind TktXMLItem's operator new and delete (not exported).
#pragma once

#include <cstddef>

namespace ktxml {

// A block of sizeof(TktXMLItem) bytes, aligned for any object: from the calling thread's free
// list, else a batch handed back by other threads, else a new slab. Raises std::bad_alloc.
void* AllocateItemBlock();
// Returns a block of AllocateItemBlock to the calling thread's free list; any thread may
// free any block. Beyond a few thousand free blocks a thread hands a batch to the others.
void FreeItemBlock(void* block) noexcept;

// Whether items are pooled: not under AddressSanitizer, where every item stays its own heap
// allocation so that leaks, overruns and uses after free remain visible.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kItemPoolEnabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kItemPoolEnabled = false;
#else
inline constexpr bool kItemPoolEnabled = true;
#endif
#else
inline constexpr bool kItemPoolEnabled = true;
#endif

}  // namespace ktxml
