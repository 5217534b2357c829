/*
 * Checks the life of a TThread: suspended start, termination, return value, a stored exception,
 * and calls passed to the main thread. A small subclass runs a given function as its thread body,
 * so each test can watch the thread from inside. The tests share the rule that Synchronize blocks
 * the calling thread until the main thread serves it, through CheckSynchronize or while it waits
 * in WaitFor. They therefore have to run on the main thread.
 */
#include <doZeraDazivod23/platform/rtl/Threads.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include <doZeraDazivod23/platform/winapi/Events.h>
#include <doZeraDazivod23/platform/winapi/Messages.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

namespace {

using winapi::DWORD;

// Runs a function as its Execute.
class TFuncThread : public rtl::TThread {
  RTL_CLASS(TFuncThread, rtl::TThread)
 public:
  TFuncThread(bool suspended, std::function<void(TFuncThread&)> body)
      : TThread(suspended), FBody(std::move(body)) {}
  using TThread::SetReturnValue;

 protected:
  // Passes the thread itself, so the body can poll Terminated, call Synchronize and set the return
  // value that WaitFor hands back.
  void Execute() override { FBody(*this); }

 private:
  std::function<void(TFuncThread&)> FBody;
};

TEST(TThread, SuspendedThreadRunsOnlyOnceStarted) {
  std::atomic<DWORD> ranOn{0};
  auto thread = rtl::New<TFuncThread>(true, [&](TFuncThread& self) {
    ranOn = winapi::GetCurrentThreadId();
    EXPECT_EQ(self.ThreadID(), ranOn.load());
    // A thread waiting for its own end would never finish, so this raises instead of hanging.
    EXPECT_THROW(self.WaitFor(), rtl::EThread);  // not from itself
    self.SetReturnValue(7);
  });
  EXPECT_TRUE(thread->Suspended());
  EXPECT_EQ(thread->ThreadID(), 0u);
  EXPECT_THROW(thread->WaitFor(), rtl::EThread);  // never started
  EXPECT_EQ(ranOn.load(), 0u);
  thread->Resume();
  EXPECT_EQ(thread->WaitFor(), 7);
  EXPECT_TRUE(thread->Finished());
  EXPECT_EQ(ranOn.load(), thread->ThreadID());
  EXPECT_NE(ranOn.load(), winapi::GetCurrentThreadId());
  // A second Start is an error, whereas Resume on a started thread is ignored.
  EXPECT_THROW(thread->Start(), rtl::EThread);
  thread->Resume();  // started already: nothing
  EXPECT_FALSE(thread->FatalException());
}

TEST(TThread, FreeTerminatesAndWaitsForARunningThread) {
  std::promise<void> running;
  std::atomic<bool> returned{false};
  auto thread = rtl::New<TFuncThread>(false, [&](TFuncThread& self) {
    running.set_value();
    while (!self.Terminated()) std::this_thread::yield();
    returned = true;
  });
  // Makes sure the body is running before the thread is freed; otherwise the test could pass or
  // fail by timing.
  running.get_future().wait();
  EXPECT_FALSE(thread->Terminated());
  thread.reset();  // Free: Terminate, then wait
  // The flag is set at the very end of the body, so seeing it here proves that the reset waited.
  EXPECT_TRUE(returned);
}

TEST(TThread, ExceptionInExecuteIsKeptAsFatalException) {
  auto thread =
      rtl::New<TFuncThread>(false, [](TFuncThread&) { throw rtl::EInvalidOperation(u"broken"); });
  thread->WaitFor();
  // Has to be an ASSERT: rethrowing a null exception pointer is undefined.
  ASSERT_TRUE(thread->FatalException());
  try {
    std::rethrow_exception(thread->FatalException());
  } catch (const rtl::EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"broken");
  }
}

TEST(TThread, SynchronizeRunsOnTheMainThreadInCheckSynchronize) {
  ASSERT_EQ(winapi::GetCurrentThreadId(), winapi::MainThreadId());
  EXPECT_FALSE(rtl::CheckSynchronize());
  std::atomic<DWORD> ranOn{0};
  std::atomic<bool> raised{false};
  std::thread worker([&] {
    rtl::TThread::Synchronize(nullptr, [&] { ranOn = winapi::GetCurrentThreadId(); });
    try {
      // The function raises on the main thread, but the exception arrives here in the worker that
      // asked for the call.
      rtl::TThread::Synchronize(nullptr, [] { throw rtl::EListError(u"on main"); });
    } catch (const rtl::EListError&) {
      raised = true;
    }
    rtl::TThread::Synchronize(nullptr, nullptr);  // nothing to run, nothing to wait for
    EXPECT_THROW(rtl::CheckSynchronize(), rtl::EThread);
  });
  // The worker has one call queued at a time: each call that runs something runs one.
  for (int served = 0; served < 2;)
    if (rtl::CheckSynchronize(60000)) ++served;
  // Joining before both calls were served would deadlock, as the worker would still be blocked in
  // Synchronize.
  worker.join();
  EXPECT_TRUE(raised);
  EXPECT_EQ(ranOn.load(), winapi::MainThreadId());

  bool direct = false;
  rtl::TThread::Synchronize(nullptr, [&] { direct = true; });  // on the main thread: at once
  EXPECT_TRUE(direct);
}

// The main thread waiting for a thread still runs that thread's Synchronize calls and the
// messages it sends, so neither waits for the other forever.
TEST(TThread, WaitForOnTheMainThreadServesTheThread) {
  std::atomic<DWORD> synchronizedOn{0}, sentOn{0};
  // The window belongs to the main thread that creates it, so its handler runs there even for a
  // message sent by the worker.
  winapi::HWND wnd = winapi::CreateMessageWindow(
      [&](winapi::HWND, winapi::UINT, winapi::WPARAM, winapi::LPARAM) -> winapi::LRESULT {
        sentOn = winapi::GetCurrentThreadId();
        return 3;
      });
  auto thread = rtl::New<TFuncThread>(false, [&](TFuncThread& self) {
    self.Synchronize([&] { synchronizedOn = winapi::GetCurrentThreadId(); });
    // The handler's result 3 travels back through SendMessageW and becomes the result of WaitFor.
    self.SetReturnValue(static_cast<int>(winapi::SendMessageW(wnd, winapi::WM_USER, 0, 0)));
  });
  EXPECT_EQ(thread->WaitFor(), 3);
  EXPECT_EQ(synchronizedOn.load(), winapi::GetCurrentThreadId());
  EXPECT_EQ(sentOn.load(), winapi::GetCurrentThreadId());
  winapi::DestroyWindow(wnd);
}

}  // namespace
