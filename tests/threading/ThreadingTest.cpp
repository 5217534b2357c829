#include <doZeraDazivod23/threading/ktThreading.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include <doZeraDazivod23/core/ktUnits.h>
#include <doZeraDazivod23/platform/winapi/Events.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

namespace {

using namespace winapi;

DWORD Me() {
  return GetCurrentThreadId();
}

// Runs body on a new thread and waits for it.
template <class F>
void OnWorker(F&& body) {
  std::thread worker(std::forward<F>(body));
  worker.join();
}

// Puts the unit into a host kind and sets it up; tears it down after the test.
class Threading : public ::testing::Test {
 protected:
  void SetUpUnit(bool library, HWND applicationWindow = 0) {
    Settings().IsLibrary = library;
    Settings().ApplicationHandle = applicationWindow;
    ktThreading::initialization();
    FSetUp = true;
  }
  void TearDownUnit() {
    if (FSetUp) ktThreading::Finalization();
    FSetUp = false;
  }
  void TearDown() override {
    TearDownUnit();
    Settings().IsLibrary = true;
    Settings().ApplicationHandle = 0;
  }
  // Starts the GUI thread with a worker's call and returns the GUI thread's identifier.
  DWORD StartGuiThread() {
    std::atomic<DWORD> ranOn{0};
    OnWorker([&] { ktThreadSynchronize([&] { ranOn = Me(); }); });
    return ranOn;
  }

 private:
  bool FSetUp = false;
};

// Lets the main thread run messages sent to it until a worker has finished.
class TPump {
 public:
  TPump() : FWake(CreateMessageWindow(&DefWindowProcW)) {}
  ~TPump() { DestroyWindow(FWake); }
  // Called by the worker when it is done.
  void Done() {
    FDone = true;
    PostMessageW(FWake, WM_NULL, 0, 0);
  }
  void Run() {
    while (!FDone) WaitMessage();
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
    }
  }

 private:
  HWND FWake;
  std::atomic<bool> FDone{false};
};

TEST_F(Threading, ExecutableHostHasNoSynchronizer) {
  SetUpUnit(false);
  EXPECT_FALSE(ktIsThreadSynchronizerActive());
  EXPECT_EQ(ktGetThreadSynchronizer(), nullptr);
  EXPECT_EQ(ktGUIThreadID.load(), MainThreadId());
  int calls = 0;
  HWND target = CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    ++calls;
    return 5;
  });
  EXPECT_EQ(ktSynchSendMessage(target, WM_USER, 1, 2), 0);
  EXPECT_EQ(calls, 0);

  DWORD ranOn = 0;
  ktThreadSynchronize([&] { ranOn = Me(); });
  EXPECT_EQ(ranOn, Me());
  // No application window: a worker's call runs on the worker, and no GUI thread starts.
  DWORD worker = 0;
  OnWorker([&] {
    worker = Me();
    ktThreadSynchronize([&] { ranOn = Me(); });
  });
  EXPECT_EQ(ranOn, worker);
  EXPECT_EQ(ktGUIThreadID.load(), MainThreadId());
  EXPECT_FALSE(ktIsThreadSynchronizerActive());
  DestroyWindow(target);
}

TEST_F(Threading, ExecutableHostWithApplicationWindowUsesSynchronize) {
  HWND application = CreateMessageWindow(&DefWindowProcW);
  SetUpUnit(false, application);
  std::atomic<DWORD> ranOn{0};
  std::atomic<bool> raised{false};
  std::thread worker([&] {
    ktThreadSynchronize([&] { ranOn = Me(); });
    try {
      ktThreadSynchronize([] { throw rtl::EListError(u"from main"); });
    } catch (const rtl::EListError&) {
      raised = true;
    }
  });
  // The application's message processing: each worker call waits for one of these.
  for (int served = 0; served < 2;)
    if (rtl::CheckSynchronize(60000)) ++served;
  worker.join();
  EXPECT_EQ(ranOn.load(), MainThreadId());
  EXPECT_TRUE(raised);
  DestroyWindow(application);
}

TEST_F(Threading, LibraryHostRunsTheLoadingThreadsCallsAtOnce) {
  SetUpUnit(true);
  TktThreadSynchronizer* synchronizer = ktGetThreadSynchronizer();
  ASSERT_NE(synchronizer, nullptr);
  EXPECT_TRUE(ktIsThreadSynchronizerActive());
  EXPECT_TRUE(synchronizer->IsMain());
  EXPECT_EQ(GetWindowThreadProcessId(synchronizer->WindowHandle()), Me());

  std::vector<int> order;
  ktThreadSynchronize([&] {
    order.push_back(1);
    ktThreadSynchronize([&] { order.push_back(2); });  // nested, no thread switch
    order.push_back(3);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  ktThreadSynchronize(nullptr);  // runs nothing, starts nothing
  EXPECT_EQ(ktGetThreadSynchronizer(), synchronizer);

  HWND target = CreateMessageWindow(
      [](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT { return msg + w + l; });
  EXPECT_EQ(ktSynchSendMessage(target, WM_USER, 20, -4), static_cast<int32_t>(WM_USER + 16));
  DestroyWindow(target);
  EXPECT_EQ(ktSynchSendMessage(target, WM_USER, 20, -4), 0);  // destroyed window
}

TEST_F(Threading, FirstWorkerCallStartsTheGuiThread) {
  SetUpUnit(true);
  const HWND loadTimeWindow = ktGetThreadSynchronizer()->WindowHandle();
  DWORD worker = 0;
  std::atomic<DWORD> ranOn{0};
  OnWorker([&] {
    worker = Me();
    ktThreadSynchronize([&] { ranOn = Me(); });
  });
  const DWORD gui = ranOn;
  EXPECT_NE(gui, worker);
  EXPECT_NE(gui, MainThreadId());
  EXPECT_EQ(ktGUIThreadID.load(), gui);
  EXPECT_FALSE(IsWindow(loadTimeWindow));  // the load-time synchronizer is gone
  TktThreadSynchronizer* synchronizer = ktGetThreadSynchronizer();
  ASSERT_NE(synchronizer, nullptr);
  EXPECT_FALSE(synchronizer->IsMain());
  EXPECT_EQ(GetWindowThreadProcessId(synchronizer->WindowHandle()), gui);
  // The start event has been closed: the name opens a new, unsignalled event.
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, u"KTX_GUI_THREAD_R");
  EXPECT_EQ(WaitForSingleObject(started, 0), WAIT_TIMEOUT);
  CloseHandle(started);

  // From now on every thread's calls run there, the loading thread's included.
  ktThreadSynchronize([&] { ranOn = Me(); });
  EXPECT_EQ(ranOn.load(), gui);
  OnWorker([&] { ktThreadSynchronize([&] { ranOn = Me(); }); });
  EXPECT_EQ(ranOn.load(), gui);
  EXPECT_EQ(ktGetThreadSynchronizer(), synchronizer);
}

TEST_F(Threading, UnsetMethodFromAWorkerStillStartsTheGuiThread) {
  SetUpUnit(true);
  OnWorker([] { ktThreadSynchronize(nullptr); });
  EXPECT_NE(ktGUIThreadID.load(), MainThreadId());
  ASSERT_NE(ktGetThreadSynchronizer(), nullptr);
  EXPECT_FALSE(ktGetThreadSynchronizer()->IsMain());
}

TEST_F(Threading, DisabledSynchronizerRunsOnTheCaller) {
  SetUpUnit(true);
  ktDisableThreadSynchronizer = true;
  DWORD worker = 0, ranOn = 0;
  OnWorker([&] {
    worker = Me();
    ktThreadSynchronize([&] { ranOn = Me(); });
  });
  EXPECT_EQ(ranOn, worker);
  EXPECT_EQ(ktGUIThreadID.load(), MainThreadId());
  EXPECT_TRUE(ktGetThreadSynchronizer()->IsMain());
  // An unset method is not run directly: it takes the normal path, which starts the thread.
  OnWorker([] { ktThreadSynchronize(nullptr); });
  EXPECT_NE(ktGUIThreadID.load(), MainThreadId());
}

TEST_F(Threading, LibraryHostWithApplicationWindowServesWorkersOnTheLoadingThread) {
  HWND application = CreateMessageWindow(&DefWindowProcW);
  SetUpUnit(true, application);
  HWND target = CreateMessageWindow(
      [](HWND, UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w) * 2; });
  std::atomic<DWORD> ranOn{0};
  std::atomic<int32_t> sent{0};
  TPump pump;
  std::thread worker([&] {
    ktThreadSynchronize([&] { ranOn = Me(); });
    sent = ktSynchSendMessage(target, WM_USER, 21, 0);
    pump.Done();
  });
  pump.Run();  // the calls wait until the loading thread processes messages
  worker.join();
  EXPECT_EQ(ranOn.load(), MainThreadId());
  EXPECT_EQ(sent.load(), 42);
  EXPECT_EQ(ktGUIThreadID.load(), MainThreadId());
  EXPECT_TRUE(ktGetThreadSynchronizer()->IsMain());
  DestroyWindow(target);
  DestroyWindow(application);
}

TEST_F(Threading, CallOnTheGuiThreadRunsNestedAtOnce) {
  SetUpUnit(true);
  const DWORD gui = StartGuiThread();
  std::vector<DWORD> order;  // touched on the GUI thread only
  ktThreadSynchronize([&] {
    order.push_back(1);
    ktThreadSynchronize([&] { order.push_back(Me() == gui ? 2 : 0); });
    order.push_back(3);
  });
  EXPECT_EQ(order, (std::vector<DWORD>{1, 2, 3}));
}

// The GUI thread's loop takes posted messages, translates keys and dispatches them, to
// wide and narrow windows alike.
TEST_F(Threading, GuiThreadLoopDispatchesPostedMessages) {
  SetUpUnit(true);
  const DWORD gui = StartGuiThread();
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::pair<UINT, WPARAM>> wideSeen, narrowSeen;  // GUI thread only
  HWND wide = 0, narrow = 0;
  ktThreadSynchronize([&] {
    wide = CreateMessageWindow([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
      wideSeen.emplace_back(msg, w);
      return 0;
    });
    narrow = CreateMessageWindow(
        [&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
          narrowSeen.emplace_back(msg, w);
          if (msg == WM_USER) SetEvent(done);
          return 0;
        },
        FALSE);
  });
  EXPECT_EQ(GetWindowThreadProcessId(narrow), gui);
  PostMessageW(wide, WM_KEYDOWN, 'K', 0);
  PostMessageW(narrow, WM_KEYDOWN, VK_SPACE, 0);
  PostMessageW(narrow, WM_USER, 5, 0);
  ASSERT_EQ(WaitForSingleObject(done, 60000), WAIT_OBJECT_0);
  CloseHandle(done);
  ktThreadSynchronize([&] {
    EXPECT_EQ(wideSeen, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 'K'}, {WM_CHAR, 'k'}}));
    EXPECT_EQ(narrowSeen, (std::vector<std::pair<UINT, WPARAM>>{
                              {WM_KEYDOWN, VK_SPACE}, {WM_CHAR, VK_SPACE}, {WM_USER, 5}}));
    DestroyWindow(wide);
    DestroyWindow(narrow);
  });
}

TEST_F(Threading, SynchSendMessageReturnsTheTargetsOwnResult) {
  SetUpUnit(true);
  const DWORD gui = StartGuiThread();
  struct Seen {
    UINT Msg = 0;
    WPARAM W = 0;
    LPARAM L = 0;
    DWORD On = 0;
  };
  Seen seenMain, seenGui;
  auto handler = [](Seen& seen, LRESULT result) {
    return [&seen, result](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      seen = {msg, w, l, Me()};
      return result;
    };
  };
  // A window of the loading thread: the GUI thread's forwarding send reaches it while the
  // loading thread is blocked in its own send.
  HWND mainTarget = CreateMessageWindow(handler(seenMain, -17));
  EXPECT_EQ(ktSynchSendMessage(mainTarget, WM_USER + 7, 0xFFFFFFFFu, -3), -17);
  EXPECT_EQ(seenMain.Msg, WM_USER + 7);
  EXPECT_EQ(seenMain.W, WPARAM{0xFFFFFFFFu});
  EXPECT_EQ(seenMain.L, -3);
  EXPECT_EQ(seenMain.On, Me());

  // A window of the GUI thread, sent to from a worker.
  HWND guiTarget = 0;
  ktThreadSynchronize([&] { guiTarget = CreateMessageWindow(handler(seenGui, 99)); });
  int32_t result = 0;
  OnWorker([&] { result = ktSynchSendMessage(guiTarget, WM_USER, 1, 2); });
  EXPECT_EQ(result, 99);
  EXPECT_EQ(seenGui.On, gui);
  DestroyWindow(mainTarget);
  ktThreadSynchronize([&] { DestroyWindow(guiTarget); });
  EXPECT_EQ(ktSynchSendMessage(guiTarget, WM_USER, 1, 2), 0);
}

TEST_F(Threading, ExceptionOnTheGuiThreadIsRaisedInTheCaller) {
  SetUpUnit(true);
  const DWORD gui = StartGuiThread();
  bool raised = false;
  DWORD ranOn = 0;
  OnWorker([&] {
    try {
      ktThreadSynchronize([] { throw rtl::EConvertError(u"bad value"); });
    } catch (const rtl::EConvertError& e) {
      raised = e.Message() == u"bad value";
    }
    ktThreadSynchronize([&] { ranOn = Me(); });  // the GUI thread still serves calls
  });
  EXPECT_TRUE(raised);
  EXPECT_EQ(ranOn, gui);
  EXPECT_EQ(ktGUIThreadID.load(), gui);
}

TEST_F(Threading, WorkersMakingTheirFirstCallTogetherStartOneGuiThread) {
  constexpr int kWorkers = 8;
  for (int round = 0; round < 10; ++round) {
    SetUpUnit(true);
    const HWND loadTimeWindow = ktGetThreadSynchronizer()->WindowHandle();
    std::latch go(kWorkers);
    std::vector<std::atomic<DWORD>> ranOn(kWorkers);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
      workers.emplace_back([&, i] {
        go.arrive_and_wait();
        ktThreadSynchronize([&] { ranOn[i] = Me(); });
      });
    for (auto& w : workers) w.join();
    const DWORD gui = ktGUIThreadID.load();
    EXPECT_NE(gui, MainThreadId());
    for (auto& id : ranOn) EXPECT_EQ(id.load(), gui);
    EXPECT_FALSE(IsWindow(loadTimeWindow));
    EXPECT_EQ(GetWindowThreadProcessId(ktGetThreadSynchronizer()->WindowHandle()), gui);
    TearDownUnit();
  }
}

// Every call runs exactly once on the GUI thread, one at a time, each worker's in order.
TEST_F(Threading, StressManyWorkersManyCalls) {
  constexpr int kWorkers = 8, kCalls = 2000;
  SetUpUnit(true);
  std::vector<std::vector<int>> seen(kWorkers);  // appended to on the GUI thread only
  std::atomic<int> wrongThread{0};
  std::latch go(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      go.arrive_and_wait();
      for (int i = 0; i < kCalls; ++i)
        ktThreadSynchronize([&, w, i] {
          if (Me() != ktGUIThreadID.load()) ++wrongThread;
          seen[w].push_back(i);
        });
    });
  for (auto& t : workers) t.join();
  EXPECT_EQ(wrongThread.load(), 0);
  for (const auto& calls : seen) {
    ASSERT_EQ(calls.size(), size_t{kCalls});
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(calls[i], i);
  }
}

TEST_F(Threading, TearDownStopsTheSleepingGuiThread) {
  SetUpUnit(true);
  const DWORD gui = StartGuiThread();
  const HWND guiWindow = ktGetThreadSynchronizer()->WindowHandle();
  TearDownUnit();  // the loop sleeps in WaitMessage or is about to
  EXPECT_FALSE(ktIsThreadSynchronizerActive());
  EXPECT_FALSE(IsWindow(guiWindow));
  EXPECT_EQ(ktGUIThreadID.load(), gui);  // never set back
  // Torn down: calls run on the caller and start nothing.
  DWORD worker = 0, ranOn = 0;
  OnWorker([&] {
    worker = Me();
    ktThreadSynchronize([&] { ranOn = Me(); });
    EXPECT_EQ(ktSynchSendMessage(guiWindow, WM_USER, 0, 0), 0);
  });
  EXPECT_EQ(ranOn, worker);
  EXPECT_FALSE(ktIsThreadSynchronizerActive());
}

// Calls in flight while the unit is torn down each run once, on the GUI thread or (after
// it has stopped) on the caller; nothing hangs.
TEST_F(Threading, TearDownWithCallsInFlight) {
  constexpr int kWorkers = 4;
  SetUpUnit(true);
  const DWORD gui = StartGuiThread();
  std::atomic<bool> stop{false};
  std::latch calling(kWorkers);
  std::vector<int> made(kWorkers, 0);
  std::vector<std::atomic<int>> ran(kWorkers);
  std::atomic<int> elsewhere{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      const DWORD self = Me();
      for (;;) {
        ktThreadSynchronize([&, w] {
          ++ran[w];
          if (Me() != gui && Me() != self) ++elsewhere;
        });
        if (++made[w] == 1) calling.count_down();
        if (stop) break;
      }
    });
  calling.wait();
  TearDownUnit();
  stop = true;
  for (auto& t : workers) t.join();
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(ran[w].load(), made[w]);
  EXPECT_EQ(elsewhere.load(), 0);
  EXPECT_FALSE(ktIsThreadSynchronizerActive());
}

}  // namespace

namespace {

// Tear-down while workers are still making their first calls, so that it may meet a GUI
// thread being started: every call still runs once, nothing hangs.
TEST_F(Threading, TearDownDuringTheFirstCalls) {
  constexpr int kWorkers = 4;
  for (int round = 0; round < 20; ++round) {
    SetUpUnit(true);
    std::atomic<bool> stop{false};
    std::latch started(kWorkers);
    std::vector<int> made(kWorkers, 0);
    std::vector<std::atomic<int>> ran(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
      workers.emplace_back([&, w] {
        started.count_down();
        do {
          ktThreadSynchronize([&, w] { ++ran[w]; });
          ++made[w];
        } while (!stop);
      });
    started.wait();
    TearDownUnit();
    stop = true;
    for (auto& t : workers) t.join();
    for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(ran[w].load(), made[w]) << "round " << round;
    EXPECT_FALSE(ktIsThreadSynchronizerActive());
  }
}

}  // namespace
