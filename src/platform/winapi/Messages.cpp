/*
 * Implements message windows, sending, posting and the retrieval calls on top of one queue per
 * thread. A global table maps each handle to its window and the queue that owns it. A send to the
 * caller's own window runs the handler at once; a send to another thread's window goes onto the
 * owner's queue while the sender waits and services what is sent to it. Posted messages stay in
 * the owner's queue until a Get or Peek call takes them out and a dispatch call runs the handler.
 * Destroying a window erases it from the table first, then drops its queued messages, then waits
 * for handlers still running on another thread.
 */
#include <doZeraDazivod23/platform/winapi/Messages.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/winapi/ThreadQueue.h"

namespace winapi {

using detail::CurrentQueue;
using detail::TPostedMessage;
using detail::TSentMessage;
using detail::TThreadQueue;

namespace {

struct TWindow {
  HWND Handle;
  WNDPROC Proc;
  bool Unicode;
  // Keeps the queue object alive after its thread has ended; pushes to it then fail because it is
  // closed.
  std::shared_ptr<TThreadQueue> Owner;
  // Handler calls in progress; started only under the table lock while the window is live.
  std::atomic<int> Active{0};
  // Threads waiting in DestroyWindow for Active to drop to 0 (under the table lock).
  std::vector<std::shared_ptr<TThreadQueue>> DestroyWaiters;
};

struct TWindowTable {
  std::mutex Lock;
  std::unordered_map<HWND, std::shared_ptr<TWindow>> Windows;
};

// Never freed: threads may still end (and destroy their windows) during static destruction.
TWindowTable& Table() {
  static auto* table = new TWindowTable;
  return *table;
}

// The returned pointer keeps the object usable once the lock is released, but the window may be
// destroyed meanwhile. That is why running a handler goes through CallWindow, which looks the
// handle up again.
std::shared_ptr<TWindow> Find(HWND wnd) {
  auto& t = Table();
  std::lock_guard lock(t.Lock);
  auto it = t.Windows.find(wnd);
  return it == t.Windows.end() ? nullptr : it->second;
}

// A handler call in progress: the window cannot finish being destroyed by another thread
// until it ends.
class TCallGuard {
 public:
  explicit TCallGuard(HWND wnd) {
    auto& t = Table();
    // Look-up and count share one lock hold. DestroyWindow therefore either erases first, leaving
    // this guard empty, or finds the call already counted when it reads Active.
    std::lock_guard lock(t.Lock);
    auto it = t.Windows.find(wnd);
    if (it == t.Windows.end()) return;
    FWindow = it->second;
    FWindow->Active.fetch_add(1);
  }
  TCallGuard(const TCallGuard&) = delete;
  TCallGuard& operator=(const TCallGuard&) = delete;
  ~TCallGuard() {
    // Only the call that brings the count to 0 wakes the waiters; a nested call going from 2 to 1
    // returns here.
    if (!FWindow || FWindow->Active.fetch_sub(1) != 1) return;
    std::vector<std::shared_ptr<TThreadQueue>> waiters;
    {
      std::lock_guard lock(Table().Lock);
      // Copied so that Wake, which takes each waiter's queue lock, runs without the table lock. A
      // waiter that registers after this copy finds Active at 0 on its first check, unless a later
      // call is counted, and that one wakes it.
      waiters = FWindow->DestroyWaiters;
    }
    for (auto& q : waiters) q->Wake();
  }
  TWindow* Window() const { return FWindow.get(); }

 private:
  std::shared_ptr<TWindow> FWindow;
};

void Forget(const std::shared_ptr<TWindow>& w) {
  w->Owner->DropWindow(w->Handle);
}

BOOL Retrieve(MSG* msg, HWND wnd, UINT minMsg, UINT maxMsg, UINT removeMsg) {
  TPostedMessage m{};
  if (!CurrentQueue()->Peek(m, wnd, minMsg, maxMsg, (removeMsg & PM_REMOVE) != 0)) return FALSE;
  if (msg != nullptr) *msg = MSG{m.Wnd, m.Msg, m.WParam, m.LParam};
  return TRUE;
}

LRESULT Dispatch(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == 0) return 0;
  auto w = Find(msg->hwnd);
  // A window's handler runs on its owner thread only, so dispatching from another thread does
  // nothing and returns 0.
  if (!w || w->Owner != CurrentQueue()) return 0;
  return detail::CallWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

WPARAM CharOfKey(WPARAM key) {
  // Shift state plays no part: key 'A' (65) becomes 65 - 65 + 97 = 97, 'a'.
  if (key >= 'A' && key <= 'Z') return key - 'A' + 'a';
  if (key >= '0' && key <= '9') return key;
  switch (key) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
      return key;
    default:
      // 0 means the key has no character, and TranslateMessage then posts nothing.
      return 0;
  }
}

}  // namespace

namespace detail {

LRESULT CallWindow(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The guard lasts until the handler has returned or thrown, so a destroying thread waits for
  // both endings.
  TCallGuard call(wnd);
  if (call.Window() == nullptr) return 0;
  return call.Window()->Proc(wnd, msg, wParam, lParam);
}

void DestroyWindowsOf(const TThreadQueue* owner) {
  auto& t = Table();
  std::lock_guard lock(t.Lock);
  std::erase_if(t.Windows,
                [owner](const auto& entry) { return entry.second->Owner.get() == owner; });
}

}  // namespace detail

HWND CreateMessageWindow(WNDPROC proc, BOOL unicode) {
  auto w = std::make_shared<TWindow>();
  w->Handle = detail::NewHandleValue();
  w->Proc = std::move(proc);
  w->Unicode = unicode != FALSE;
  w->Owner = CurrentQueue();
  auto& t = Table();
  std::lock_guard lock(t.Lock);
  t.Windows.emplace(w->Handle, w);
  return w->Handle;
}

BOOL DestroyWindow(HWND wnd) {
  auto& t = Table();
  std::shared_ptr<TWindow> w;
  const auto& self = CurrentQueue();
  {
    std::lock_guard lock(t.Lock);
    auto it = t.Windows.find(wnd);
    if (it == t.Windows.end()) return FALSE;
    w = it->second;
    t.Windows.erase(it);
    // Registered in the same lock hold that erases the window, so the last running call cannot
    // read the waiter list between the two steps.
    if (w->Owner != self) w->DestroyWaiters.push_back(self);
  }
  // Comes after the erase: senders still queued get 0 now, and a send that slips in later notices
  // the missing window itself.
  Forget(w);
  // On the owner, a call in progress is the caller's own (nested); elsewhere, wait for it.
  if (w->Owner != self) self->Wait([&] { return w->Active.load() == 0; }, std::nullopt, true);
  return TRUE;
}

BOOL IsWindow(HWND wnd) {
  return Find(wnd) ? TRUE : FALSE;
}

BOOL IsWindowUnicode(HWND wnd) {
  auto w = Find(wnd);
  return w && w->Unicode ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND wnd, DWORD* processId) {
  auto w = Find(wnd);
  if (!w) return 0;
  if (processId != nullptr) *processId = 1;
  return w->Owner->ThreadId();
}

LRESULT SendMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = Find(wnd);
  if (!w) return 0;
  const auto& self = CurrentQueue();
  if (w->Owner == self) return detail::CallWindow(wnd, msg, wParam, lParam);
  TSentMessage item;
  item.Wnd = wnd;
  item.Msg = msg;
  item.WParam = wParam;
  item.LParam = lParam;
  item.Sender = self;
  // Fails once the owner thread has closed its queue; nobody would complete the item, so waiting
  // for it would not end.
  if (!w->Owner->PushSent(item)) return 0;
  // Destroyed between the look-up and the push: DestroyWindow may have missed the message.
  if (!IsWindow(wnd)) w->Owner->DropWindow(wnd);
  // Lets go of the window before blocking, so this sender does not keep it alive while it waits.
  w.reset();
  // The owner holds a pointer to item on this stack, so the wait has no deadline and ends only on
  // completion. Messages sent to this thread run meanwhile, which lets two threads send to each
  // other without blocking both.
  self->Wait([&] { return item.Done; }, std::nullopt, true);
  // An exception from the handler resurfaces here, in the sender.
  if (item.Error) std::rethrow_exception(item.Error);
  return item.Result;
}

BOOL PostMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to the calling thread's own queue; dispatching it later runs
  // no handler.
  if (wnd == 0) return CurrentQueue()->PushPosted({0, msg, wParam, lParam}) ? TRUE : FALSE;
  auto w = Find(wnd);
  if (!w) return FALSE;
  return w->Owner->PushPosted({wnd, msg, wParam, lParam}) ? TRUE : FALSE;
}

BOOL PeekMessageW(MSG* msg, HWND wnd, UINT minMsg, UINT maxMsg, UINT removeMsg) {
  return Retrieve(msg, wnd, minMsg, maxMsg, removeMsg);
}

BOOL PeekMessageA(MSG* msg, HWND wnd, UINT minMsg, UINT maxMsg, UINT removeMsg) {
  return Retrieve(msg, wnd, minMsg, maxMsg, removeMsg);
}

BOOL GetMessageW(MSG* msg, HWND wnd, UINT minMsg, UINT maxMsg) {
  TPostedMessage m{};
  CurrentQueue()->Take(m, wnd, minMsg, maxMsg);
  if (msg != nullptr) *msg = MSG{m.Wnd, m.Msg, m.WParam, m.LParam};
  return m.Msg == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() {
  CurrentQueue()->WaitForInput();
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  const DWORD status = CurrentQueue()->Status() & flags;
  // Both halves carry the same bits: a status of 8 gives 0x00080008.
  return (status << 16) | status;
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (WPARAM ch = CharOfKey(msg->wParam); ch != 0) {
        const UINT charMsg = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        // Put at the front, so the character is retrieved before input that was already queued
        // behind the key.
        CurrentQueue()->PushPosted({msg->hwnd, charMsg, ch, msg->lParam}, true);
      }
      return TRUE;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT DispatchMessageW(const MSG* msg) {
  return Dispatch(msg);
}
LRESULT DispatchMessageA(const MSG* msg) {
  return Dispatch(msg);
}

LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

}  // namespace winapi
