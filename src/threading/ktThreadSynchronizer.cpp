// TktThreadSynchronizer: the hidden window that runs marshalled calls on its thread.
#include <doZeraDazivod23/platform/rtl/WndMethods.h>
#include <doZeraDazivod23/threading/ktThreading.h>

TktThreadSynchronizer::TktThreadSynchronizer()
    : FWindowHandle(rtl::AllocateHWnd([this](winapi::TMessage& message) { WndProc(message); })) {}

TktThreadSynchronizer::~TktThreadSynchronizer() {
  rtl::DeallocateHWnd(FWindowHandle);
}

void TktThreadSynchronizer::WndProc(winapi::TMessage& message) {
  switch (message.Msg) {
    case WM_SYNCH_METHOD:
      // Nothing of this object is touched after the call: the method may free it.
      if (message.WParam != 0) {
        const auto& method = *reinterpret_cast<const rtl::TThreadMethod*>(message.WParam);
        if (method) method();
      }
      break;
    case WM_SYNCH_SENDMESSAGE:
      if (message.WParam != 0) {
        auto& forward = *reinterpret_cast<TSynchMessage*>(message.WParam);
        forward.Result =
            static_cast<int32_t>(winapi::SendMessageW(static_cast<winapi::HWND>(message.LParam),
                                                      forward.Msg, forward.WParam, forward.LParam));
      }
      break;
    default:
      message.Result =
          winapi::DefWindowProcW(FWindowHandle, message.Msg, message.WParam, message.LParam);
  }
}
