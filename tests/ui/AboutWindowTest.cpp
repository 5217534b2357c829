// The about dialog in a window on an X display (each test's own Xvfb): it appears at the
// display's density, closes by keyboard, mouse and the window's close request, and rescales
// when moved onto a denser monitor; `kt about --show` as a user runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/ui/ktAbout.h>
#include "platform/vcl/WindowBackendInterface.h"
#include "support/XClient.h"
#include "support/Xvfb.h"
#ifdef KT_BINARY
#include "support/KtProcess.h"
#endif

namespace {

using kttest::PumpUntil;

// Polls check() for up to ten seconds; from any thread.
bool WaitFor(const std::function<bool()>& check) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!check()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class AboutWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FServer.Start()) GTEST_SKIP() << FServer.Error();
    if (kttest::FindProgram("xdotool").empty())
      GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    FClient = std::make_unique<kttest::TXClient>(FServer.Name());
    ASSERT_TRUE(FClient->Ok());
  }
  void TearDown() override {
    if (FInitialized) Finalize();
    FSession.reset();
    FClient.reset();
    FServer.Stop();
  }
  void Connect() {
    FSession = std::make_unique<kttest::TX11Session>(FServer.Name());
    ASSERT_NE(vcl::CurrentWindowBackend(), nullptr);
    Initialize();
    FInitialized = true;
  }
  static uint32_t WindowOf(const vcl::TCustomForm& form) {
    return static_cast<uint32_t>(form.WindowBackend()->NativeWindow(form));
  }

  kttest::TXvfb FServer;
  std::unique_ptr<kttest::TXClient> FClient;
  std::unique_ptr<kttest::TX11Session> FSession;
  bool FInitialized = false;
};

// What a user thread saw of the modal dialog before acting on it.
struct TSeen {
  bool Viewable = false;
  bool PictureMatches = false;
  std::string Title;
  winapi::TRect Bounds{};
};

// Shows the dialog modally; once it is shown a user, on a thread of its own and with a
// connection of its own, waits for the window, looks at it and then acts (act gets the
// window's id as text). Returns the modal result.
vcl::TModalResult ShowAndAct(const std::string& display, TktxAboutForm& form, TSeen& seen,
                             const std::function<void(const std::string& id)>& act) {
  std::thread user;
  form.OnShow = [&](rtl::TObject*) {
    const uint32_t id = static_cast<uint32_t>(form.WindowBackend()->NativeWindow(form));
    vcl::TBitmap picture;
    vcl::RenderFormImage(form, picture);
    std::vector<uint32_t> want;
    for (int32_t y = 0; y < picture.Height(); ++y)
      want.insert(want.end(), picture.ScanLine(y), picture.ScanLine(y) + picture.Width());
    const int32_t w = picture.Width(), h = picture.Height();
    user = std::thread([&, id, want, w, h] {
      kttest::TXClient client(display);
      seen.Viewable = WaitFor([&] { return client.Viewable(id); });
      seen.PictureMatches = WaitFor([&] { return client.Picture(id, w, h) == want; });
      seen.Title = client.Property(id, "WM_NAME");
      seen.Bounds = client.Bounds(id);
      act(std::to_string(id));
    });
  };
  vcl::TModalResult result = vcl::mrNone;
  try {
    result = form.ShowModal();
  } catch (...) {
    user.join();
    throw;
  }
  user.join();
  return result;
}

TEST_F(AboutWindow, AppearsAtTheDisplaysDensityAndClosesByKeyboardMouseOrCloseRequest) {
  FClient->SetRootString("RESOURCE_MANAGER", "Xft.dpi:\t144\n");
  Connect();
  auto form = rtl::New<TktxAboutForm>(nullptr);
  EXPECT_EQ(form->CurrentFormPPI(), 144);
  ASSERT_EQ(form->Width(), 392);
  ASSERT_EQ(form->Height(), 398);

  TSeen seen;
  const std::string display = FServer.Name();
  const vcl::TModalResult byEscape = ShowAndAct(display, *form, seen, [&](const std::string& id) {
    FServer.Run({"xdotool", "mousemove", "--window", id, "5", "5", "key", "Escape"});
  });
  EXPECT_EQ(byEscape, vcl::mrCancel);
  EXPECT_TRUE(seen.Viewable);
  EXPECT_TRUE(seen.PictureMatches);
  EXPECT_EQ(seen.Title, rtl::StringToUtf8(form->Caption()));
  EXPECT_FALSE(seen.Title.empty());
  // Centred on the 1920 x 1080 screen at its size for 144 PPI.
  EXPECT_EQ(seen.Bounds, winapi::Bounds((1920 - 392) / 2, (1080 - 398) / 2, 392, 398));

  const int32_t x = form->Button1->Left() + form->Button1->Width() / 2;
  const int32_t y = form->Button1->Top() + form->Button1->Height() / 2;
  const vcl::TModalResult byClick = ShowAndAct(display, *form, seen, [&](const std::string& id) {
    FServer.Run({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y),
                 "click", "1"});
  });
  EXPECT_EQ(byClick, vcl::mrOk);

  const vcl::TModalResult byClose = ShowAndAct(display, *form, seen, [&](const std::string& id) {
    kttest::TXClient(display).SendDeleteWindow(static_cast<uint32_t>(std::stoul(id)));
  });
  EXPECT_EQ(byClose, vcl::mrCancel);
}

TEST_F(AboutWindow, MovedOntoADenserMonitorItRescalesAndBack) {
  ASSERT_EQ(FServer.Run({"xrandr", "--setmonitor", "*Left", "960/254x1080/286+0+0", "none"}), 0);
  ASSERT_EQ(FServer.Run({"xrandr", "--setmonitor", "Right", "960/127x1080/143+960+0", "none"}), 0);
  Connect();
  auto form = rtl::New<TktxAboutForm>(nullptr);
  form->Show();
  const uint32_t id = WindowOf(*form);
  // Centred on the primary monitor, at 96 PPI.
  EXPECT_TRUE(PumpUntil([&] { return FClient->Viewable(id); }));
  EXPECT_EQ(FClient->Bounds(id), winapi::Bounds((960 - 261) / 2, (1080 - 265) / 2, 261, 265));

  ASSERT_EQ(FServer.Run({"xdotool", "windowmove", std::to_string(id), "1200", "300"}), 0);
  EXPECT_TRUE(PumpUntil([&] { return form->CurrentFormPPI() == 192; }));
  EXPECT_EQ(form->Width(), 522);
  EXPECT_EQ(form->Height(), 530);
  EXPECT_EQ(form->Button1->Width(), 150);
  EXPECT_EQ(form->Left(), 1200);
  EXPECT_TRUE(
      PumpUntil([&] { return FClient->Bounds(id) == winapi::Bounds(1200, 300, 522, 530); }));

  ASSERT_EQ(FServer.Run({"xdotool", "windowmove", std::to_string(id), "100", "300"}), 0);
  EXPECT_TRUE(PumpUntil([&] { return form->CurrentFormPPI() == 96; }));
  EXPECT_EQ(form->Width(), 261);
  EXPECT_EQ(form->Height(), 265);
  EXPECT_TRUE(PumpUntil([&] { return FClient->Bounds(id) == winapi::Bounds(100, 300, 261, 265); }));
}

#ifdef KT_BINARY

// Runs kt with DISPLAY set (or unset, for an empty display) while a user closes the dialog.
class TKtWithDisplay {
 public:
  explicit TKtWithDisplay(const std::string& display) {
    if (const char* old = std::getenv("DISPLAY")) FOld = old, FHadOld = true;
    if (display.empty())
      ::unsetenv("DISPLAY");
    else
      ::setenv("DISPLAY", display.c_str(), 1);
  }
  ~TKtWithDisplay() {
    if (FHadOld)
      ::setenv("DISPLAY", FOld.c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }

 private:
  std::string FOld;
  bool FHadOld = false;
};

TEST_F(AboutWindow, KtAboutShowPrintsTheResultOfHowTheUserClosedIt) {
  // kt takes the display's density: 144 PPI.
  FClient->SetRootString("RESOURCE_MANAGER", "Xft.dpi:\t144\n");
  const std::string display = FServer.Name();
  std::vector<winapi::TRect> seen;
  // The user: finds kt's window, notes where it is, then acts on it.
  const auto user = [&](const std::function<void(const std::string& id)>& act) {
    return std::thread([&, act] {
      std::string id;
      WaitFor([&] {
        std::string out;
        FServer.Run({"xdotool", "search", "--onlyvisible", "--classname", "^kt$"}, &out);
        id = out.substr(0, out.find('\n'));
        return !id.empty();
      });
      if (id.empty()) return;
      seen.push_back(kttest::TXClient(display).Bounds(static_cast<uint32_t>(std::stoul(id))));
      act(id);
    });
  };
  TKtWithDisplay env(display);
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Act;
    const char* Result;
  };
  // The OK button's centre at 144 PPI: 1.5 x (93 + 75 / 2, 232 + 25 / 2).
  const TCase cases[] = {
      {"Escape",
       [&](const std::string& id) {
         FServer.Run({"xdotool", "mousemove", "--window", id, "5", "5", "key", "Escape"});
       },
       "modal result: 2 (Cancel)\n"},
      {"OK",
       [&](const std::string& id) {
         FServer.Run({"xdotool", "mousemove", "--window", id, "195", "366", "click", "1"});
       },
       "modal result: 1 (OK)\n"},
      {"close request",
       [&](const std::string& id) {
         kttest::TXClient(display).SendDeleteWindow(static_cast<uint32_t>(std::stoul(id)));
       },
       "modal result: 2 (Cancel)\n"},
  };
  for (const TCase& c : cases) {
    std::thread acting = user(c.Act);
    const kttest::KtResult r = kttest::RunKt({"about", "--show"});
    acting.join();
    EXPECT_EQ(r.ExitCode, 0) << c.Name << ": " << r.Err;
    EXPECT_EQ(r.Out, c.Result) << c.Name;
  }
  // Centred on the screen at the dialog's size for 144 PPI, each time.
  EXPECT_EQ(seen, std::vector<winapi::TRect>(std::size(cases), winapi::Bounds(764, 341, 392, 398)));
}

TEST(KtAboutShow, WithoutADisplayItSaysSo) {
  TKtWithDisplay env("");
  const kttest::KtResult r = kttest::RunKt({"about", "--show"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_NE(r.Err.find("no X display"), std::string::npos) << r.Err;
}

#endif

}  // namespace
