// Built in place of X11Backend.cpp when the xcb libraries are missing: every form stays
// headless.
#include "platform/vcl/x11/X11Backend.h"

namespace vcl::detail {

std::shared_ptr<TWindowBackend> ConnectX11(const std::string&) {
  return nullptr;
}

}  // namespace vcl::detail
