// What a window backend does for the forms (vcl/WindowBackend.h declares the type and the
// call that finds the current one). Forms tell the backend of each change; the backend
// delivers the screen's input to the form's window (Handle()) as the platform's messages.
// The X11 backend (x11/) implements it.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/vcl/WindowBackend.h>

namespace vcl {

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
  // Raises rtl::EInOutError, naming the display, once Connected() is false. On losing the
  // connection the backend posts WM_NULL to each of its forms' windows, so that a thread
  // asleep in its message loop wakes up to call this.
  virtual void CheckConnection() const = 0;
};

}  // namespace vcl
