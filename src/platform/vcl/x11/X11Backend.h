// The X11 window backend (X11Backend.cpp, built when the xcb libraries are there).
#pragma once

#include <memory>
#include <string>

#include "platform/vcl/WindowBackendInterface.h"

namespace vcl::detail {

// A backend on the named X display, with its reader thread running; null when the display
// cannot be reached or the platform was built without X11.
std::shared_ptr<TWindowBackend> ConnectX11(const std::string& display);

}  // namespace vcl::detail
