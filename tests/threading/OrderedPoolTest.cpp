// The ordered pool and the processor count: the count follows the CPU set, tasks come back
// in order with their errors, and the window and the byte budget bound what runs ahead.
#include <doZeraDazivod23/threading/ktOrderedPool.h>

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The CPUs of the calling thread's set, in order.
std::vector<int> OwnCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

// The processor count of a thread whose set is the first n CPUs of ours; the set is put
// back before the thread ends.
int CountWithCpus(const std::vector<int>& cpus, size_t n) {
  int count = 0;
  std::thread([&] {
    cpu_set_t saved, narrowed;
    CPU_ZERO(&saved);
    CPU_ZERO(&narrowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    for (size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &narrowed);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    count = ktProcessorCount();
    EXPECT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  }).join();
  return count;
}

TEST(ProcessorCount, IsTheSizeOfTheCpuSet) {
  const std::vector<int> cpus = OwnCpus();
  ASSERT_FALSE(cpus.empty());
  EXPECT_EQ(ktProcessorCount(), static_cast<int>(cpus.size()));
  EXPECT_EQ(CountWithCpus(cpus, 1), 1);
  if (cpus.size() >= 2) {
    EXPECT_EQ(CountWithCpus(cpus, 2), 2);
  }
  // The narrowing stayed on its thread.
  EXPECT_EQ(ktProcessorCount(), static_cast<int>(cpus.size()));
}

// Every task runs once, on a worker numbered below the thread count (the calling thread's
// 0 with one thread), and is collected in order with what it raised; with a window of 1
// each collection must let the next task start.
TEST(OrderedPool, CollectsEveryTaskInOrderWithItsError) {
  for (const auto& [threads, window] : {std::pair{0, 3}, {1, 3}, {2, 3}, {4, 3}, {2, 1}}) {
    for (const size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{100}}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", window " + std::to_string(window) +
                   ", tasks " + std::to_string(count));
      std::vector<std::atomic<int>> runs(count);
      std::mutex mutex;
      std::set<int> workers;
      const std::thread::id caller = std::this_thread::get_id();
      std::vector<std::thread::id> ranOn(count);
      {
        TktOrderedPool pool(threads, count, window, SIZE_MAX, [&](size_t i, int worker) -> size_t {
          ++runs[i];
          ranOn[i] = std::this_thread::get_id();
          {
            std::lock_guard<std::mutex> lock(mutex);
            workers.insert(worker);
          }
          if (i % 5 == 3) throw std::runtime_error("task " + std::to_string(i));
          return i;
        });
        EXPECT_EQ(pool.Threads(), threads < 1 ? 1 : threads);
        for (size_t i = 0; i < count; ++i) {
          if (i % 5 == 3) {
            try {
              pool.Collect(i);
              ADD_FAILURE() << "task " << i << " raised nothing";
            } catch (const std::runtime_error& e) {
              EXPECT_EQ(std::string(e.what()), "task " + std::to_string(i));
            }
          } else {
            EXPECT_NO_THROW(pool.Collect(i));
          }
          EXPECT_EQ(runs[i].load(), 1) << "task " << i;
        }
      }
      for (const int worker : workers) {
        EXPECT_GE(worker, 0);
        EXPECT_LT(worker, threads < 1 ? 1 : threads);
      }
      if (threads <= 1) {
        for (const auto& id : ranOn) EXPECT_EQ(id, caller);
      }
    }
  }
}

// At most window tasks past the last collected one have started when it is collected.
TEST(OrderedPool, TheWindowBoundsTheTasksRunningAhead) {
  constexpr size_t kWindow = 4;
  constexpr size_t kCount = 64;
  std::atomic<size_t> started{0};
  std::atomic<size_t> collected{0};
  std::atomic<size_t> furthest{0};  // the furthest any task got past the collected one
  TktOrderedPool pool(8, kCount, kWindow, SIZE_MAX, [&](size_t i, int) -> size_t {
    ++started;
    const size_t ahead = i - std::min(i, collected.load());
    size_t seen = furthest.load();
    while (ahead > seen && !furthest.compare_exchange_weak(seen, ahead)) {
    }
    return 0;
  });
  for (size_t i = 0; i < kCount; ++i) {
    collected.store(i);
    pool.Collect(i);
  }
  EXPECT_EQ(started.load(), kCount);
  EXPECT_LT(furthest.load(), kWindow);
}

// Once the held results reach the budget only the task being collected may start: with
// task 0 holding the whole budget, no task starts after it finished until it is released.
TEST(OrderedPool, TheBudgetHoldsBackTasksWhileResultsAreHeld) {
  constexpr size_t kCount = 16;
  std::atomic<size_t> started{0};
  std::atomic<bool> go{false};
  TktOrderedPool pool(2, kCount, kCount, 100, [&](size_t i, int) -> size_t {
    ++started;
    if (i == 0) return 100;
    while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
  });
  pool.Collect(0);
  // The other worker may have taken task 1 beside task 0, and no more.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LE(started.load(), 2u);
  go = true;
  for (size_t i = 1; i < kCount; ++i) pool.Collect(i);
  EXPECT_EQ(started.load(), kCount);
}

// Waits until done() holds, polling; false when it still does not after 10 seconds.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Below the budget tasks start ahead: with 1-byte results and a budget of 2, the result of
// task i held leaves room for task i + 1, which must start before anything else is collected
// (released bytes wake the workers).
TEST(OrderedPool, TasksWithinTheBudgetStartBeforeTheOneBeforeIsReleased) {
  constexpr size_t kCount = 8;
  std::atomic<size_t> started{0};
  TktOrderedPool pool(2, kCount, kCount, 2, [&](size_t, int) -> size_t {
    ++started;
    return 1;
  });
  for (size_t i = 0; i + 1 < kCount; ++i) {
    pool.Collect(i);
    ASSERT_TRUE(Eventually([&] { return started.load() > i + 1; }))
        << "task " << i + 1 << " has not started with task " << i << " collected";
  }
  pool.Collect(kCount - 1);
  EXPECT_EQ(started.load(), kCount);
}

}  // namespace
