// Threads of the run-time library: TThread, and Synchronize, which runs a method on the
// main thread (winapi::MainThreadId) when the application's message processing calls
// CheckSynchronize.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

namespace rtl {

// A method value: a parameterless procedure bound to its object (the closure). It is set
// when it is not empty.
using TThreadMethod = std::function<void()>;

namespace detail {
struct TThreadState;
}

// A thread that runs Execute. Made with rtl::New and freed with rtl::Free (or Owned): a
// thread not created suspended starts in AfterConstruction, and BeforeDestruction
// terminates a started thread and waits for it, before any destructor runs.
class KT_PLATFORM_API TThread : public TObject {
  RTL_CLASS(TThread, TObject)
 public:
  explicit TThread(bool createSuspended);
  ~TThread() override;

  void AfterConstruction() override;
  void BeforeDestruction() override;

  // Starts a thread created suspended. EThread when it has been started already.
  void Start();
  // Starts the thread if it has not been started; otherwise nothing.
  void Resume();
  // Asks Execute to stop: sets the flag that Terminated reports.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // Waits until Execute has returned and gives ReturnValue. Runs messages sent to the
  // caller meanwhile, and on the main thread the queued Synchronize calls too. EThread
  // when the thread has not been started, or when called on the thread itself.
  int WaitFor();

  bool Suspended() const { return !FStarted; }
  bool Finished() const;
  // The thread's identifier once started; 0 before.
  winapi::DWORD ThreadID() const { return FThreadID.load(); }
  int ReturnValue() const { return FReturnValue.load(); }
  // The exception that ended Execute, or null.
  std::exception_ptr FatalException() const;

  // Runs method on the main thread and returns when it has run there; an exception it
  // raises is raised again in the caller. On the main thread it runs at once. The caller
  // blocks until the main thread calls CheckSynchronize. An empty method runs nothing.
  static void Synchronize(TThread* thread, const TThreadMethod& method);
  void Synchronize(const TThreadMethod& method) { Synchronize(this, method); }

 protected:
  virtual void Execute() = 0;
  void SetReturnValue(int value) { FReturnValue.store(value); }

 private:
  void Run();

  bool FCreateSuspended;
  bool FStarted = false;
  std::atomic<bool> FTerminated{false};
  std::atomic<winapi::DWORD> FThreadID{0};
  std::atomic<int> FReturnValue{0};
  std::unique_ptr<detail::TThreadState> FState;
  std::thread FThread;
};

// Runs the Synchronize calls queued for the main thread, first waiting up to timeoutMs for
// one to arrive. True when it ran any. EThread when called on another thread.
KT_PLATFORM_API bool CheckSynchronize(int timeoutMs = 0);

// Called (on the requesting thread) after a Synchronize call has been queued, so that the
// application can wake its message loop; none by default.
KT_PLATFORM_API void SetWakeMainThread(void (*hook)());

}  // namespace rtl
