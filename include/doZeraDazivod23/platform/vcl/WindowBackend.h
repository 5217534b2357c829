// The window system behind top-level forms. Headless there is none: forms keep their state
// and get their input as posted messages. With a window system each shown top-level form is
// a window on the screen with the form's caption and bounds, and the screen's input reaches
// the form's window (Handle()) as the platform's messages, through the form thread's queue.
#pragma once

#include <cstdint>
#include <memory>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

namespace vcl {

class TCustomForm;

// The platform's connection to a window system (an X11 display); what it does is the
// platform's own business.
class TWindowBackend;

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
