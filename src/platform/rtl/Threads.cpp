/*
 * Runs a thread object's Execute on a std::thread and lets other threads hand calls to the main
 * thread. Start launches the thread and waits until its identifier is stored; Run keeps whatever
 * Execute throws and then signals Finished, which WaitFor waits on. Synchronize queues a request
 * and blocks until CheckSynchronize has run it on the main thread.
 */
#include <doZeraDazivod23/platform/rtl/Threads.h>

#include <deque>
#include <mutex>

#include <doZeraDazivod23/platform/winapi/Settings.h>
#include "platform/winapi/ThreadQueue.h"

namespace rtl {

using winapi::detail::TEventObject;

namespace detail {
struct TThreadState {
  TEventObject Running{true, false};   // the thread has its identifier
  TEventObject Finished{true, false};  // Execute has returned
  std::mutex Lock;
  std::exception_ptr Fatal;
};
}  // namespace detail

namespace {

struct TSyncRequest {
  const TThreadMethod* Method;
  std::exception_ptr Error;
  TEventObject Done{true, false};
};

struct TSyncQueue {
  std::mutex Lock;
  std::deque<TSyncRequest*> Requests;
  TEventObject Pending{true, false};  // signalled while Requests is not empty
};

// Never freed: worker threads may still synchronize during static destruction.
TSyncQueue& SyncQueue() {
  static auto* queue = new TSyncQueue;
  return *queue;
}

std::atomic<void (*)()> gWakeMainThread{nullptr};

bool OnMainThread() {
  return winapi::GetCurrentThreadId() == winapi::MainThreadId();
}

void WaitForEvent(TEventObject& event) {
  TEventObject* events[] = {&event};
  TEventObject::WaitAny(events, std::nullopt, false);
}

}  // namespace

TThread::TThread(bool createSuspended)
    : FCreateSuspended(createSuspended), FState(std::make_unique<detail::TThreadState>()) {}

TThread::~TThread() {
  // Reached without BeforeDestruction only when the object was not freed through Free.
  if (!FThread.joinable()) return;
  Terminate();
  if (FThread.get_id() == std::this_thread::get_id())
    FThread.detach();
  else
    FThread.join();
}

void TThread::AfterConstruction() {
  // The constructor starts nothing itself: a thread launched there could reach Execute before a
  // derived class was fully constructed.
  if (!FCreateSuspended) Start();
}

void TThread::BeforeDestruction() {
  if (!FThread.joinable()) return;
  Terminate();
  if (FThread.get_id() == std::this_thread::get_id()) {
    // Freed from its own Execute: there is nothing to wait for but itself.
    FThread.detach();
    return;
  }
  // WaitFor comes before the join because on the main thread it keeps serving Synchronize; a bare
  // join would deadlock with a worker blocked there.
  WaitFor();
  FThread.join();
}

void TThread::Start() {
  if (FStarted) throw EThread(u"Cannot call Start on a running or finished thread");
  FStarted = true;
  FThread = std::thread([this] {
    FThreadID.store(winapi::GetCurrentThreadId());
    FState->Running.Set();
    Run();
  });
  // Once Start returns, FThreadID holds the new thread's identifier.
  WaitForEvent(FState->Running);
}

void TThread::Resume() {
  if (!FStarted) Start();
}

void TThread::Terminate() {
  // Only sets a flag; Execute has to look at it and return by itself.
  FTerminated.store(true);
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    std::lock_guard lock(FState->Lock);
    FState->Fatal = std::current_exception();
  }
  // Signalled after Fatal is stored, so whoever sees Finished also finds the exception.
  FState->Finished.Set();
}

bool TThread::Finished() const {
  return FState->Finished.IsSet();
}

std::exception_ptr TThread::FatalException() const {
  std::lock_guard lock(FState->Lock);
  return FState->Fatal;
}

int TThread::WaitFor() {
  if (!FStarted) throw EThread(u"Cannot wait for a thread that has not been started");
  if (winapi::GetCurrentThreadId() == ThreadID())
    throw EThread(u"Cannot wait for a thread from itself");
  TEventObject* events[] = {&FState->Finished, &SyncQueue().Pending};
  // Only the main thread watches Pending, since CheckSynchronize throws on any other. Finished has
  // index 0, which ends the loop.
  const size_t count = OnMainThread() ? 2 : 1;
  while (TEventObject::WaitAny({events, count}, std::nullopt, true) != 0) CheckSynchronize();
  return ReturnValue();
}

void TThread::Synchronize(TThread*, const TThreadMethod& method) {
  if (!method) return;
  // Queueing from the main thread would make it wait for itself, so the method runs at once.
  if (OnMainThread()) {
    method();
    return;
  }
  // The request lives on this stack frame, which stays in place until Done is signalled.
  TSyncRequest request{&method, nullptr};
  {
    auto& queue = SyncQueue();
    std::lock_guard lock(queue.Lock);
    queue.Requests.push_back(&request);
    queue.Pending.Set();
  }
  // Called after the queue lock is released, so the hook does not run under it.
  if (auto wake = gWakeMainThread.load()) wake();
  WaitForEvent(request.Done);
  if (request.Error) std::rethrow_exception(request.Error);
}

bool CheckSynchronize(int timeoutMs) {
  if (!OnMainThread())
    throw EThread(u"CheckSynchronize called on a thread that is not the main thread");
  auto& queue = SyncQueue();
  if (timeoutMs > 0) {
    TEventObject* events[] = {&queue.Pending};
    TEventObject::WaitAny(
        events, winapi::detail::DeadlineAfter(static_cast<winapi::DWORD>(timeoutMs)), false);
  }
  std::deque<TSyncRequest*> batch;
  {
    std::lock_guard lock(queue.Lock);
    // Taking the whole batch lets the methods run without the lock; requests queued meanwhile wait
    // for the next call.
    batch.swap(queue.Requests);
    queue.Pending.Reset();
  }
  for (TSyncRequest* request : batch) {
    try {
      (*request->Method)();
    } catch (...) {
      // Synchronize rethrows this on the requesting thread, and the rest of the batch still runs.
      request->Error = std::current_exception();
    }
    // Must be the last use of request, whose owner may now return and destroy it.
    request->Done.Set();
  }
  return !batch.empty();
}

void SetWakeMainThread(void (*hook)()) {
  gWakeMainThread.store(hook);
}

}  // namespace rtl
