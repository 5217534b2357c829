// Numbered tasks run side by side on worker threads and collected in number order: the one
// pool of the library and its tools, and the one rule for how many threads a process uses.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include <doZeraDazivod23/core/ktExport.h>

// The processors this process may run on: the calling thread's CPU set (sched_getaffinity,
// so that taskset and container limits count), at least 1. Where the set cannot be read,
// the processors the system has.
KT_API int ktProcessorCount();

// Runs tasks 0 .. count-1, task i as work(i, worker), worker being the number (0 ..
// threads-1) of the thread that runs it, so that a task may keep per-worker state; work
// returns the bytes its result holds. The caller collects the tasks with Collect(0),
// Collect(1), ... in that order, each once.
//
// Results held for collection stay bounded: at most window tasks past the last collected one
// are started, and while the results not yet released hold budget bytes or more, only the
// task being collected is. With one thread (threads below 1 count as 1) no thread is made:
// Collect runs the task on the calling thread.
//
// The constructor raises std::system_error when the system refuses a thread (those made are
// joined first). What a task raises is held and raised by its Collect; the other tasks run
// on. Freeing the pool drops the tasks not yet started and waits for the running ones.
class KT_API TktOrderedPool {
 public:
  using TWork = std::function<size_t(size_t index, int worker)>;
  TktOrderedPool(int threads, size_t count, size_t window, size_t budget, TWork work);
  ~TktOrderedPool();
  TktOrderedPool(const TktOrderedPool&) = delete;
  TktOrderedPool& operator=(const TktOrderedPool&) = delete;

  // Waits until task index has run and raises what it raised. Its result may be used until
  // Collect(index + 1) is called: only then may a later task reuse its slot (index modulo
  // window).
  void Collect(size_t index);
  int Threads() const { return FThreads; }

 private:
  struct TState;
  const int FThreads;
  const TWork FWork;
  std::unique_ptr<TState> FState;  // null with one thread
};
