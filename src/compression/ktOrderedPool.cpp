/*
 * Worker threads claim task numbers in rising order under one mutex, run them unlocked, and leave
 * each task's error and byte count in a slot. The collecting thread walks the same numbers, and
 * each step releases the previous result, which lets later tasks start. Collecting must therefore
 * go 0, 1, 2 and so on without gaps.
 */
#include "compression/ktOrderedPool.h"

#include <sched.h>

#include <algorithm>

namespace ktzip_internal {

int ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

OrderedPool::OrderedPool(int threads, size_t count, size_t window, size_t budget, Work work)
    : FThreads(std::max(1, threads)),
      FCount(count),
      FWindow(std::max<size_t>(1, window)),
      FBudget(budget),
      FWork(std::move(work)) {
  if (FThreads == 1) return;
  FFinished.assign(count, 0);
  FErrors.resize(FWindow);
  FBytes.assign(FWindow, 0);
  FLimit = std::min(FCount, FWindow);
  try {
    for (int i = 0; i < FThreads; ++i) FWorkers.emplace_back([this, i] { Worker(i); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a thread that is still
    // joinable would terminate the process.
    Stop();  // joins the threads that did start
    throw;
  }
}

OrderedPool::~OrderedPool() {
  Stop();
}

void OrderedPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
  }
  FWake.notify_all();
  for (auto& worker : FWorkers) {
    if (worker.joinable()) worker.join();
  }
  FWorkers.clear();
}

void OrderedPool::Worker(int worker) {
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    // The task being collected always may start: it is what frees the others.
    FWake.wait(lock, [this] {
      return FStop || (FNext < FLimit && (FHeld < FBudget || FNext <= FCollecting));
    });
    if (FStop) return;
    const size_t index = FNext++;
    lock.unlock();
    std::exception_ptr error;
    size_t bytes = 0;
    try {
      bytes = FWork(index, worker);
    } catch (...) {
      // An exception leaving a thread's function would end the process, so it is kept for Collect;
      // the task still counts as finished, or the collector would wait forever.
      error = std::current_exception();
    }
    lock.lock();
    FErrors[index % FWindow] = std::move(error);
    FBytes[index % FWindow] = bytes;
    FHeld += bytes;
    FFinished[index] = 1;
    FDone.notify_all();
  }
}

void OrderedPool::Collect(size_t index) {
  if (FThreads == 1) {
    FWork(index, 0);
    return;
  }
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(FMutex);
    // Task index - 1 is done with: its bytes are released and its slot may be taken by the
    // task `window` further on.
    if (index > 0) {
      size_t& released = FBytes[(index - 1) % FWindow];
      FHeld -= released;
      released = 0;
    }
    FCollecting = index;
    // With a window of 4, Collect(3) raises the limit to 7: task 6 may now take slot 2, which task
    // 2 has just given up, while slot 3 stays untouched until Collect(4).
    FLimit = std::max(FLimit, std::min(FCount, index + FWindow));
    FWake.notify_all();
    FDone.wait(lock, [this, index] { return FFinished[index] != 0; });
    error = std::move(FErrors[index % FWindow]);
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace ktzip_internal
