// Forms as windows on an X display: each test runs its own Xvfb, points the window system
// at it, and looks at the windows from a second client as a user would; input comes from
// xdotool (XTEST), as from a keyboard and a mouse.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/vcl/ExtCtrls.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/vcl/Screen.h>
#include <doZeraDazivod23/platform/vcl/StdCtrls.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include "platform/vcl/WindowBackendInterface.h"
#include "support/XClient.h"
#include "support/Xvfb.h"

namespace {

using kttest::PumpUntil;

class X11Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FServer.Start()) GTEST_SKIP() << FServer.Error();
    FClient = std::make_unique<kttest::TXClient>(FServer.Name());
    ASSERT_TRUE(FClient->Ok());
  }
  void TearDown() override {
    FSession.reset();
    FClient.reset();
    FServer.Stop();
  }
  // Connects the platform to the server (after a test has set its monitors and resources).
  void Connect() {
    FSession = std::make_unique<kttest::TX11Session>(FServer.Name());
    ASSERT_NE(vcl::CurrentWindowBackend(), nullptr);
  }
  bool Tool(const std::vector<std::string>& argv) {
    if (kttest::FindProgram(argv[0]).empty()) {
      ADD_FAILURE() << argv[0] << " is not installed";
      return false;
    }
    return FServer.Run(argv) == 0;
  }
  static uint64_t WindowOf(const vcl::TCustomForm& form) {
    return form.WindowBackend() ? form.WindowBackend()->NativeWindow(form) : 0;
  }
  // The form's window once it is on the screen with the picture the paint hook gives.
  bool ShowsItsPicture(vcl::TCustomForm& form) {
    vcl::TBitmap expected;
    vcl::RenderFormImage(form, expected);
    std::vector<uint32_t> want;
    for (int32_t y = 0; y < expected.Height(); ++y)
      want.insert(want.end(), expected.ScanLine(y), expected.ScanLine(y) + expected.Width());
    const auto id = static_cast<uint32_t>(WindowOf(form));
    if (PumpUntil([&] {
          return FClient->Viewable(id) &&
                 FClient->Picture(id, expected.Width(), expected.Height()) == want;
        }))
      return true;
    // Where the screen differs from the picture.
    const std::vector<uint32_t> seen = FClient->Picture(id, expected.Width(), expected.Height());
    ADD_FAILURE() << "viewable " << FClient->Viewable(id) << ", " << seen.size() << " of "
                  << want.size() << " points read";
    for (size_t i = 0; i < seen.size() && i < want.size(); ++i)
      if (seen[i] != want[i]) {
        ADD_FAILURE() << "first difference at (" << i % expected.Width() << ", "
                      << i / expected.Width() << "): " << std::hex << seen[i] << " for " << want[i];
        break;
      }
    return false;
  }

  kttest::TXvfb FServer;
  std::unique_ptr<kttest::TXClient> FClient;
  std::unique_ptr<kttest::TX11Session> FSession;
};

TEST_F(X11Windows, AShownFormIsAWindowWithItsCaptionBoundsAndPicture) {
  Connect();
  auto form = rtl::New<vcl::TForm>(nullptr);
  form->SetCaption(u"Zählerstand");
  form->SetBounds(100, 50, 300, 200);
  form->SetColor(vcl::RGB(30, 120, 200));
  auto* shape = new vcl::TShape(form.get());
  shape->SetParent(form.get());
  shape->SetBounds(10, 10, 80, 40);
  shape->Brush().SetColor(vcl::clYellow);
  auto* button = new vcl::TButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(200, 160, 75, 25);
  button->SetCaption(u"OK");
  EXPECT_EQ(WindowOf(*form), 0u);  // no window before the first show

  form->Show();
  const auto id = static_cast<uint32_t>(WindowOf(*form));
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(ShowsItsPicture(*form));
  EXPECT_EQ(FClient->Property(id, "WM_NAME"), "Zählerstand");
  EXPECT_EQ(FClient->Property(id, "_NET_WM_NAME"), "Zählerstand");
  EXPECT_EQ(FClient->Bounds(id), winapi::Bounds(100, 50, 300, 200));

  // The window follows the form, and shows what the form now paints.
  form->SetBounds(40, 60, 320, 180);
  form->SetCaption(u"Renamed");
  shape->Brush().SetColor(vcl::clRed);
  form->Invalidate();
  EXPECT_TRUE(PumpUntil([&] { return FClient->Bounds(id) == winapi::Bounds(40, 60, 320, 180); }));
  // The picture goes last: once it is there, so is the caption.
  EXPECT_TRUE(ShowsItsPicture(*form));
  EXPECT_EQ(FClient->Property(id, "WM_NAME"), "Renamed");

  form->Hide();
  EXPECT_TRUE(PumpUntil([&] { return !FClient->Viewable(id); }));
  form.reset();
  EXPECT_TRUE(PumpUntil([&] { return !FClient->Exists(id); }));
}

TEST_F(X11Windows, AFormWithoutAreaIsTheSmallestWindow) {
  Connect();
  auto form = rtl::New<vcl::TForm>(nullptr);
  form->SetBounds(10, 10, 0, 50);  // a picture with rows but no points in them
  form->Show();
  const auto id = static_cast<uint32_t>(WindowOf(*form));
  EXPECT_TRUE(PumpUntil([&] { return FClient->Viewable(id); }));
  EXPECT_EQ(FClient->Bounds(id), winapi::Bounds(10, 10, 1, 50));
  form->SetBounds(10, 10, -5, 0);
  EXPECT_TRUE(PumpUntil([&] { return FClient->Bounds(id) == winapi::Bounds(10, 10, 1, 1); }));
  // One point wide, in a colour the window's background does not have: the picture is put.
  form->SetColor(vcl::clRed);
  form->SetBounds(10, 10, 1, 50);
  EXPECT_TRUE(ShowsItsPicture(*form));
}

TEST_F(X11Windows, OwnedFormsAreTransientForTheirOwnerAndDockedOnesHaveNoWindow) {
  Connect();
  auto owner = rtl::New<vcl::TForm>(nullptr);
  owner->SetBounds(0, 0, 200, 200);
  owner->Show();
  auto* dialog = new vcl::TForm(owner.get());
  dialog->SetBounds(20, 20, 100, 80);
  dialog->Show();
  const auto ownerId = static_cast<uint32_t>(WindowOf(*owner));
  const auto dialogId = static_cast<uint32_t>(WindowOf(*dialog));
  ASSERT_NE(dialogId, 0u);
  // One connection for both, made once: a backend that counted as lost until its reader
  // thread first ran was replaced under the owner, and the dialog's window, made on the new
  // connection, could not name its owner's.
  EXPECT_EQ(dialog->WindowBackend(), owner->WindowBackend());
  // Mapped after its properties were set: once it is on the screen, they are there.
  ASSERT_TRUE(PumpUntil([&] { return FClient->Viewable(dialogId); }));
  const std::string transient = FClient->Property(dialogId, "WM_TRANSIENT_FOR");
  ASSERT_EQ(transient.size(), 4u);
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(transient.data()), ownerId);

  // Docked into the owner, the form is drawn by its site and its window goes.
  dialog->ManualDock(owner.get());
  EXPECT_EQ(WindowOf(*dialog), 0u);
  EXPECT_TRUE(PumpUntil([&] { return !FClient->Exists(dialogId); }));
}

// The size hints a window manager reads: the flags (word 0), the minimum (words 5 and 6)
// and the maximum size (words 7 and 8), when the flags give them.
struct TSizeHintsSeen {
  bool HasMin = false, HasMax = false;
  uint32_t MinW = 0, MinH = 0, MaxW = 0, MaxH = 0;
  bool operator==(const TSizeHintsSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TSizeHintsSeen& h) {
  return out << "min " << h.HasMin << " " << h.MinW << "x" << h.MinH << ", max " << h.HasMax << " "
             << h.MaxW << "x" << h.MaxH;
}

TSizeHintsSeen SizeHintsOf(kttest::TXClient& client, uint32_t window) {
  const std::string bytes = client.Property(window, "WM_NORMAL_HINTS");
  TSizeHintsSeen seen;
  if (bytes.size() != 18 * 4) return seen;
  uint32_t v[18];
  std::memcpy(v, bytes.data(), sizeof v);
  seen.HasMin = (v[0] & (1u << 4)) != 0;
  seen.HasMax = (v[0] & (1u << 5)) != 0;
  if (seen.HasMin) seen.MinW = v[5], seen.MinH = v[6];
  if (seen.HasMax) seen.MaxW = v[7], seen.MaxH = v[8];
  return seen;
}

TEST_F(X11Windows, FormsWhoseBorderCannotBeDraggedKeepTheirSize) {
  Connect();
  struct TCase {
    vcl::TFormBorderStyle Border;
    bool Fixed;
  };
  for (const TCase c :
       {TCase{vcl::bsSizeable, false}, TCase{vcl::bsSizeToolWin, false}, TCase{vcl::bsDialog, true},
        TCase{vcl::bsToolWindow, true}, TCase{vcl::bsSingle, true}}) {
    SCOPED_TRACE(testing::Message() << "border style " << int{c.Border});
    auto form = rtl::New<vcl::TForm>(nullptr);
    form->SetBorderStyle(c.Border);
    form->SetBounds(30, 40, 220, 140);
    form->Show();
    const auto id = static_cast<uint32_t>(WindowOf(*form));
    // Set before the window is mapped.
    ASSERT_TRUE(PumpUntil([&] { return FClient->Viewable(id); }));
    const auto fixedAt = [&](uint32_t w, uint32_t h) {
      return c.Fixed ? TSizeHintsSeen{true, true, w, h, w, h} : TSizeHintsSeen{};
    };
    EXPECT_EQ(SizeHintsOf(*FClient, id), fixedAt(220, 140));
    // A fixed size the program changes stays fixed at the new one.
    form->SetBounds(30, 40, 260, 90);
    EXPECT_TRUE(PumpUntil([&] { return FClient->Bounds(id) == winapi::Bounds(30, 40, 260, 90); }));
    EXPECT_EQ(SizeHintsOf(*FClient, id), fixedAt(260, 90));
  }
}

// A picture larger than one request (1100 x 1000 points of 4 bytes, past 4 MiB) goes in
// pieces; the last rows are the last piece's.
TEST_F(X11Windows, AFormLargerThanOneRequestShowsWhole) {
  Connect();
  auto form = rtl::New<vcl::TForm>(nullptr);
  form->SetBounds(10, 10, 1100, 1000);
  form->SetColor(vcl::RGB(30, 120, 200));
  auto* shape = new vcl::TShape(form.get());
  shape->SetParent(form.get());
  shape->SetBounds(0, 960, 1100, 40);
  shape->Brush().SetColor(vcl::clYellow);
  form->Show();
  EXPECT_TRUE(ShowsItsPicture(*form));
}

// Records what reaches the form's window.
class TRecordingForm : public vcl::TForm {
 public:
  using vcl::TForm::TForm;
  std::vector<winapi::TPoint> Moves;
  int WindowMoves = 0;  // CM_WINDOWMOVED
  int Paints = 0;       // of the form's picture
  void PaintControl(vcl::TCanvas& canvas) override {
    ++Paints;
    vcl::TForm::PaintControl(canvas);
  }
  void WndProc(winapi::TMessage& m) override {
    if (m.Msg == vcl::CM_WINDOWMOVED) ++WindowMoves;
    if (m.Msg == winapi::WM_MOUSEMOVE)
      Moves.push_back({static_cast<int16_t>(winapi::LOWORD(static_cast<uintptr_t>(m.LParam))),
                       static_cast<int16_t>(winapi::HIWORD(static_cast<uintptr_t>(m.LParam)))});
    vcl::TForm::WndProc(m);
  }
};

TEST_F(X11Windows, KeysClicksMovesAndTheCloseRequestArriveAsMessages) {
  Connect();
  auto form = rtl::New<TRecordingForm>(nullptr);
  form->SetBounds(200, 100, 300, 200);
  form->SetKeyPreview(true);
  std::vector<winapi::WORD> down, up;
  std::u16string typed;
  form->OnKeyDown = [&](rtl::TObject*, winapi::WORD& key, vcl::TShiftState) {
    down.push_back(key);
  };
  form->OnKeyUp = [&](rtl::TObject*, winapi::WORD& key, vcl::TShiftState) { up.push_back(key); };
  form->OnKeyPress = [&](rtl::TObject*, char16_t& key) { typed += key; };
  auto* button = new vcl::TButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(100, 150, 75, 25);
  int clicks = 0;
  button->OnClick = [&](rtl::TObject*) { ++clicks; };
  int closes = 0;
  form->OnClose = [&](rtl::TObject*, vcl::TCloseAction&) { ++closes; };
  form->Show();
  ASSERT_TRUE(ShowsItsPicture(*form));
  const std::string id = std::to_string(WindowOf(*form));

  // The pointer over the window gives it the keyboard (no window manager: focus follows it).
  ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", id, "20", "30"}));
  ASSERT_TRUE(Tool({"xdotool", "key", "Escape", "Return", "Tab", "a", "5", "BackSpace", "F1"}));
  const std::vector<winapi::WORD> keys = {
      winapi::VK_ESCAPE, winapi::VK_RETURN, winapi::VK_TAB, 'A', '5', winapi::VK_BACK};
  EXPECT_TRUE(PumpUntil([&] { return up.size() >= keys.size(); }));
  EXPECT_EQ(down, keys);  // F1 is no key of the forms
  EXPECT_EQ(up, keys);
  EXPECT_EQ(typed, u"\x1b\r\ta5\b");
  EXPECT_TRUE(PumpUntil([&] {
    return !form->Moves.empty() && form->Moves.back() == winapi::TPoint{20, 30};
  }));

  // A click at the button's place in client coordinates.
  ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", id, "110", "160", "click", "1"}));
  EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));
  // A press on the button released elsewhere is no click.
  ASSERT_TRUE(
      Tool({"xdotool", "mousedown", "1", "mousemove", "--window", id, "10", "10", "mouseup", "1"}));
  EXPECT_TRUE(PumpUntil([&] {
    return !form->Moves.empty() && form->Moves.back() == winapi::TPoint{10, 10};
  }));
  EXPECT_EQ(clicks, 1);

  FClient->SendDeleteWindow(static_cast<uint32_t>(WindowOf(*form)));
  EXPECT_TRUE(PumpUntil([&] { return closes == 1; }));
  EXPECT_FALSE(form->Visible());
}

TEST_F(X11Windows, AFloodOfKeysArrivesWholeAndInOrder) {
  Connect();
  auto form = rtl::New<TRecordingForm>(nullptr);
  form->SetBounds(100, 100, 300, 200);
  form->SetKeyPreview(true);
  std::vector<winapi::WORD> down;
  size_t ups = 0;
  form->OnKeyDown = [&](rtl::TObject*, winapi::WORD& key, vcl::TShiftState) {
    down.push_back(key);
  };
  form->OnKeyUp = [&](rtl::TObject*, winapi::WORD&, vcl::TShiftState) { ++ups; };
  form->Show();
  ASSERT_TRUE(ShowsItsPicture(*form));

  // Letters and digits in turn, 5,000 presses, each with its release.
  std::vector<xcb_keycode_t> codes;
  std::vector<winapi::WORD> want;
  for (int i = 0; i < 5000; ++i) {
    const int n = i % 36;
    const auto symbol = static_cast<xcb_keysym_t>(n < 26 ? 'a' + n : '0' + n - 26);
    codes.push_back(FClient->KeyCode(symbol));
    ASSERT_NE(codes.back(), 0) << "no key for " << symbol;
    want.push_back(static_cast<winapi::WORD>(n < 26 ? 'A' + n : symbol));
  }
  const int paintsBefore = form->Paints;
  FClient->SendKeys(static_cast<uint32_t>(WindowOf(*form)), codes);
  EXPECT_TRUE(PumpUntil([&] { return ups >= want.size(); }, 120000)) << ups << " releases";
  EXPECT_EQ(down, want);
  EXPECT_EQ(ups, want.size());
  // The form repaints after each message; its window takes a picture once what was queued
  // has run, not 10,000 times.
  EXPECT_LT(form->Paints - paintsBefore, 500);
  EXPECT_TRUE(ShowsItsPicture(*form));
}

// The server goes while a form is shown modally: ShowModal raises an error naming the
// display. Should the error not come within half a minute, the test's thread is woken (and
// the test fails) by a close request.
class X11LostDisplay : public X11Windows, public ::testing::WithParamInterface<int> {};

TEST_P(X11LostDisplay, EndsTheModalLoopWithAnError) {
  Connect();
  auto form = rtl::New<TRecordingForm>(nullptr);
  form->SetBounds(10, 10, 200, 100);
  std::atomic<bool> killed{false}, returned{false}, rescued{false};
  std::thread killer;
  form->OnShow = [&](rtl::TObject*) {
    const auto id = static_cast<uint32_t>(WindowOf(*form));
    const winapi::HWND handle = form->Handle();
    killer = std::thread([&, id, handle] {
      kttest::TXClient client(FServer.Name());
      const bool shown = kttest::WaitFor([&] { return client.Viewable(id); }, 10000);
      killed = true;
      FServer.Kill(GetParam());
      if (!kttest::WaitFor([&] { return returned.load(); }, 30000) || !shown) {
        rescued = true;
        winapi::PostMessageW(handle, winapi::WM_CLOSE, 0, 0);
      }
    });
  };
  std::string error;
  try {
    form->ShowModal();
  } catch (const rtl::EInOutError& e) {
    error = e.what();
    EXPECT_TRUE(killed.load()) << "raised while the server was there";
  } catch (const std::exception& e) {
    ADD_FAILURE() << "another error: " << e.what();
  }
  returned = true;
  killer.join();
  EXPECT_FALSE(rescued) << "the modal loop went on after the server had gone";
  EXPECT_EQ(error, "The connection to the X display " + FServer.Name() + " was lost");
  EXPECT_FALSE(form->WindowBackend()->Connected());
}

INSTANTIATE_TEST_SUITE_P(BySignal, X11LostDisplay, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(signal.param == SIGTERM ? "TERM" : "KILL");
                         });

TEST_F(X11Windows, AFloodOfMovesReachesTheFormAsItsLastFewAndUncoveredPlacesShowAgain) {
  Connect();
  auto form = rtl::New<TRecordingForm>(nullptr);
  form->SetBounds(0, 0, 200, 100);
  auto* shape = new vcl::TShape(form.get());
  shape->SetParent(form.get());
  shape->SetBounds(0, 0, 600, 500);  // as large as the form grows
  shape->Brush().SetColor(vcl::clYellow);
  form->Show();
  ASSERT_TRUE(ShowsItsPicture(*form));
  const auto id = static_cast<uint32_t>(WindowOf(*form));

  // Each size in turn uncovers rows the window had not shown.
  constexpr int kMoves = 300;
  std::vector<winapi::TRect> steps;
  for (int i = 1; i <= kMoves; ++i) steps.push_back(winapi::Bounds(i, i, 200 + i, 100 + i));
  FClient->Configure(id, steps);
  const winapi::TRect last = steps.back();
  EXPECT_TRUE(PumpUntil([&] { return form->BoundsRect() == last; }, 60000));
  EXPECT_LT(form->WindowMoves, kMoves / 10);
  EXPECT_TRUE(ShowsItsPicture(*form));

  // Two places uncovered at once are both shown again, with no paint by the form.
  const auto at = [&](int32_t x, int32_t y) {
    return winapi::Bounds(kMoves + x, kMoves + y, 30, 20);
  };
  FClient->Destroy({FClient->Cover(at(10, 10)), FClient->Cover(at(150, 300))});
  EXPECT_TRUE(ShowsItsPicture(*form));
}

TEST_F(X11Windows, MonitorsAndDensitiesComeFromTheServer) {
  // Two monitors set by hand (the server's own one for its screen then drops out): 960 px
  // over 254 mm is 96 PPI, over 127 mm 192 PPI; the left one is primary.
  ASSERT_TRUE(Tool({"xrandr", "--setmonitor", "Right", "960/127x1080/143+960+0", "none"}));
  ASSERT_TRUE(Tool({"xrandr", "--setmonitor", "*Left", "960/254x1080/286+0+0", "none"}));
  Connect();
  {
    const winapi::TDisplaySettings& d = winapi::DisplaySettings();
    ASSERT_EQ(d.Monitors.size(), 2u);
    EXPECT_EQ(d.Monitors[0], winapi::Bounds(0, 0, 960, 1080));
    EXPECT_EQ(d.Monitors[1], winapi::Bounds(960, 0, 960, 1080));
    EXPECT_EQ(d.MonitorPPI(0), 96);
    EXPECT_EQ(d.MonitorPPI(1), 192);
    EXPECT_EQ(d.PixelsPerInch, 96);                  // the primary monitor's
    EXPECT_EQ(d.MonitorWorkArea(1), d.Monitors[1]);  // no _NET_WORKAREA: the bounds
    vcl::TMonitor second = vcl::Screen().Monitors(1);
    EXPECT_EQ(second.PixelsPerInch, 192);
    EXPECT_FALSE(second.Primary);
  }
  FSession.reset();

  // A desktop's work area and Xft.dpi: every monitor at the resource's density.
  FClient->SetRootCardinals("_NET_WORKAREA", {0, 30, 1920, 1050});
  FClient->SetRootString("RESOURCE_MANAGER", "Xft.antialias:\t1\nXft.dpi:\t144\n");
  Connect();
  const winapi::TDisplaySettings& d = winapi::DisplaySettings();
  ASSERT_EQ(d.Monitors.size(), 2u);
  EXPECT_EQ(d.PixelsPerInch, 144);
  EXPECT_EQ(d.MonitorPPI(1), 144);
  EXPECT_EQ(d.MonitorWorkArea(0), winapi::Bounds(0, 30, 960, 1050));
  EXPECT_EQ(d.MonitorWorkArea(1), winapi::Bounds(960, 30, 960, 1050));
}

TEST_F(X11Windows, SettingsTheProgramMadeOrResetAreKeptUntilReadOnPurpose) {
  FClient->SetRootString("RESOURCE_MANAGER", "Xft.dpi:\t144\n");
  winapi::ResetDisplaySettings();
  winapi::DisplaySettings().PixelsPerInch = 120;
  winapi::Settings().WindowSystem = winapi::TWindowSystem::X11;
  winapi::Settings().DisplayName = FServer.Name();
  std::shared_ptr<vcl::TWindowBackend> backend = vcl::CurrentWindowBackend();
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(winapi::DisplaySettings().PixelsPerInch, 120);
  EXPECT_EQ(winapi::DisplaySettings().Monitors, winapi::TDisplaySettings{}.Monitors);
  backend->ReadDisplaySettings();
  EXPECT_EQ(winapi::DisplaySettings().PixelsPerInch, 144);
  EXPECT_EQ(winapi::DisplaySettings().Monitors, (std::vector{winapi::Bounds(0, 0, 1920, 1080)}));
  backend.reset();
  FSession = std::make_unique<kttest::TX11Session>(FServer.Name());  // puts everything back
}

TEST_F(X11Windows, AFormMovedOntoAMonitorOfAnotherDensityHearsOfIt) {
  ASSERT_TRUE(Tool({"xrandr", "--setmonitor", "*Left", "960/254x1080/286+0+0", "none"}));
  ASSERT_TRUE(Tool({"xrandr", "--setmonitor", "Right", "960/127x1080/143+960+0", "none"}));
  Connect();
  auto form = rtl::New<vcl::TForm>(nullptr);
  form->SetBounds(100, 100, 200, 100);
  std::vector<std::pair<int32_t, int32_t>> changes;
  form->OnAfterMonitorDpiChanged = [&](rtl::TObject*, int32_t oldDPI, int32_t newDPI) {
    changes.emplace_back(oldDPI, newDPI);
  };
  form->Show();
  ASSERT_TRUE(ShowsItsPicture(*form));
  const std::string id = std::to_string(WindowOf(*form));

  // Within the first monitor: the form takes the position, no density change.
  ASSERT_TRUE(Tool({"xdotool", "windowmove", id, "300", "200"}));
  EXPECT_TRUE(PumpUntil([&] { return form->Left() == 300 && form->Top() == 200; }));
  EXPECT_TRUE(changes.empty());
  // Its centre onto the second monitor, and back.
  ASSERT_TRUE(Tool({"xdotool", "windowmove", id, "1200", "200"}));
  EXPECT_TRUE(PumpUntil([&] { return form->CurrentPPI() == 192; }));
  EXPECT_EQ(form->Left(), 1200);
  ASSERT_TRUE(Tool({"xdotool", "windowmove", id, "100", "200"}));
  EXPECT_TRUE(PumpUntil([&] { return form->CurrentPPI() == 96; }));
  EXPECT_EQ(changes, (std::vector<std::pair<int32_t, int32_t>>{{96, 192}, {192, 96}}));
  // A resize by the window system reaches the form too.
  ASSERT_TRUE(Tool({"xdotool", "windowsize", id, "250", "120"}));
  EXPECT_TRUE(PumpUntil([&] { return form->Width() == 250 && form->Height() == 120; }));
}

TEST_F(X11Windows, WithoutADisplayEverythingStaysHeadless) {
  // Headless by the setting, although a display is there.
  winapi::ResetDisplaySettings();
  winapi::Settings().WindowSystem = winapi::TWindowSystem::Headless;
  winapi::Settings().DisplayName = FServer.Name();
  EXPECT_EQ(vcl::CurrentWindowBackend(), nullptr);
  {
    auto form = rtl::New<vcl::TForm>(nullptr);
    form->Show();
    EXPECT_EQ(form->WindowBackend(), nullptr);
  }
  // A display that cannot be reached, and Auto without any display.
  winapi::Settings().WindowSystem = winapi::TWindowSystem::X11;
  winapi::Settings().DisplayName = ":65000";
  EXPECT_EQ(vcl::CurrentWindowBackend(), nullptr);
  const char* saved = std::getenv("DISPLAY");
  const std::string savedDisplay = saved != nullptr ? saved : "";
  ::unsetenv("DISPLAY");
  winapi::Settings().WindowSystem = winapi::TWindowSystem::Auto;
  winapi::Settings().DisplayName.clear();
  EXPECT_EQ(vcl::CurrentWindowBackend(), nullptr);
  if (saved != nullptr) ::setenv("DISPLAY", savedDisplay.c_str(), 1);
  EXPECT_EQ(winapi::DisplaySettings(), winapi::TDisplaySettings{});
}

}  // namespace
