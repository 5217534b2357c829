// The unit ktThreading: running methods and sending window messages on the GUI thread from
// any thread. In a library host the unit keeps a hidden window, the synchronizer, whose
// handler runs the marshalled calls; the first call from a worker thread when the host has
// no application window moves that job to a private GUI thread with its own message loop.
#pragma once

#include <atomic>
#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Threads.h>
#include <doZeraDazivod23/platform/winapi/Messages.h>

// The unit's messages. WParam of WM_SYNCH_METHOD: the address of a rtl::TThreadMethod, or 0.
// WParam of WM_SYNCH_SENDMESSAGE: the address of a TSynchMessage; LParam: the target window.
inline constexpr winapi::UINT WM_SYNCH_METHOD = winapi::WM_USER + 250;       // 1274
inline constexpr winapi::UINT WM_SYNCH_SENDMESSAGE = winapi::WM_USER + 251;  // 1275

// A message to forward, on the sender's stack for the duration of the send.
struct TSynchMessage {
  uint32_t Msg;
  uint32_t WParam;
  int32_t LParam;
  int32_t Result;  // 0 until the handler fills it
};

// A hidden window bound to the thread that constructs it; its handler runs the unit's two
// messages. Made with rtl::New; the destructor releases the window, waiting for a call
// still running on the owning thread when freed from another.
class KT_API TktThreadSynchronizer : public rtl::TObject {
  RTL_CLASS(TktThreadSynchronizer, rtl::TObject)
 public:
  TktThreadSynchronizer();
  ~TktThreadSynchronizer() override;

  winapi::HWND WindowHandle() const { return FWindowHandle; }
  // True only for the synchronizer made at set-up on the loading thread.
  bool IsMain() const { return FIsMain; }

  // WM_SYNCH_METHOD runs the method (if WParam and the method are set); WM_SYNCH_SENDMESSAGE
  // sends the record's message to the window in LParam and stores the window's result in
  // the record. Result stays 0 for both; every other message gets the default handling.
  void WndProc(winapi::TMessage& message);

 private:
  friend struct TktThreadingAccess;
  bool FIsMain = false;
  winapi::HWND FWindowHandle = 0;
};

// The private GUI thread: created suspended; Execute publishes its own synchronizer and
// identifier and runs a message loop until terminated. Freeing it stops the loop, also
// while it sleeps waiting for messages, and waits for it.
class KT_API TktGuiThread : public rtl::TThread {
  RTL_CLASS(TktGuiThread, rtl::TThread)
 public:
  TktGuiThread();
  void BeforeDestruction() override;

 protected:
  void Execute() override;
};

// True: ktThreadSynchronize runs a set method on the calling thread. False at set-up.
KT_API extern std::atomic<bool> ktDisableThreadSynchronizer;
// The GUI thread's identifier: the main thread's at set-up, the private GUI thread's once
// it runs (never set back).
KT_API extern std::atomic<uint32_t> ktGUIThreadID;

// Runs method on the GUI thread and returns once it has run; an exception it raises there
// is raised again here. Runs at once on the GUI thread itself, and on the calling thread
// when there is no synchronizer and no application window (also after tear-down). An empty
// method runs nothing, but a worker's call may still start the GUI thread.
KT_API void ktThreadSynchronize(const rtl::TThreadMethod& method);
// Sends the message to wnd from the synchronizer's thread and returns wnd's result. 0, with
// nothing sent, when there is no synchronizer or it goes away before serving the call.
KT_API int32_t ktSynchSendMessage(winapi::HWND wnd, uint32_t msg, uint32_t wParam, int32_t lParam);
// The current synchronizer, or null. Valid until it is replaced or the unit is torn down.
KT_API TktThreadSynchronizer* ktGetThreadSynchronizer();
// True while there is a current synchronizer: never in an executable host or after tear-down.
KT_API bool ktIsThreadSynchronizerActive();
