// Interlocked operations. The targets are std::atomic so that other threads may read them
// with plain loads; every operation here is a full barrier.
#pragma once

#include <atomic>

#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi {

// Stores value in target and returns the value it held before.
inline LONG InterlockedExchange(std::atomic<LONG>& target, LONG value) {
  return target.exchange(value);
}
inline DWORD InterlockedExchange(std::atomic<DWORD>& target, DWORD value) {
  return target.exchange(value);
}

// Stores a pointer in target and returns the pointer it held before.
template <class T>
T* InterlockedExchangePointer(std::atomic<T*>& target, T* value) {
  return target.exchange(value);
}

}  // namespace winapi
