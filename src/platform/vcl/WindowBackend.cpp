#include <doZeraDazivod23/platform/vcl/WindowBackend.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

#include "platform/vcl/WindowBackendInterface.h"
#include "platform/vcl/x11/X11Backend.h"

namespace vcl {

TWindowBackend::~TWindowBackend() = default;

// --- Choosing the backend ------------------------------------------------------------

namespace {

struct TBackendSlot {
  std::mutex Lock;
  std::shared_ptr<TWindowBackend> Backend;
  // What the backend (or the failed attempt) was made for.
  bool Tried = false;
  winapi::TWindowSystem System = winapi::TWindowSystem::Auto;
  std::string Display;
};

TBackendSlot& Slot() {
  static TBackendSlot slot;
  return slot;
}

}  // namespace

std::shared_ptr<TWindowBackend> CurrentWindowBackend() {
  const winapi::TPlatformSettings& settings = winapi::Settings();
  const winapi::TWindowSystem system = settings.WindowSystem;
  std::string display = settings.DisplayName;
  if (display.empty())
    if (const char* env = std::getenv("DISPLAY")) display = env;
  const bool wanted = system == winapi::TWindowSystem::X11 ||
                      (system == winapi::TWindowSystem::Auto && !display.empty());
  TBackendSlot& slot = Slot();
  std::lock_guard lock(slot.Lock);
  const bool same = slot.Tried && slot.System == system && slot.Display == display;
  if (same && (!slot.Backend || slot.Backend->Connected())) return slot.Backend;
  // A lost connection, or other settings: look again (a failed attempt is not repeated for
  // the same settings).
  if (same && !slot.Backend) return nullptr;
  slot.Backend.reset();
  slot.Tried = true;
  slot.System = system;
  slot.Display = display;
  if (wanted) slot.Backend = detail::ConnectX11(display);
  return slot.Backend;
}

// --- The paint hook ------------------------------------------------------------------

void RenderFormImage(TCustomForm& form, TBitmap& image) {
  const int32_t width = std::clamp(form.ClientWidth(), 0, kMaxFormImageSide);
  const int32_t height = std::clamp(form.ClientHeight(), 0, kMaxFormImageSide);
  if (width == form.ClientWidth() && height == form.ClientHeight()) {
    image.Assign(form.GetFormImage().get());
    return;
  }
  // A client area past the limit: its top-left part, painted as GetFormImage paints.
  image.SetSize(width, height);
  form.PaintTo(image.Canvas(), 0, 0);
  image.Canvas().ResetClip();
  image.Canvas().SetOrigin({0, 0});
}

}  // namespace vcl
