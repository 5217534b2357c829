// A second client of a test's X server, as a window manager or a user would see the
// program's windows: whether they are on the screen, where, with which name and picture.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/vcl/Graphics.h>

namespace kttest {

class TXClient {
 public:
  explicit TXClient(const std::string& display) {
    int number = 0;
    FConn = xcb_connect(display.c_str(), &number);
    if (xcb_connection_has_error(FConn) != 0) return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(FConn));
    for (int i = 0; i < number && it.rem; ++i) xcb_screen_next(&it);
    FScreen = it.data;
  }
  // Waits for the server to handle what was sent: a server may drop the requests of a
  // client that has gone before reading them.
  ~TXClient() {
    if (Ok()) Sync();
    xcb_disconnect(FConn);
  }
  TXClient(const TXClient&) = delete;
  TXClient& operator=(const TXClient&) = delete;

  bool Ok() const { return FScreen != nullptr && xcb_connection_has_error(FConn) == 0; }
  xcb_window_t Root() const { return FScreen->root; }

  bool Exists(uint32_t window) {
    auto* r =
        xcb_get_window_attributes_reply(FConn, xcb_get_window_attributes(FConn, window), nullptr);
    const bool exists = r != nullptr;
    std::free(r);
    return exists;
  }

  bool Viewable(uint32_t window) {
    auto* r =
        xcb_get_window_attributes_reply(FConn, xcb_get_window_attributes(FConn, window), nullptr);
    const bool viewable = r != nullptr && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return viewable;
  }

  // The window's bounds on the screen; an empty rectangle for no window.
  winapi::TRect Bounds(uint32_t window) {
    auto* g = xcb_get_geometry_reply(FConn, xcb_get_geometry(FConn, window), nullptr);
    auto* t = xcb_translate_coordinates_reply(
        FConn, xcb_translate_coordinates(FConn, window, FScreen->root, 0, 0), nullptr);
    winapi::TRect r{};
    if (g != nullptr && t != nullptr) r = winapi::Bounds(t->dst_x, t->dst_y, g->width, g->height);
    std::free(g);
    std::free(t);
    return r;
  }

  std::string Property(uint32_t window, const char* name) {
    auto* p = xcb_get_property_reply(
        FConn,
        xcb_get_property(FConn, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
        nullptr);
    std::string value;
    if (p != nullptr)
      value.assign(static_cast<const char*>(xcb_get_property_value(p)),
                   static_cast<size_t>(xcb_get_property_value_length(p)));
    std::free(p);
    return value;
  }

  // The window's picture as colours (0x00BBGGRR); empty when it cannot be read. The root
  // visual must be the usual 24-bit one.
  std::vector<uint32_t> Picture(uint32_t window, int32_t width, int32_t height) {
    auto* r = xcb_get_image_reply(
        FConn,
        xcb_get_image(FConn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), ~0u),
        nullptr);
    std::vector<uint32_t> colours;
    if (r != nullptr &&
        xcb_get_image_data_length(r) == static_cast<int>(4 * int64_t{width} * height)) {
      const uint8_t* data = xcb_get_image_data(r);
      colours.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
      for (size_t i = 0; i < colours.size(); ++i) {
        uint32_t p;
        std::memcpy(&p, data + 4 * i, 4);
        colours[i] = static_cast<uint32_t>(vcl::RGB(
            static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)));
      }
    }
    std::free(r);
    return colours;
  }

  // Moves and sizes the window to each of the bounds in turn, as a window manager or a user
  // would, sent together.
  void Configure(uint32_t window, const std::vector<winapi::TRect>& steps) {
    for (const winapi::TRect& bounds : steps) {
      const uint32_t values[] = {static_cast<uint32_t>(bounds.Left),
                                 static_cast<uint32_t>(bounds.Top),
                                 static_cast<uint32_t>(bounds.Right - bounds.Left),
                                 static_cast<uint32_t>(bounds.Bottom - bounds.Top)};
      xcb_configure_window(FConn, window,
                           XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                               XCB_CONFIG_WINDOW_HEIGHT,
                           values);
    }
    xcb_flush(FConn);
  }

  // A black window over the bounds, on the screen once this returns.
  uint32_t Cover(const winapi::TRect& bounds) {
    const xcb_window_t id = xcb_generate_id(FConn);
    const uint32_t values[] = {FScreen->black_pixel, 1};
    xcb_create_window(
        FConn, XCB_COPY_FROM_PARENT, id, FScreen->root, static_cast<int16_t>(bounds.Left),
        static_cast<int16_t>(bounds.Top), static_cast<uint16_t>(bounds.Right - bounds.Left),
        static_cast<uint16_t>(bounds.Bottom - bounds.Top), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(FConn, id);
    Sync();
    return id;
  }

  // Destroys the windows together, uncovering what lay below them.
  void Destroy(const std::vector<uint32_t>& windows) {
    for (const uint32_t id : windows) xcb_destroy_window(FConn, id);
    xcb_flush(FConn);
  }

  // What a window manager sends when the user closes a window.
  void SendDeleteWindow(uint32_t window) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = Atom("WM_PROTOCOLS");
    e.data.data32[0] = Atom("WM_DELETE_WINDOW");
    xcb_send_event(FConn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(FConn);
  }

  // The key code of a key symbol on the server's keyboard; 0 when no key makes it.
  xcb_keycode_t KeyCode(xcb_keysym_t symbol) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(FConn);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, symbol);
    const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
  }

  // Presses and releases each key in turn at the window, as fast as the connection takes
  // them: events sent to the client that made the window.
  void SendKeys(uint32_t window, const std::vector<xcb_keycode_t>& keys) {
    for (const xcb_keycode_t key : keys)
      for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
        xcb_key_press_event_t e{};
        e.response_type = type;
        e.detail = key;
        e.root = FScreen->root;
        e.event = window;
        e.same_screen = 1;
        xcb_send_event(FConn, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&e));
      }
    xcb_flush(FConn);
  }

  void SetRootCardinals(const char* name, const std::vector<uint32_t>& values) {
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, FScreen->root, Atom(name), XCB_ATOM_CARDINAL,
                        32, static_cast<uint32_t>(values.size()), values.data());
    Sync();
  }

  void SetRootString(const char* name, const std::string& value) {
    xcb_change_property(FConn, XCB_PROP_MODE_REPLACE, FScreen->root, Atom(name), XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(value.size()), value.data());
    Sync();
  }

  xcb_atom_t Atom(const char* name) {
    auto* r = xcb_intern_atom_reply(
        FConn, xcb_intern_atom(FConn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r != nullptr ? r->atom : 0;
    std::free(r);
    return atom;
  }

 private:
  // Waits until the server has handled every request sent so far.
  void Sync() { std::free(xcb_get_input_focus_reply(FConn, xcb_get_input_focus(FConn), nullptr)); }

  xcb_connection_t* FConn = nullptr;
  xcb_screen_t* FScreen = nullptr;
};

}  // namespace kttest
