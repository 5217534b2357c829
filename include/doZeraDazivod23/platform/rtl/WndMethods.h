// Hidden windows whose messages go to a method of an object, as the component library
// gives them to classes that need a window of their own but no control.
#pragma once

#include <functional>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/winapi/Messages.h>

namespace rtl {

// A handler of window messages bound to its object; it may set Result (0 to start with).
using TWndMethod = std::function<void(winapi::TMessage& message)>;

// Creates a hidden wide window owned by the calling thread whose messages go to method;
// an empty method gives every message the default handling. Never 0.
KT_PLATFORM_API winapi::HWND AllocateHWnd(TWndMethod method);
// Destroys a window made by AllocateHWnd (see winapi::DestroyWindow); 0 is ignored.
KT_PLATFORM_API void DeallocateHWnd(winapi::HWND wnd);

}  // namespace rtl
