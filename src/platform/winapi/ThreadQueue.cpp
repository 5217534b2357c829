/*
 * Implements the queue each thread sleeps on, and the events that wake it. Other threads push sent
 * and posted messages under the queue's lock and notify; the owner runs sent messages inside its
 * waits and retrieval calls, then looks at posted ones. A finished sent message is completed under
 * the sender's lock, which wakes the sender. Events hold no sleeping threads themselves: WaitAny
 * registers the caller's queue with each event, and Set wakes those queues so that they check
 * again. Closing a queue refuses new messages before it releases the senders still pending.
 */
#include "platform/winapi/ThreadQueue.h"

#include <algorithm>

#include <doZeraDazivod23/platform/winapi/Events.h>
#include <doZeraDazivod23/platform/winapi/Messages.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

namespace winapi::detail {

namespace {

bool Matches(const TPostedMessage& m, HWND wnd, UINT minMsg, UINT maxMsg) {
  if (wnd != 0 && m.Wnd != wnd) return false;
  // Bounds of 0 and 0 mean no range filter; otherwise both ends are included.
  if (minMsg == 0 && maxMsg == 0) return true;
  return m.Msg >= minMsg && m.Msg <= maxMsg;
}

// Owns the thread's queue; closing it at thread exit releases whoever still waits on it.
struct TQueueHolder {
  std::shared_ptr<TThreadQueue> Queue;
  ~TQueueHolder() {
    if (Queue) Queue->Close();
  }
};

thread_local TQueueHolder tQueue;

}  // namespace

TDeadline DeadlineAfter(DWORD ms) {
  if (ms == INFINITE) return std::nullopt;
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

uintptr_t NewHandleValue() {
  static std::atomic<uintptr_t> next{0x100};
  return next.fetch_add(4);
}

const std::shared_ptr<TThreadQueue>& CurrentQueue() {
  if (!tQueue.Queue) tQueue.Queue = std::make_shared<TThreadQueue>(GetCurrentThreadId());
  return tQueue.Queue;
}

bool TThreadQueue::PushSent(TSentMessage& item) {
  std::lock_guard lock(FLock);
  // Checked under the lock Close uses, so an item is either refused here or seen by Close; none is
  // left without an answer.
  if (FClosed) return false;
  FSent.push_back(&item);
  FWake.notify_all();
  return true;
}

bool TThreadQueue::PushPosted(const TPostedMessage& msg, bool first) {
  std::lock_guard lock(FLock);
  if (FClosed) return false;
  if (first)
    FPosted.push_front(msg);
  else
    FPosted.push_back(msg);
  FWake.notify_all();
  return true;
}

void TThreadQueue::Wake() {
  // With the lock held, the waiter is either asleep or has yet to check its condition, so the
  // notification cannot fall between its check and its sleep.
  std::lock_guard lock(FLock);
  FWake.notify_all();
}

void TThreadQueue::Complete(TSentMessage& item, LRESULT result, std::exception_ptr error) {
  // The sender may return as soon as Done is set, so keep its queue alive here.
  std::shared_ptr<TThreadQueue> sender = item.Sender;
  std::lock_guard lock(sender->FLock);
  item.Result = result;
  item.Error = std::move(error);
  item.Done = true;
  sender->FWake.notify_all();
}

bool TThreadQueue::ServiceOne(std::unique_lock<std::mutex>& lock) {
  if (FSent.empty()) return false;
  TSentMessage* item = FSent.front();
  FSent.pop_front();
  // The handler runs unlocked because it may post to, peek at or wait on this same queue. The item
  // is already off the list, so a nested call cannot run it twice.
  lock.unlock();
  LRESULT result = 0;
  std::exception_ptr error;
  try {
    result = CallWindow(item->Wnd, item->Msg, item->WParam, item->LParam);
  } catch (...) {
    // Carried back to the sender, like a result: the handler ran on its behalf.
    error = std::current_exception();
  }
  Complete(*item, result, std::move(error));
  lock.lock();
  ++FServiced;
  return true;
}

void TThreadQueue::ServiceSent() {
  std::unique_lock lock(FLock);
  while (ServiceOne(lock)) {
  }
}

bool TThreadQueue::Wait(const std::function<bool()>& ready, const TDeadline& deadline,
                        bool serviceSent) {
  std::unique_lock lock(FLock);
  for (;;) {
    // Drains the sent messages before looking at ready() or the deadline. When none is left the
    // lock stays held from here into the sleep, so a push or Wake in between is not lost.
    if (serviceSent && ServiceOne(lock)) continue;
    if (ready()) return true;
    if (deadline) {
      // Tested after ready(), so a deadline that has already passed still allows one check, and a
      // wait of 0 ms works as a poll.
      if (std::chrono::steady_clock::now() >= *deadline) return false;
      FWake.wait_until(lock, *deadline);
    } else {
      FWake.wait(lock);
    }
  }
}

bool TThreadQueue::FindPosted(TPostedMessage& out, HWND wnd, UINT minMsg, UINT maxMsg,
                              bool remove) {
  auto it = std::find_if(FPosted.begin(), FPosted.end(),
                         [&](const TPostedMessage& m) { return Matches(m, wnd, minMsg, maxMsg); });
  if (it == FPosted.end()) return false;
  out = *it;
  if (remove) FPosted.erase(it);
  return true;
}

bool TThreadQueue::Peek(TPostedMessage& out, HWND wnd, UINT minMsg, UINT maxMsg, bool remove) {
  std::unique_lock lock(FLock);
  // Runs first so that a message posted by one of these handlers can be found by the search below.
  while (ServiceOne(lock)) {
  }
  return FindPosted(out, wnd, minMsg, maxMsg, remove);
}

void TThreadQueue::Take(TPostedMessage& out, HWND wnd, UINT minMsg, UINT maxMsg) {
  std::unique_lock lock(FLock);
  for (;;) {
    if (ServiceOne(lock)) continue;
    if (FindPosted(out, wnd, minMsg, maxMsg, true)) return;
    FWake.wait(lock);
  }
}

void TThreadQueue::WaitForInput() {
  std::unique_lock lock(FLock);
  // Compared later, so a sent message run during this call ends the wait even when nothing was
  // posted.
  const uint64_t serviced = FServiced;
  for (;;) {
    if (ServiceOne(lock)) continue;
    if (!FPosted.empty() || FServiced != serviced) return;
    FWake.wait(lock);
  }
}

UINT TThreadQueue::Status() {
  std::lock_guard lock(FLock);
  UINT status = 0;
  if (!FPosted.empty()) status |= QS_POSTMESSAGE;
  if (!FSent.empty()) status |= QS_SENDMESSAGE;
  return status;
}

void TThreadQueue::DropWindow(HWND wnd) {
  std::vector<TSentMessage*> dropped;
  {
    std::lock_guard lock(FLock);
    for (auto it = FSent.begin(); it != FSent.end();) {
      if ((*it)->Wnd == wnd) {
        dropped.push_back(*it);
        it = FSent.erase(it);
      } else {
        ++it;
      }
    }
    std::erase_if(FPosted, [wnd](const TPostedMessage& m) { return m.Wnd == wnd; });
  }
  // Completed outside the lock: a sender's lock is never taken while holding another queue's.
  for (TSentMessage* item : dropped) Complete(*item, 0, nullptr);
}

void TThreadQueue::Close() {
  std::deque<TSentMessage*> pending;
  {
    std::lock_guard lock(FLock);
    FClosed = true;
    // Emptied in the same lock hold that sets FClosed, so no item can arrive after the swap.
    pending.swap(FSent);
    FPosted.clear();
  }
  for (TSentMessage* item : pending) Complete(*item, 0, nullptr);
  // Called with FLock released, since it takes the window table's lock.
  DestroyWindowsOf(this);
}

// --- events ---

void TEventObject::Set() {
  // Under the lock: a waiter that sees the signal cannot unregister, return and free the
  // event before this call has finished with it.
  std::lock_guard lock(FLock);
  FSignalled.store(true);
  for (TThreadQueue* waiter : FWaiters) waiter->Wake();
}

bool TEventObject::TryTake() {
  if (FManualReset) return FSignalled.load();
  // Reads and clears in one step: if two threads wake for one signal, one gets true and the other
  // sleeps again.
  return FSignalled.exchange(false);
}

int TEventObject::WaitAny(std::span<TEventObject* const> events, const TDeadline& deadline,
                          bool serviceSent) {
  TThreadQueue* self = CurrentQueue().get();
  for (TEventObject* e : events) {
    std::lock_guard lock(e->FLock);
    // Registration precedes the first check, so a Set in between is either seen by that check or
    // followed by a Wake.
    e->FWaiters.push_back(self);
  }
  int signalled = -1;
  self->Wait(
      [&] {
        // The lowest signalled index wins, and stopping there leaves the signals of later
        // automatic-reset events untouched.
        for (size_t i = 0; i < events.size(); ++i)
          if (events[i]->TryTake()) {
            signalled = static_cast<int>(i);
            return true;
          }
        return false;
      },
      deadline, serviceSent);
  for (TEventObject* e : events) {
    std::lock_guard lock(e->FLock);
    auto it = std::find(e->FWaiters.begin(), e->FWaiters.end(), self);
    // Removes one entry, not all: a handler run during an outer wait may wait on the same event,
    // and the outer wait still needs its own registration.
    if (it != e->FWaiters.end()) e->FWaiters.erase(it);
  }
  return signalled;
}

}  // namespace winapi::detail
