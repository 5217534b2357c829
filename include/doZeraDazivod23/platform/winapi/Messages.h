// Window messages. A window is a handle bound to the thread that created it and to a
// handler; each thread has one queue for the messages posted to it and for the messages
// other threads send to it. A thread runs messages sent to it only while it retrieves or
// waits for messages (PeekMessageW, GetMessageW, WaitMessage, a cross-thread SendMessageW,
// and the platform's servicing waits), never behind its back.
#pragma once

#include <functional>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi {

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_USER = 0x0400;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_SENDMESSAGE = 0x0040;

// Virtual-key codes that TranslateMessage turns into characters (besides '0'-'9', 'A'-'Z').
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;

// A message as a handler of the platform's component library receives it; Result starts
// at 0 and is what the sender gets back.
struct KT_PLATFORM_API TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

// A retrieved message (hwnd 0 for a message posted to the thread itself).
struct KT_PLATFORM_API MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

using WNDPROC = std::function<LRESULT(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// Creates a window owned by the calling thread whose messages go to proc (never 0). A
// narrow window (unicode false) differs only in what IsWindowUnicode reports.
KT_PLATFORM_API HWND CreateMessageWindow(WNDPROC proc, BOOL unicode = TRUE);
// Destroys a window: later sends return 0 and posts fail; messages queued for it are
// dropped (their senders get 0). From a thread other than the owner it waits until a
// handler call in progress on the owner has returned, running messages sent to the caller
// meanwhile. FALSE for an unknown window. Windows of a thread are destroyed when it ends.
KT_PLATFORM_API BOOL DestroyWindow(HWND wnd);
KT_PLATFORM_API BOOL IsWindow(HWND wnd);
// TRUE for a live window created wide.
KT_PLATFORM_API BOOL IsWindowUnicode(HWND wnd);
// The owning thread's identifier; 0 for an unknown window. processId, if given, gets 1.
KT_PLATFORM_API DWORD GetWindowThreadProcessId(HWND wnd, DWORD* processId = nullptr);

// Runs the window's handler and returns its result. On the owning thread: at once, nested.
// From another thread: queues the call and blocks until the owner has run it inside its
// message retrieval or wait, while running messages sent to the caller; an exception the
// handler raises is raised again in the sender. 0 for an unknown or destroyed window, and
// when the owning thread ends before running it.
KT_PLATFORM_API LRESULT SendMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues a message for the window's thread (wnd 0: for the calling thread) and returns at
// once. FALSE for an unknown window.
KT_PLATFORM_API BOOL PostMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs the messages sent to the calling thread, then looks for a posted message for wnd (0:
// any) with a number in [minMsg, maxMsg] (both 0: any), first in first out. With PM_REMOVE
// the message is taken out. FALSE when there is none. The A variant behaves the same.
KT_PLATFORM_API BOOL PeekMessageW(MSG* msg, HWND wnd, UINT minMsg, UINT maxMsg, UINT removeMsg);
KT_PLATFORM_API BOOL PeekMessageA(MSG* msg, HWND wnd, UINT minMsg, UINT maxMsg, UINT removeMsg);
// Waits for and takes a posted message as PeekMessageW would, running sent messages
// meanwhile. Returns FALSE for WM_QUIT, TRUE otherwise.
KT_PLATFORM_API BOOL GetMessageW(MSG* msg, HWND wnd, UINT minMsg, UINT maxMsg);
// Sleeps until a posted message is waiting (returns at once if one is) or a message sent to
// the thread has been run.
KT_PLATFORM_API BOOL WaitMessage();
// The kinds of input waiting for the calling thread, QS_ bits in both words.
KT_PLATFORM_API DWORD GetQueueStatus(UINT flags);

// For WM_KEYDOWN / WM_SYSKEYDOWN of a key that types a character, puts WM_CHAR /
// WM_SYSCHAR with that character first in the queue (letters lower case: the stand-in has
// no shift state). TRUE for the four key messages, FALSE for any other.
KT_PLATFORM_API BOOL TranslateMessage(const MSG* msg);
// Calls the handler of the message's window, which must belong to the calling thread, and
// returns its result; exceptions pass through. 0 when there is no such window.
KT_PLATFORM_API LRESULT DispatchMessageW(const MSG* msg);
KT_PLATFORM_API LRESULT DispatchMessageA(const MSG* msg);
// Default handling: nothing to do in a headless stand-in; returns 0.
KT_PLATFORM_API LRESULT DefWindowProcW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace winapi
