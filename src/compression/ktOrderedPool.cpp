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

OrderedPool::OrderedPool(int threads, size_t count, size_t window, Work work)
    : FThreads(std::max(1, threads)),
      FCount(count),
      FWindow(std::max<size_t>(1, window)),
      FWork(std::move(work)) {
  if (FThreads == 1) return;
  FFinished.assign(count, 0);
  FErrors.resize(FWindow);
  FLimit = std::min(FCount, FWindow);
  try {
    for (int i = 0; i < FThreads; ++i) FWorkers.emplace_back([this, i] { Worker(i); });
  } catch (...) {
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

bool OrderedPool::Stopping() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FStop;
}

void OrderedPool::Worker(int worker) {
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    FWake.wait(lock, [this] { return FStop || FNext < FLimit; });
    if (FStop) return;
    const size_t index = FNext++;
    lock.unlock();
    std::exception_ptr error;
    try {
      FWork(index, worker);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    FErrors[index % FWindow] = std::move(error);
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
    // Task index - 1 is collected: its slot may be taken by the task `window` further on.
    const size_t limit = std::min(FCount, index + FWindow);
    if (limit > FLimit) {
      FLimit = limit;
      FWake.notify_all();
    }
    FDone.wait(lock, [this, index] { return FFinished[index] != 0; });
    error = std::move(FErrors[index % FWindow]);
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace ktzip_internal
