#include <doZeraDazivod23/threading/ktOrderedPool.h>

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

int ktProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

struct TktOrderedPool::TState {
  TState(size_t count, size_t window, size_t budget)
      : Count(count), Window(std::max<size_t>(1, window)), Budget(budget) {}
  void Worker(const TWork& work, int worker);
  void Stop();

  const size_t Count, Window, Budget;
  std::mutex Mutex;
  std::condition_variable Wake;  // workers: a task may start, or stop
  std::condition_variable Done;  // the collector: a task has run
  size_t Next = 0;               // the next task to start
  size_t Limit = 0;              // tasks below it may start
  size_t Collecting = 0;         // the task that Collect waits for or last returned
  size_t Held = 0;               // bytes of the finished results not yet released
  bool Stopping = false;
  std::vector<char> Finished;              // per task
  std::vector<std::exception_ptr> Errors;  // per slot
  std::vector<size_t> Bytes;               // per slot: what its result holds
  std::vector<std::thread> Workers;
};

TktOrderedPool::TktOrderedPool(int threads, size_t count, size_t window, size_t budget, TWork work)
    : FThreads(std::max(1, threads)), FWork(std::move(work)) {
  if (FThreads == 1) return;
  FState = std::make_unique<TState>(count, window, budget);
  TState& s = *FState;
  s.Finished.assign(count, 0);
  s.Errors.resize(s.Window);
  s.Bytes.assign(s.Window, 0);
  s.Limit = std::min(s.Count, s.Window);
  try {
    for (int i = 0; i < FThreads; ++i)
      s.Workers.emplace_back([this, i] { FState->Worker(FWork, i); });
  } catch (...) {
    s.Stop();  // joins the threads that did start
    throw;
  }
}

TktOrderedPool::~TktOrderedPool() {
  if (FState) FState->Stop();
}

void TktOrderedPool::TState::Stop() {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Stopping = true;
  }
  Wake.notify_all();
  for (auto& worker : Workers) {
    if (worker.joinable()) worker.join();
  }
  Workers.clear();
}

void TktOrderedPool::TState::Worker(const TWork& work, int worker) {
  std::unique_lock<std::mutex> lock(Mutex);
  for (;;) {
    // The task being collected always may start: it is what frees the others.
    Wake.wait(lock, [this] {
      return Stopping || (Next < Limit && (Held < Budget || Next <= Collecting));
    });
    if (Stopping) return;
    const size_t index = Next++;
    lock.unlock();
    std::exception_ptr error;
    size_t bytes = 0;
    try {
      bytes = work(index, worker);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    Errors[index % Window] = std::move(error);
    Bytes[index % Window] = bytes;
    Held += bytes;
    Finished[index] = 1;
    // Only the task being collected is waited for.
    if (index == Collecting) Done.notify_all();
  }
}

void TktOrderedPool::Collect(size_t index) {
  if (!FState) {
    FWork(index, 0);
    return;
  }
  TState& s = *FState;
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(s.Mutex);
    // Task index - 1 is done with: its bytes are released and its slot may be taken by the
    // task `window` further on.
    size_t released = 0;
    if (index > 0) {
      released = std::exchange(s.Bytes[(index - 1) % s.Window], 0);
      s.Held -= released;
    }
    s.Collecting = index;
    const size_t limit = std::max(s.Limit, std::min(s.Count, index + s.Window));
    // Workers wait only for room: fewer bytes held, a higher limit, or the task now being
    // collected not yet started.
    const bool room = released > 0 || limit > s.Limit || s.Next <= index;
    s.Limit = limit;
    if (room) s.Wake.notify_all();
    s.Done.wait(lock, [&s, index] { return s.Finished[index] != 0; });
    error = std::move(s.Errors[index % s.Window]);
  }
  if (error) std::rethrow_exception(error);
}
