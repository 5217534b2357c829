// Numbered tasks run on worker threads and collected in number order (internal).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ktzip_internal {

// Processors this process may run on (its affinity mask), at least 1.
int ProcessorCount();

// Runs tasks 0 .. count-1: task i is work(i, worker), worker being the number (0 ..
// threads-1) of the thread that runs it, so that a task may use per-worker state; it returns
// the bytes its result holds. The caller collects the tasks with Collect(0), Collect(1), ...
// in that order. Results held for collection stay bounded: at most `window` tasks past the
// last collected one are started, and while the results not yet released hold `budget`
// bytes or more, only the task being collected is. With one thread no thread is made:
// Collect runs the task on the calling thread.
class OrderedPool {
 public:
  using Work = std::function<size_t(size_t index, int worker)>;
  OrderedPool(int threads, size_t count, size_t window, size_t budget, Work work);
  // Tasks not yet started are dropped; running ones are waited for.
  ~OrderedPool();
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Waits until task index has run and raises what it raised. The result of task index may
  // be used until Collect(index + 1) is called: only then can a task reuse its slot, index
  // modulo window.
  void Collect(size_t index);
  int Threads() const { return FThreads; }

 private:
  void Worker(int worker);
  void Stop();

  const int FThreads;
  const size_t FCount, FWindow, FBudget;
  const Work FWork;
  std::mutex FMutex;
  std::condition_variable FWake;  // workers: a task may start, or stop
  std::condition_variable FDone;  // the collector: a task has run
  size_t FNext = 0;               // the next task to start
  size_t FLimit = 0;              // tasks below it may start
  size_t FCollecting = 0;         // the task that Collect waits for or last returned
  size_t FHeld = 0;               // bytes of the finished results not yet released
  bool FStop = false;
  std::vector<char> FFinished;              // per task
  std::vector<std::exception_ptr> FErrors;  // per slot
  std::vector<size_t> FBytes;               // per slot: what its result holds
  std::vector<std::thread> FWorkers;
};

}  // namespace ktzip_internal
