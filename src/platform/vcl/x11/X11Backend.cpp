// Top-level forms as X11 windows, through xcb. The form's thread creates, moves, names and
// paints its window; a reader thread takes the connection's events and posts them to the
// form's window handle as the platform's messages, so that the form's thread runs them in
// its message loop (ShowModal included). The reader never touches a form: it knows each
// window's handle, its last known geometry and its last picture.
//
// Floods are worked through in batches: the reader takes every event that has arrived,
// keeps the last configure and pointer move of a run and one exposed region per window,
// and passes every key and button on, in order. A form repaints after each message; its
// window's picture is rendered once the form's thread has run the messages queued before
// the paint was asked for. When the connection is lost the reader wakes every form's
// thread, and a modal loop ends with an error naming the display.
#include "platform/vcl/x11/X11Backend.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/platform/winapi/Messages.h>
#include "platform/vcl/x11/PixelLayout.h"

namespace vcl::detail {

namespace {

using x11::TPixelLayout;

// The protocol's limits on a window's position and size.
constexpr int32_t kMaxCoordinate = 32767;

int32_t ClampSide(int32_t v) {
  return std::clamp(v, 1, kMaxCoordinate);
}
int32_t ClampPos(int32_t v) {
  return std::clamp(v, -kMaxCoordinate - 1, kMaxCoordinate);
}

template <class T>
struct TFreeReply {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TFreeReply<T>>;

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  TReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The key symbols the forms know, as the X protocol encodes them (its appendix of keysyms;
// Debian's x11proto-dev spells them XK_*, a header this build does not depend on). Latin-1
// symbols are their characters' codes.
namespace keysym {
constexpr xcb_keysym_t kSpace = 0x0020;
constexpr xcb_keysym_t kDigit0 = 0x0030, kDigit9 = 0x0039;
constexpr xcb_keysym_t kCapitalA = 0x0041, kCapitalZ = 0x005a;
constexpr xcb_keysym_t kSmallA = 0x0061, kSmallZ = 0x007a;
constexpr xcb_keysym_t kIsoLeftTab = 0xfe20;  // Tab with Shift
constexpr xcb_keysym_t kBackSpace = 0xff08;
constexpr xcb_keysym_t kTab = 0xff09;
constexpr xcb_keysym_t kReturn = 0xff0d;
constexpr xcb_keysym_t kEscape = 0xff1b;
constexpr xcb_keysym_t kKeypadEnter = 0xff8d;
constexpr xcb_keysym_t kKeypad0 = 0xffb0, kKeypad9 = 0xffb9;
}  // namespace keysym

// The virtual key of a key symbol (unshifted), 0 for keys the forms do not know.
winapi::WPARAM VirtualKey(xcb_keysym_t sym) {
  using namespace keysym;
  switch (sym) {
    case kEscape:
      return winapi::VK_ESCAPE;
    case kReturn:
    case kKeypadEnter:
      return winapi::VK_RETURN;
    case kTab:
    case kIsoLeftTab:
      return winapi::VK_TAB;
    case kBackSpace:
      return winapi::VK_BACK;
    case kSpace:
      return winapi::VK_SPACE;
    default:
      break;
  }
  // The virtual keys of letters and digits are the capitals' and digits' codes.
  if (sym >= kSmallA && sym <= kSmallZ) return sym - kSmallA + 'A';
  if (sym >= kCapitalA && sym <= kCapitalZ) return sym;
  if (sym >= kDigit0 && sym <= kDigit9) return sym;
  if (sym >= kKeypad0 && sym <= kKeypad9) return sym - kKeypad0 + '0';
  return 0;
}

// The window manager's hints, as the conventions for window managers lay them out: a
// window's normal size hints (WM_NORMAL_HINTS, 18 words) and the Motif hints that other
// window managers read for decorations (_MOTIF_WM_HINTS, 5 words).
struct TSizeHints {
  enum : uint32_t {
    kUserPosition = 1u << 0,
    kUserSize = 1u << 1,
    kProgramPosition = 1u << 2,
    kProgramSize = 1u << 3,
    kMinSize = 1u << 4,
    kMaxSize = 1u << 5,
  };
  uint32_t Flags = 0;
  uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  uint32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  uint32_t WidthIncrement = 0, HeightIncrement = 0;
  uint32_t MinAspect[2] = {}, MaxAspect[2] = {};
  uint32_t BaseWidth = 0, BaseHeight = 0, Gravity = 0;
};
static_assert(sizeof(TSizeHints) == 18 * 4);

struct TMotifHints {
  enum : uint32_t { kDecorationsGiven = 1u << 1 };
  uint32_t Flags = 0;
  uint32_t Functions = 0;
  uint32_t Decorations = 0;  // with kDecorationsGiven: 0 for none
  uint32_t InputMode = 0;
  uint32_t Status = 0;
};
static_assert(sizeof(TMotifHints) == 5 * 4);

// The server's Xft.dpi resource, 0 when it sets none.
int32_t XftDpi(xcb_connection_t* c, xcb_window_t root) {
  TReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16),
      nullptr));
  if (!r || r->format != 8) return 0;
  const std::string text(static_cast<const char*>(xcb_get_property_value(r.get())),
                         static_cast<size_t>(xcb_get_property_value_length(r.get())));
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::string key = "Xft.dpi:";
    if (line.compare(0, key.size(), key) != 0) continue;
    const double dpi = std::strtod(line.c_str() + key.size(), nullptr);
    if (dpi >= 1 && dpi <= 65535) return static_cast<int32_t>(std::lround(dpi));
  }
  return 0;
}

int32_t PhysicalPPI(int32_t pixels, uint32_t millimetres) {
  if (millimetres == 0 || pixels <= 0) return 96;
  const long ppi = std::lround(pixels * 25.4 / millimetres);
  return static_cast<int32_t>(std::clamp(ppi, 1L, 65535L));
}

struct TMonitorInfo {
  winapi::TRect Bounds;
  int32_t PPI;
  bool Primary;
  bool Automatic;
};

bool Contains(const winapi::TRect& outer, const winapi::TRect& inner) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

// The display as the server describes it: RandR's monitors (a monitor the server made for
// an output drops out when monitors set by hand lie inside it), the primary one first;
// densities from Xft.dpi when set, else from each monitor's physical size; work areas from
// _NET_WORKAREA when set.
winapi::TDisplaySettings ReadDisplay(xcb_connection_t* c, const xcb_screen_t& screen) {
  std::vector<TMonitorInfo> monitors;
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (randr != nullptr && randr->present) {
    TReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (version && (version->major_version > 1 ||
                    (version->major_version == 1 && version->minor_version >= 5))) {
      TReply<xcb_randr_get_monitors_reply_t> r(
          xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen.root, 1), nullptr));
      if (r) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
          const xcb_randr_monitor_info_t& m = *it.data;
          if (m.width == 0 || m.height == 0) continue;
          monitors.push_back({winapi::Bounds(m.x, m.y, m.width, m.height),
                              PhysicalPPI(m.width, m.width_in_millimeters), m.primary != 0,
                              m.automatic != 0});
        }
      }
    }
  }
  std::erase_if(monitors, [&](const TMonitorInfo& m) {
    if (!m.Automatic) return false;
    return std::any_of(monitors.begin(), monitors.end(), [&](const TMonitorInfo& other) {
      return !other.Automatic && Contains(m.Bounds, other.Bounds);
    });
  });
  if (monitors.empty())
    monitors.push_back({winapi::Bounds(0, 0, screen.width_in_pixels, screen.height_in_pixels),
                        PhysicalPPI(screen.width_in_pixels, screen.width_in_millimeters), true,
                        true});
  std::stable_partition(monitors.begin(), monitors.end(),
                        [](const TMonitorInfo& m) { return m.Primary; });

  if (const int32_t dpi = XftDpi(c, screen.root); dpi > 0)
    for (TMonitorInfo& m : monitors) m.PPI = dpi;

  winapi::TRect work{};
  bool haveWork = false;
  const xcb_atom_t workArea = Intern(c, "_NET_WORKAREA");
  if (workArea != XCB_ATOM_NONE) {
    TReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen.root, workArea, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 16) {
      const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
      work = winapi::Bounds(static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                            static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3]));
      haveWork = true;
    }
  }

  winapi::TDisplaySettings settings;
  settings.Monitors.clear();
  for (const TMonitorInfo& m : monitors) {
    settings.Monitors.push_back(m.Bounds);
    settings.MonitorPixelsPerInch.push_back(m.PPI);
    winapi::TRect area = m.Bounds;
    if (haveWork) {
      const winapi::TRect cut{std::max(area.Left, work.Left), std::max(area.Top, work.Top),
                              std::min(area.Right, work.Right), std::min(area.Bottom, work.Bottom)};
      if (cut.Right > cut.Left && cut.Bottom > cut.Top) area = cut;
    }
    settings.WorkAreas.push_back(area);
  }
  settings.PixelsPerInch = monitors.front().PPI;
  return settings;
}

// What the backend wrote into the display settings last; settings still equal to it (or to
// the defaults) are the server's to replace.
std::optional<winapi::TDisplaySettings>& LastWritten() {
  static std::optional<winapi::TDisplaySettings> written;
  return written;
}

class TX11Backend final : public TWindowBackend {
 public:
  TX11Backend(xcb_connection_t* c, xcb_screen_t* screen, std::string display)
      : FConn(c), FScreen(*screen), FScreenInSetup(screen), FDisplay(std::move(display)) {}

  ~TX11Backend() override {
    // Wakes the reader with a message to its own window; a lost connection has ended it.
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = FWakeWindow;
    wake.type = FWakeAtom;
    xcb_send_event(FConn, 0, FWakeWindow, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&wake));
    xcb_flush(FConn);
    if (FReader.joinable()) FReader.join();
    if (FKeys != nullptr) xcb_key_symbols_free(FKeys);
    xcb_disconnect(FConn);
  }

  bool Start() {
    if (!FindVisual()) return false;
    FProtocols = Intern(FConn, "WM_PROTOCOLS");
    FDeleteWindow = Intern(FConn, "WM_DELETE_WINDOW");
    FNetWmName = Intern(FConn, "_NET_WM_NAME");
    FUtf8 = Intern(FConn, "UTF8_STRING");
    FWindowType = Intern(FConn, "_NET_WM_WINDOW_TYPE");
    FTypeDialog = Intern(FConn, "_NET_WM_WINDOW_TYPE_DIALOG");
    FMotifHints = Intern(FConn, "_MOTIF_WM_HINTS");
    FWakeAtom = Intern(FConn, "_KT_READER_WAKE");
    FKeys = xcb_key_symbols_alloc(FConn);
    FGC = xcb_generate_id(FConn);
    xcb_create_gc(FConn, FGC, FScreen.root, 0, nullptr);
    FWakeWindow = xcb_generate_id(FConn);
    xcb_create_window(FConn, XCB_COPY_FROM_PARENT, FWakeWindow, FScreen.root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const uint32_t maxRequest = xcb_get_maximum_request_length(FConn);
    FMaxRequestBytes = std::min<uint64_t>(uint64_t{maxRequest} * 4, 1 << 22);
    xcb_flush(FConn);
    if (xcb_connection_has_error(FConn) != 0) return false;
    // Connected from here on, whenever the reader first runs: a form shown at once keeps
    // this backend.
    FReading = true;
    FReader = std::thread([this] { ReadEvents(); });
    return true;
  }

  // At connection: settings the program has set or reset stay.
  void TakeDisplaySettings() {
    const winapi::TDisplaySettings read = ReadDisplay(FConn, FScreen);
    winapi::TDisplaySettings& current = winapi::DisplaySettings();
    const bool untouched = current == LastWritten() || (current == winapi::TDisplaySettings{} &&
                                                        !winapi::DisplaySettingsWereReset());
    if (untouched) current = read;
    LastWritten() = read;
  }

  void ReadDisplaySettings() override {
    const winapi::TDisplaySettings read = ReadDisplay(FConn, FScreen);
    winapi::DisplaySettings() = read;
    LastWritten() = read;
  }

  void Show(TCustomForm& form) override {
    std::unique_lock lock(FLock);
    auto it = FByForm.find(&form);
    if (it == FByForm.end()) {
      it = Create(form);
      lock.unlock();
      Paint(form);
      lock.lock();
      it = FByForm.find(&form);
      if (it == FByForm.end()) return;
    }
    xcb_map_window(FConn, it->second.Id);
    xcb_flush(FConn);
  }

  void Hide(TCustomForm& form) override {
    std::lock_guard lock(FLock);
    auto it = FByForm.find(&form);
    if (it == FByForm.end()) return;
    xcb_unmap_window(FConn, it->second.Id);
    xcb_flush(FConn);
  }

  void Moved(TCustomForm& form) override {
    bool resized = false;
    {
      std::lock_guard lock(FLock);
      auto it = FByForm.find(&form);
      if (it == FByForm.end()) return;
      TWindow& w = it->second;
      const int32_t x = ClampPos(form.Left()), y = ClampPos(form.Top());
      const int32_t width = ClampSide(form.Width()), height = ClampSide(form.Height());
      // The form taking a geometry the window reported is no request: the window may have
      // moved on since, and its later reports are on their way to the form.
      const winapi::TRect bounds = winapi::Bounds(x, y, width, height);
      const auto echo = std::find(w.Reported.begin(), w.Reported.end(), bounds);
      if (echo != w.Reported.end()) {
        w.Reported.erase(w.Reported.begin(), echo + 1);
        return;
      }
      w.Reported.clear();
      if (x == w.X && y == w.Y && width == w.W && height == w.H) return;
      resized = width != w.W || height != w.H;
      w.X = x;
      w.Y = y;
      w.W = width;
      w.H = height;
      const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                 static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
      w.LastConfigure = xcb_configure_window(FConn, w.Id,
                                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                                 XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                             values)
                            .sequence;
      SetSizeHints(form, w);
      xcb_flush(FConn);
    }
    if (resized) Repaint(form);
  }

  void Recaptioned(TCustomForm& form) override {
    std::lock_guard lock(FLock);
    auto it = FByForm.find(&form);
    if (it == FByForm.end()) return;
    SetCaption(it->second.Id, form.Caption());
    xcb_flush(FConn);
  }

  // Asks for a paint once the form's thread has run what is queued; the requests made
  // meanwhile (one for each message of a flood) are that one paint.
  void Repaint(TCustomForm& form) override {
    winapi::HWND painter = 0;
    {
      std::lock_guard lock(FLock);
      auto it = FByForm.find(&form);
      if (it == FByForm.end() || it->second.PaintAsked) return;
      it->second.PaintAsked = true;
      painter = it->second.Painter;
    }
    if (!winapi::PostMessageW(painter, kPaintNow, 0, 0)) Paint(form);
  }

  void Destroyed(TCustomForm& form) override {
    winapi::HWND painter = 0;
    {
      std::lock_guard lock(FLock);
      auto it = FByForm.find(&form);
      if (it == FByForm.end()) return;
      painter = it->second.Painter;
      xcb_destroy_window(FConn, it->second.Id);
      FById.erase(it->second.Id);
      FByForm.erase(it);
      xcb_flush(FConn);
    }
    // Drops a paint still asked for.
    winapi::DestroyWindow(painter);
  }

  uint64_t NativeWindow(const TCustomForm& form) const override {
    std::lock_guard lock(FLock);
    auto it = FByForm.find(&form);
    return it == FByForm.end() ? 0 : it->second.Id;
  }

  bool Connected() const override {
    return FReading.load() && xcb_connection_has_error(FConn) == 0;
  }

  void CheckConnection() const override {
    if (!Connected())
      throw rtl::EInOutError("The connection to the X display " + FDisplay + " was lost");
  }

 private:
  // Posted to a window's painter: the form's picture into the window.
  static constexpr winapi::UINT kPaintNow = winapi::WM_USER;
  static constexpr size_t kMaxReported = 64;

  struct TWindow {
    xcb_window_t Id = 0;
    winapi::HWND Handle = 0;
    winapi::HWND Painter = 0;             // a message window of the form's thread
    bool PaintAsked = false;              // a kPaintNow is on its way to Painter
    int32_t X = 0, Y = 0, W = 1, H = 1;   // as last requested or reported
    uint32_t LastConfigure = 0;           // the sequence number of the last move requested
    std::vector<winapi::TRect> Reported;  // geometries posted to the form, oldest first
    std::vector<uint32_t> Pixels;         // the last picture, in the visual's pixel format
    int32_t PW = 0, PH = 0;
  };

  // On the form's thread: the form's picture, rendered now, into its window.
  void Paint(TCustomForm& form) {
    {
      std::lock_guard lock(FLock);
      auto it = FByForm.find(&form);
      if (it == FByForm.end()) return;
      it->second.PaintAsked = false;
    }
    if (!Connected()) return;
    TBitmap image;
    RenderFormImage(form, image);
    std::lock_guard lock(FLock);
    auto it = FByForm.find(&form);
    if (it == FByForm.end()) return;
    TWindow& w = it->second;
    w.PW = image.Width();
    w.PH = image.Height();
    w.Pixels.assign(static_cast<size_t>(w.PW) * static_cast<size_t>(w.PH), 0);
    // A picture without points (a form 0 wide or high) has no rows to read.
    for (int32_t y = 0; w.PW > 0 && y < w.PH; ++y) {
      const uint32_t* row = image.ScanLine(y);
      uint32_t* out = w.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w.PW);
      for (int32_t x = 0; x < w.PW; ++x) out[x] = ToPixel(row[x]);
    }
    PutPicture(w, 0, w.PH);
    xcb_flush(FConn);
  }

  bool FindVisual() {
    // The depths follow the screen in the connection's set-up data.
    for (auto d = xcb_screen_allowed_depths_iterator(FScreenInSetup); d.rem; xcb_depth_next(&d)) {
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id != FScreen.root_visual) continue;
        if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
            v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)
          return false;
        FLayout = TPixelLayout(v.data->red_mask, v.data->green_mask, v.data->blue_mask);
      }
    }
    // Pictures go as 32-bit points: the depth's pixmap format must say so.
    for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(FConn)); f.rem;
         xcb_format_next(&f))
      if (f.data->depth == FScreen.root_depth) return f.data->bits_per_pixel == 32;
    return false;
  }

  uint32_t ToPixel(uint32_t color) const { return FLayout.ToPixel(color); }

  void SetCaption(xcb_window_t id, const rtl::String& caption) {
    const std::string utf8 = rtl::StringToUtf8(caption);
    const auto length = static_cast<uint32_t>(std::min<size_t>(utf8.size(), 1 << 16));
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, FUtf8, 8, length,
                        utf8.data());
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, id, FNetWmName, FUtf8, 8, length,
                        utf8.data());
  }

  // Position and size as the program asks (a window manager keeps them); forms whose border
  // cannot be dragged keep their size.
  void SetSizeHints(TCustomForm& form, const TWindow& w) {
    TSizeHints hints;
    hints.Flags = TSizeHints::kUserPosition | TSizeHints::kUserSize | TSizeHints::kProgramPosition |
                  TSizeHints::kProgramSize;
    hints.X = static_cast<uint32_t>(w.X);
    hints.Y = static_cast<uint32_t>(w.Y);
    hints.Width = static_cast<uint32_t>(w.W);
    hints.Height = static_cast<uint32_t>(w.H);
    const TFormBorderStyle border = form.BorderStyle();
    if (border != bsSizeable && border != bsSizeToolWin) {
      hints.Flags |= TSizeHints::kMinSize | TSizeHints::kMaxSize;
      hints.MinWidth = hints.MaxWidth = static_cast<uint32_t>(w.W);
      hints.MinHeight = hints.MaxHeight = static_cast<uint32_t>(w.H);
    }
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, w.Id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, sizeof hints / 4, &hints);
  }

  // Under FLock.
  std::unordered_map<const TCustomForm*, TWindow>::iterator Create(TCustomForm& form) {
    TWindow w;
    w.Id = xcb_generate_id(FConn);
    w.Handle = form.Handle();
    w.Painter = winapi::CreateMessageWindow(
        [this, &form](winapi::HWND wnd, winapi::UINT msg, winapi::WPARAM wParam,
                      winapi::LPARAM lParam) -> winapi::LRESULT {
          if (msg != kPaintNow) return winapi::DefWindowProcW(wnd, msg, wParam, lParam);
          Paint(form);
          return 0;
        });
    w.X = ClampPos(form.Left());
    w.Y = ClampPos(form.Top());
    w.W = ClampSide(form.Width());
    w.H = ClampSide(form.Height());
    const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK;
    const uint32_t values[] = {ToPixel(static_cast<uint32_t>(form.Color())),
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                   XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                                   XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                   XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(FConn, XCB_COPY_FROM_PARENT, w.Id, FScreen.root, static_cast<int16_t>(w.X),
                      static_cast<int16_t>(w.Y), static_cast<uint16_t>(w.W),
                      static_cast<uint16_t>(w.H), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      FScreen.root_visual, mask, values);
    SetCaption(w.Id, form.Caption());
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, w.Id, FProtocols, XCB_ATOM_ATOM, 32, 1,
                        &FDeleteWindow);
    static const char kClass[] = "kt\0Kt";
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, w.Id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof kClass, kClass);
    SetSizeHints(form, w);
    if (auto* owner = dynamic_cast<TCustomForm*>(form.Owner())) {
      auto found = FByForm.find(owner);
      if (found != FByForm.end())
        xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, w.Id, XCB_ATOM_WM_TRANSIENT_FOR,
                            XCB_ATOM_WINDOW, 32, 1, &found->second.Id);
    }
    if (form.Modal())
      xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, w.Id, FWindowType, XCB_ATOM_ATOM, 32, 1,
                          &FTypeDialog);
    if (form.BorderStyle() == bsNone) {
      TMotifHints motif;
      motif.Flags = TMotifHints::kDecorationsGiven;
      motif.Decorations = 0;  // none
      xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, w.Id, FMotifHints, FMotifHints, 32,
                          sizeof motif / 4, &motif);
    }
    FById[w.Id] = &form;
    return FByForm.emplace(&form, std::move(w)).first;
  }

  // Under FLock: rows [top, bottom) of the stored picture into the window, in strips that
  // fit a request.
  void PutPicture(const TWindow& w, int32_t top, int32_t bottom) {
    top = std::max(top, 0);
    bottom = std::min(bottom, w.PH);
    if (w.PW <= 0 || top >= bottom) return;
    const uint64_t rowBytes = uint64_t{static_cast<uint32_t>(w.PW)} * 4;
    const uint64_t room = FMaxRequestBytes > 64 ? FMaxRequestBytes - 64 : 0;
    const int32_t rows = static_cast<int32_t>(std::min<uint64_t>(room / rowBytes, 0x7FFF));
    if (rows <= 0) return;  // a row wider than a request: not drawn
    for (int32_t y = top; y < bottom; y += rows) {
      const int32_t n = std::min(rows, bottom - y);
      const auto* data =
          reinterpret_cast<const uint8_t*>(w.Pixels.data() + static_cast<size_t>(y) * w.PW);
      xcb_put_image(FConn, XCB_IMAGE_FORMAT_Z_PIXMAP, w.Id, FGC, static_cast<uint16_t>(w.PW),
                    static_cast<uint16_t>(n), 0, static_cast<int16_t>(y), 0, FScreen.root_depth,
                    static_cast<uint32_t>(rowBytes * static_cast<uint64_t>(n)), data);
    }
  }

  void Post(xcb_window_t id, winapi::UINT msg, winapi::WPARAM wParam, winapi::LPARAM lParam) {
    winapi::HWND handle = 0;
    {
      std::lock_guard lock(FLock);
      auto it = FById.find(id);
      if (it == FById.end()) return;
      handle = FByForm.at(it->second).Handle;
    }
    winapi::PostMessageW(handle, msg, wParam, lParam);
  }

  void OnConfigure(const xcb_configure_notify_event_t& e) {
    int32_t x = e.x, y = e.y;
    // A real event gives the position in the parent (a window manager's frame); a synthetic
    // one, from the window manager, on the screen.
    if ((e.response_type & 0x80) == 0) {
      TReply<xcb_translate_coordinates_reply_t> r(xcb_translate_coordinates_reply(
          FConn, xcb_translate_coordinates(FConn, e.window, FScreen.root, 0, 0), nullptr));
      if (r) {
        x = r->dst_x;
        y = r->dst_y;
      }
    }
    winapi::HWND handle = 0;
    winapi::WPARAM size = 0;
    {
      std::lock_guard lock(FLock);
      auto it = FById.find(e.window);
      if (it == FById.end()) return;
      TWindow& w = FByForm.at(it->second);
      // Events from before the last move the form asked for are out of date.
      if (static_cast<int16_t>(static_cast<uint16_t>(e.sequence - w.LastConfigure)) < 0) return;
      if (x == w.X && y == w.Y && e.width == w.W && e.height == w.H) return;
      const bool resized = e.width != w.W || e.height != w.H;
      w.X = x;
      w.Y = y;
      w.W = e.width;
      w.H = e.height;
      // A form whose thread does not run its messages keeps only the latest reports.
      if (w.Reported.size() == kMaxReported) w.Reported.erase(w.Reported.begin());
      w.Reported.push_back(winapi::Bounds(x, y, e.width, e.height));
      handle = w.Handle;
      size = winapi::MAKELONG(e.width, e.height) | (resized ? winapi::WPARAM{1} << 32 : 0);
    }
    winapi::PostMessageW(handle, CM_WINDOWMOVED, size, winapi::MAKELPARAM(x, y));
  }

  void OnKey(const xcb_key_press_event_t& e, bool down) {
    const winapi::WPARAM key = VirtualKey(xcb_key_symbols_get_keysym(FKeys, e.detail, 0));
    if (key != 0) Post(e.event, down ? winapi::WM_KEYDOWN : winapi::WM_KEYUP, key, 0);
  }

  // The rows of a window that a batch's exposures uncovered.
  struct TExposed {
    int32_t Top = 0, Bottom = 0;
  };

  static uint8_t TypeOf(const xcb_generic_event_t& e) { return e.response_type & 0x7F; }

  template <class T>
  static const T& As(const xcb_generic_event_t& e) {
    return *reinterpret_cast<const T*>(&e);
  }

  // Runs the events that arrived together. A pointer move followed at once by another over
  // the same window, and a configure followed later by another of the same window, are out
  // of date; the exposures of a window are put together and repainted once, at the end.
  // False when the wake message ended the reading.
  bool RunBatch(const std::vector<TReply<xcb_generic_event_t>>& batch) {
    std::unordered_map<xcb_window_t, size_t> lastConfigure;
    for (size_t i = 0; i < batch.size(); ++i)
      if (TypeOf(*batch[i]) == XCB_CONFIGURE_NOTIFY)
        lastConfigure[As<xcb_configure_notify_event_t>(*batch[i]).window] = i;
    std::unordered_map<xcb_window_t, TExposed> exposed;
    bool more = true;
    for (size_t i = 0; i < batch.size() && more; ++i) {
      const xcb_generic_event_t& raw = *batch[i];
      switch (TypeOf(raw)) {
        case XCB_MOTION_NOTIFY: {
          const auto& e = As<xcb_motion_notify_event_t>(raw);
          if (i + 1 < batch.size() && TypeOf(*batch[i + 1]) == XCB_MOTION_NOTIFY &&
              As<xcb_motion_notify_event_t>(*batch[i + 1]).event == e.event)
            break;
          const winapi::WPARAM buttons = (e.state & XCB_BUTTON_MASK_1) != 0 ? 1 : 0;
          Post(e.event, winapi::WM_MOUSEMOVE, buttons, winapi::MAKELPARAM(e.event_x, e.event_y));
          break;
        }
        case XCB_EXPOSE: {
          const auto& e = As<xcb_expose_event_t>(raw);
          auto [at, fresh] = exposed.try_emplace(e.window, TExposed{e.y, e.y + e.height});
          if (!fresh) {
            at->second.Top = std::min<int32_t>(at->second.Top, e.y);
            at->second.Bottom = std::max<int32_t>(at->second.Bottom, e.y + e.height);
          }
          break;
        }
        case XCB_CONFIGURE_NOTIFY: {
          const auto& e = As<xcb_configure_notify_event_t>(raw);
          if (lastConfigure[e.window] == i) OnConfigure(e);
          break;
        }
        case XCB_KEY_PRESS:
          OnKey(As<xcb_key_press_event_t>(raw), true);
          break;
        case XCB_KEY_RELEASE:
          OnKey(As<xcb_key_press_event_t>(raw), false);
          break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
          const auto& e = As<xcb_button_press_event_t>(raw);
          const bool press = TypeOf(raw) == XCB_BUTTON_PRESS;
          if (e.detail == 1)
            Post(e.event, press ? winapi::WM_LBUTTONDOWN : winapi::WM_LBUTTONUP, press ? 1 : 0,
                 winapi::MAKELPARAM(e.event_x, e.event_y));
          break;
        }
        case XCB_CLIENT_MESSAGE: {
          const auto& e = As<xcb_client_message_event_t>(raw);
          if (e.window == FWakeWindow && e.type == FWakeAtom)
            more = false;
          else if (e.type == FProtocols && e.format == 32 && e.data.data32[0] == FDeleteWindow)
            Post(e.window, winapi::WM_CLOSE, 0, 0);
          break;
        }
        case XCB_MAPPING_NOTIFY:
          xcb_refresh_keyboard_mapping(
              FKeys, const_cast<xcb_mapping_notify_event_t*>(&As<xcb_mapping_notify_event_t>(raw)));
          break;
        default:
          break;
      }
    }
    if (!exposed.empty()) {
      std::lock_guard lock(FLock);
      for (const auto& [id, rows] : exposed) {
        auto it = FById.find(id);
        if (it != FById.end()) PutPicture(FByForm.at(it->second), rows.Top, rows.Bottom);
      }
      xcb_flush(FConn);
    }
    return more;
  }

  void ReadEvents() {
    // Enough to take a flood in a few batches, few enough to keep each one short.
    constexpr size_t kMaxBatch = 4096;
    std::vector<TReply<xcb_generic_event_t>> batch;
    for (;;) {
      batch.clear();
      xcb_generic_event_t* raw = xcb_wait_for_event(FConn);
      if (raw == nullptr) break;  // the connection is gone
      batch.emplace_back(raw);
      while (batch.size() < kMaxBatch && (raw = xcb_poll_for_event(FConn)) != nullptr)
        batch.emplace_back(raw);
      if (!RunBatch(batch)) {
        FReading = false;
        return;
      }
    }
    // Nothing will reach the forms any more: their threads hear of it (a modal loop ends
    // with an error). A window made after this sees Connected() false before it waits.
    std::vector<winapi::HWND> handles;
    {
      std::lock_guard lock(FLock);
      FReading = false;
      for (const auto& [form, w] : FByForm) handles.push_back(w.Handle);
    }
    for (const winapi::HWND handle : handles) winapi::PostMessageW(handle, winapi::WM_NULL, 0, 0);
  }

  xcb_connection_t* FConn;
  xcb_screen_t FScreen;
  const xcb_screen_t* FScreenInSetup;
  const std::string FDisplay;  // as the program named it
  xcb_key_symbols_t* FKeys = nullptr;
  xcb_gcontext_t FGC = 0;
  xcb_window_t FWakeWindow = 0;
  xcb_atom_t FProtocols = 0, FDeleteWindow = 0, FNetWmName = 0, FUtf8 = 0, FWindowType = 0,
             FTypeDialog = 0, FMotifHints = 0, FWakeAtom = 0;
  TPixelLayout FLayout;  // the root visual's
  uint64_t FMaxRequestBytes = 0;
  mutable std::mutex FLock;
  std::unordered_map<const TCustomForm*, TWindow> FByForm;
  std::unordered_map<xcb_window_t, const TCustomForm*> FById;
  std::atomic<bool> FReading{false};
  std::thread FReader;
};

}  // namespace

std::shared_ptr<TWindowBackend> ConnectX11(const std::string& display) {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
  if (c == nullptr) return nullptr;
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return nullptr;
  }
  xcb_screen_t* screen = nullptr;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
    if (i == screenNumber) screen = it.data;
  if (screen == nullptr) {
    xcb_disconnect(c);
    return nullptr;
  }
  std::string name = display;
  if (name.empty())
    if (const char* env = std::getenv("DISPLAY")) name = env;
  auto backend = std::make_shared<TX11Backend>(c, screen, name);
  if (!backend->Start()) return nullptr;
  backend->TakeDisplaySettings();
  return backend;
}

}  // namespace vcl::detail
