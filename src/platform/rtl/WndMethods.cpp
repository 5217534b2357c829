/*
 * Connects a message window to a method: each message is packed into a TMessage, the method
 * handles it by reference, and the Result it leaves goes back to the window's caller.
 */
#include <doZeraDazivod23/platform/rtl/WndMethods.h>

namespace rtl {

winapi::HWND AllocateHWnd(TWndMethod method) {
  if (!method) return winapi::CreateMessageWindow(&winapi::DefWindowProcW);
  return winapi::CreateMessageWindow([method = std::move(method)](winapi::HWND, winapi::UINT msg,
                                                                  winapi::WPARAM wParam,
                                                                  winapi::LPARAM lParam) {
    // Result starts at 0, which is the answer unless the method changes it; DefWindowProcW is not
    // called here.
    winapi::TMessage message{msg, wParam, lParam, 0};
    method(message);
    return message.Result;
  });
}

void DeallocateHWnd(winapi::HWND wnd) {
  if (wnd != 0) winapi::DestroyWindow(wnd);
}

}  // namespace rtl
