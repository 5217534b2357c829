/*
 * Checks named and unnamed events, waiting on them and the atomic exchange functions. Waits with a
 * time-out of 0 serve as a way to read an event's state without blocking. Events with the same
 * name share one state through separate handles, which the tests use both within one thread and to
 * wake another.
 */
#include <doZeraDazivod23/platform/winapi/Events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <doZeraDazivod23/platform/winapi/Atomics.h>

namespace {

using namespace winapi;

TEST(Events, NamedEventIsSharedByItsHandlesUntilTheLastIsClosed) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"test.shared");
  HANDLE second = CreateEventW(nullptr, TRUE, TRUE, u"test.shared");  // opens, state kept
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, first);
  // The second call asked for a set event, yet the wait times out: for a name that exists the
  // initial state is ignored.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(first));
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);  // manual reset: stays set
  EXPECT_TRUE(ResetEvent(second));
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);

  HANDLE unnamed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetEvent(unnamed);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);  // a different event

  EXPECT_TRUE(CloseHandle(first));
  HANDLE third = CreateEventW(nullptr, TRUE, TRUE, u"test.shared");  // still open via second
  EXPECT_EQ(WaitForSingleObject(third, 0), WAIT_TIMEOUT);
  // Both remaining handles have to go before the name is released. Were one kept, the next
  // creation would open the old unset event and its wait would time out.
  CloseHandle(second);
  CloseHandle(third);
  HANDLE fresh = CreateEventW(nullptr, TRUE, TRUE, u"test.shared");  // the name is free again
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
  CloseHandle(fresh);
  CloseHandle(unnamed);
}

TEST(Events, AutomaticResetReleasesOneWait) {
  HANDLE e = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  // With automatic reset the first successful wait takes the signal away, so the second finds the
  // event unset.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(Events, BadHandles) {
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_FALSE(CloseHandle(e));
  // The wait must fail at once in spite of INFINITE, as a closed handle can never be signalled.
  EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(e));
  EXPECT_FALSE(ResetEvent(0));
}

TEST(Events, TimedWaitEndsAfterTheTimeOut) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(e, 30), WAIT_TIMEOUT);
  // Only the lower bound is checked, on a clock that never runs backwards; a busy machine may well
  // wake the thread later.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  CloseHandle(e);
}

TEST(Events, SetEventWakesAWaiterOnAnotherThread) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, u"test.wake");
  DWORD result = 0;
  std::thread waiter([&] {
    // The thread opens its own handle by name. It does not matter whether SetEvent runs before or
    // after this wait begins, since a manual-reset event stays set, and e keeps the name alive
    // until after the join.
    HANDLE mine = CreateEventW(nullptr, TRUE, FALSE, u"test.wake");
    result = WaitForSingleObject(mine, INFINITE);
    CloseHandle(mine);
  });
  SetEvent(e);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  CloseHandle(e);
}

TEST(Atomics, ExchangeHandsEveryValueOnExactlyOnce) {
  // Each thread swaps its values in; every value comes back out once, from some exchange or
  // as the final content.
  constexpr int kThreads = 4, kEach = 1000;
  // The start value -1 lies just below the values swapped in, 0 to 3999, so all of them are
  // distinct.
  std::atomic<LONG> target{-1};
  std::vector<std::vector<LONG>> out(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread appends only to its own vector, so the vectors need no lock; the exchanged
      // target is the one thing they contend for.
      for (int i = 0; i < kEach; ++i) out[t].push_back(InterlockedExchange(target, t * kEach + i));
    });
  for (auto& th : threads) th.join();
  std::vector<LONG> all{target.load()};
  for (auto& v : out) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), size_t{kThreads * kEach + 1});
  // 4000 returned values and the final content make 4001. Sorted, they must run from -1 to 3999
  // without a gap; a lost or doubled value shifts the rest.
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], static_cast<LONG>(i) - 1);

  int a = 1, b = 2;
  std::atomic<int*> p{&a};
  EXPECT_EQ(InterlockedExchangePointer(p, &b), &a);
  EXPECT_EQ(p.load(), &b);
}

}  // namespace
