// The stand-in's per-thread machinery behind window messages, events and thread waits.
// Each thread that uses messages gets one queue: the messages sent to it by other threads
// (serviced inside its waits), the messages posted to it, and the one condition variable the
// thread sleeps on. Everything a thread can wait for wakes that queue. Internal to the
// platform library: the public faces are Messages.h, Events.h and rtl/Threads.h.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi::detail {

class TThreadQueue;

// A message sent from one thread to a window of another; lives on the sender's stack until
// the owner (or the owner's tear-down) completes it.
struct TSentMessage {
  HWND Wnd = 0;
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  std::shared_ptr<TThreadQueue> Sender;
  // Written by the completing thread under the sender's queue lock.
  LRESULT Result = 0;
  std::exception_ptr Error;
  bool Done = false;
};

struct TPostedMessage {
  HWND Wnd;
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
};

using TDeadline = std::optional<std::chrono::steady_clock::time_point>;

// A deadline `ms` milliseconds from now; none for INFINITE.
TDeadline DeadlineAfter(DWORD ms);

class TThreadQueue {
 public:
  explicit TThreadQueue(DWORD threadId) : FThreadId(threadId) {}
  TThreadQueue(const TThreadQueue&) = delete;
  TThreadQueue& operator=(const TThreadQueue&) = delete;

  DWORD ThreadId() const { return FThreadId; }

  // Hands a sent message to this queue's thread. False when the thread has gone.
  bool PushSent(TSentMessage& item);
  // Appends a posted message (or puts it first). False when the thread has gone.
  bool PushPosted(const TPostedMessage& msg, bool first = false);

  // Waits on the owning thread until ready() holds or the deadline passes. ready runs under
  // the queue lock and is re-checked on every Wake(). With serviceSent, messages sent to
  // this thread are run while waiting. Returns ready()'s last value.
  bool Wait(const std::function<bool()>& ready, const TDeadline& deadline, bool serviceSent);
  // Runs every message sent to this thread that is waiting now (owning thread only).
  void ServiceSent();
  // Re-checks the conditions of a thread waiting on this queue.
  void Wake();

  // Posted-message access for the retrieval calls (owning thread only). Sent messages are
  // serviced first. Peek finds the first posted message that matches the filter and takes
  // it out when remove is set; Take waits for one, servicing sent messages meanwhile.
  bool Peek(TPostedMessage& out, HWND wnd, UINT minMsg, UINT maxMsg, bool remove);
  void Take(TPostedMessage& out, HWND wnd, UINT minMsg, UINT maxMsg);
  // Sleeps until a posted message is waiting or a sent message has been serviced.
  void WaitForInput();
  // QS_POSTMESSAGE / QS_SENDMESSAGE bits of what is waiting now.
  UINT Status();

  // Drops the queued sent and posted messages that target a window (its senders get 0).
  void DropWindow(HWND wnd);
  // The thread has ended: pending senders get 0, later sends and posts fail.
  void Close();

  // Completes a sent message for its sender.
  static void Complete(TSentMessage& item, LRESULT result, std::exception_ptr error);

 private:
  bool ServiceOne(std::unique_lock<std::mutex>& lock);
  bool FindPosted(TPostedMessage& out, HWND wnd, UINT minMsg, UINT maxMsg, bool remove);

  const DWORD FThreadId;
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<TSentMessage*> FSent;
  std::deque<TPostedMessage> FPosted;
  uint64_t FServiced = 0;
  bool FClosed = false;
};

// The calling thread's queue, made on first use and closed when the thread ends.
const std::shared_ptr<TThreadQueue>& CurrentQueue();

// Runs a window's handler for one message on the calling (owning) thread. Returns 0 and
// calls nothing for a window that does not exist (any more).
LRESULT CallWindow(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Destroys the windows a thread's queue owns (the thread has ended).
void DestroyWindowsOf(const TThreadQueue* owner);

// A handle value that no other platform object has (never 0).
uintptr_t NewHandleValue();

// An event object: manual or automatic reset, waited on through the waiters' queues.
class TEventObject {
 public:
  TEventObject(bool manualReset, bool initialState)
      : FManualReset(manualReset), FSignalled(initialState) {}
  TEventObject(const TEventObject&) = delete;
  TEventObject& operator=(const TEventObject&) = delete;

  void Set();
  void Reset() { FSignalled.store(false); }
  bool IsSet() const { return FSignalled.load(); }

  // Waits for the first of the events to be signalled (consuming an automatic-reset one).
  // Returns its index, or -1 when the deadline passed. With serviceSent, messages sent to
  // the calling thread are run while waiting.
  static int WaitAny(std::span<TEventObject* const> events, const TDeadline& deadline,
                     bool serviceSent);

 private:
  bool TryTake();

  const bool FManualReset;
  std::atomic<bool> FSignalled;
  std::mutex FLock;  // guards FWaiters; taken before a waiter's queue lock, never after
  std::vector<TThreadQueue*> FWaiters;
};

}  // namespace winapi::detail
