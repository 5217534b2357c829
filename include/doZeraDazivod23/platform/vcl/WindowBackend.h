// The window system behind top-level forms. Headless there is none: forms keep their state
// and get their input as posted messages. With a window system each shown top-level form is
// a window on the screen with the form's caption and bounds; the form tells the backend of
// each change, and the backend delivers the screen's input to the form's window (Handle())
// as the platform's messages, through the form thread's message queue.
#pragma once

#include <cstdint>
#include <memory>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

namespace vcl {

class TCustomForm;

class KT_PLATFORM_API TWindowBackend {
 public:
  virtual ~TWindowBackend();

  // Each call comes from the thread that owns the form, for a top-level form only. A form
  // the backend does not know (never shown, or shown on an earlier backend) is ignored
  // by every call but Show.
  // Makes the form's window if it has none (transient for its owner when the owner is a
  // form with a window), paints it and puts it on the screen.
  virtual void Show(TCustomForm& form) = 0;
  virtual void Hide(TCustomForm& form) = 0;
  // The form's bounds changed.
  virtual void Moved(TCustomForm& form) = 0;
  // The form's caption changed.
  virtual void Recaptioned(TCustomForm& form) = 0;
  // Paints the window's client area afresh from the form (RenderFormImage).
  virtual void Repaint(TCustomForm& form) = 0;
  // The form goes: its window is destroyed.
  virtual void Destroyed(TCustomForm& form) = 0;

  // Reads the display's monitors, densities and work areas into winapi::DisplaySettings(),
  // whatever they hold (a backend does so by itself only when it connects, and only while
  // the program has not changed or reset them).
  virtual void ReadDisplaySettings() = 0;
  // The window system's identifier of the form's window; 0 when it has none.
  virtual uint64_t NativeWindow(const TCustomForm& form) const = 0;
  // False once the connection to the display is lost; the next form then looks again.
  virtual bool Connected() const = 0;
};

// The backend that the settings choose (winapi::Settings().WindowSystem and DisplayName),
// made on the first call that needs it and replaced when the settings change or its
// connection is lost; null headless, and when the display cannot be reached. A backend
// that connects reads the display's monitors and densities into winapi::DisplaySettings(),
// unless the program has changed those from their defaults or reset them.
KT_PLATFORM_API std::shared_ptr<TWindowBackend> CurrentWindowBackend();

// The picture of the form's client area that its window shows: the form's GetFormImage,
// cut to kMaxFormImageSide on each side. The backend paints with it and nothing else, so
// this is the one place that decides what a window shows.
constexpr int32_t kMaxFormImageSide = 8192;
KT_PLATFORM_API void RenderFormImage(TCustomForm& form, TBitmap& image);

}  // namespace vcl
