// Help topics, the help path, the viewer call, and what the unit's set-up and tear-down do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include "LocalizationSupport.h"

namespace {

using kttest::CountingListener;

struct ViewerCall {
  winapi::HWND Handle;
  rtl::String Path;
  winapi::UINT Command;
  uintptr_t Data;
};
std::vector<ViewerCall> gViewerCalls;

// Reached through a void pointer in the module table, so the compiler cannot check this signature
// against the one the caller uses.
winapi::HWND StandInHtmlHelpW(winapi::HWND caller, const char16_t* file, winapi::UINT command,
                              uintptr_t data) {
  gViewerCalls.push_back({caller, file, command, data});
  return 0;
}

// Without the entry the module can still be loaded, but a search for HtmlHelpW in it fails.
winapi::HMODULE RegisterViewer(bool withEntry) {
  winapi::TModuleInfo info;
  info.Name = u"hhctrl.ocx";
  if (withEntry) info.Procs.push_back({"HtmlHelpW", reinterpret_cast<void*>(&StandInHtmlHelpW)});
  return winapi::RegisterModule(info);
}

// The link /proc/self/exe names the running program. The slash is added because parent_path drops
// it and the tests append file names directly.
rtl::String ExecutableFolder() {
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  return rtl::Utf8ToString(exe.parent_path().string() + "/");
}

// Objects whose class names the topics refer to.
class TAboutBox : public rtl::TObject {
  RTL_CLASS(TAboutBox, rtl::TObject)
};
class TFancyAboutBox : public TAboutBox {
  RTL_CLASS(TFancyAboutBox, TAboutBox)
};

// Restarts the resources unit around each test so that one test's state does not reach the next,
// and sets the application handle to 0x4242, the caller that Shown expects in each recorded call.
class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::RestartResourcesUnit();
    gViewerCalls.clear();
    winapi::Settings().ApplicationHandle = 0x4242;
  }
  void TearDown() override {
    kttest::RestartResourcesUnit();
    // Viewer stays 0 in tests that register no module, and then there is nothing to unregister.
    if (Viewer != 0) winapi::UnregisterModule(Viewer);
    winapi::Settings().ApplicationHandle = 0;
  }
  // The paths the viewer was asked to show; each call must carry command 1 and data 0.
  std::vector<rtl::String> Shown() {
    std::vector<rtl::String> paths;
    for (const ViewerCall& call : gViewerCalls) {
      EXPECT_EQ(call.Handle, 0x4242u);
      EXPECT_EQ(call.Command, 1u);
      EXPECT_EQ(call.Data, 0u);
      paths.push_back(call.Path);
    }
    return paths;
  }
  winapi::HMODULE Viewer = 0;
};

TEST_F(Help, PathIsTheExecutablesFolderTheHelpFileAndTheFirstMatchingTopic) {
  Viewer = RegisterViewer(true);
  auto store = rtl::New<TktStringResources>();
  TAboutBox about;
  TFancyAboutBox fancy;
  store->Help(&about);  // no topics at all
  // This topic wins over the exact spelling registered later: names are compared without regard to
  // case, and the first match in order of registration is taken.
  store->RegisterHelpTopic(u"tABOUTbOX", u"about.htm");
  store->RegisterHelpTopic(TktHelpTopic{u"TOther", u"other.htm"});
  store->RegisterHelpTopic(u"TAboutBox", u"second.htm");
  store->Help(&about);
  store->Help(&fancy);  // the most derived class's name, with no topic of its own
  store->Help(nullptr);
  store->SetHelpFile(u"Guide.vov");
  store->Help(&about);

  const rtl::String folder = ExecutableFolder();
  // Five Help calls give four paths. Without a matching topic the help file itself is shown, and a
  // null object shows nothing.
  EXPECT_EQ(Shown(),
            (std::vector<rtl::String>{folder + u"RUZazo.vov", folder + u"RUZazo.vov::/about.htm",
                                      folder + u"RUZazo.vov", folder + u"Guide.vov::/about.htm"}));
}

TEST_F(Help, UnregisterHelpTopicRemovesEveryTopicOfTheNameAndKeepsTheOrder) {
  auto store = rtl::New<TktStringResources>();
  store->RegisterHelpTopic(u"TA", u"1");
  store->RegisterHelpTopic(u"TB", u"2");
  store->RegisterHelpTopic(u"ta", u"3");
  store->RegisterHelpTopic(u"TC", u"4");
  store->UnregisterHelpTopic(u"TX");
  EXPECT_EQ(store->HelpTopics().size(), 4u);
  // Ta matches both TA and ta, at places 0 and 2, so one call takes the list from four topics to
  // two.
  store->UnregisterHelpTopic(u"Ta");
  ASSERT_EQ(store->HelpTopics().size(), 2u);
  EXPECT_EQ(store->HelpTopics()[0].Topic, u"2");
  EXPECT_EQ(store->HelpTopics()[1].Topic, u"4");
}

TEST_F(Help, AMissingViewerDoesNothingAndIsLookedForAgain) {
  // No viewer is registered yet. The failed search must not be remembered, or the next call would
  // not find the module registered below.
  ktDisplayHHTopic(1, u"first");
  EXPECT_TRUE(gViewerCalls.empty());
  Viewer = RegisterViewer(true);
  ktDisplayHHTopic(0x4242, u"second");
  ktDisplayHHTopic(0x4242, u"third");
  EXPECT_EQ(Shown(), (std::vector<rtl::String>{u"second", u"third"}));
  EXPECT_EQ(winapi::LoadCount(Viewer), 1);  // loaded once, kept
}

// Unlike a missing module, one that loads without the entry settles the matter: the second call
// neither loads it again nor searches for the entry.
TEST_F(Help, AViewerWithoutTheEntryStaysLoadedAndIsNeverCalled) {
  Viewer = RegisterViewer(false);
  ktDisplayHHTopic(0x4242, u"one");
  EXPECT_EQ(winapi::LoadCount(Viewer), 1);
  RegisterViewer(true);  // the entry appears later: the module is not looked at again
  ktDisplayHHTopic(0x4242, u"two");
  EXPECT_TRUE(gViewerCalls.empty());
  EXPECT_EQ(winapi::LoadCount(Viewer), 1);
}

// Does nothing, since the test only needs a procedure that the registry can hold.
void ApplyNothing(TktStringResources&) {}

TEST_F(Help, TearDownReleasesTheRegistryTheStoreAndTheViewer) {
  Viewer = RegisterViewer(true);
  ktDisplayHHTopic(0x4242, u"page");
  TktStringResources::Register(u"de", ApplyNothing);
  TktStringResources& store = ktStringResources();
  CountingListener listener;
  store.AddListener(listener);
  store.AddOrSet(u"k", u"v");
  EXPECT_EQ(listener.Count, 1);

  // The reference store is dead after this call, so the checks below fetch the store anew through
  // ktStringResources().
  ktResources::Finalization();
  EXPECT_EQ(TktStringResources::FRegistredLanguages, nullptr);
  EXPECT_THROW(TktStringResources::Register(u"de", ApplyNothing), rtl::EInvalidOperation);
  EXPECT_EQ(winapi::LoadCount(Viewer), 0);
  EXPECT_EQ(listener.Count, 1);  // the store went without telling anyone

  ktResources::initialization();
  ASSERT_NE(TktStringResources::FRegistredLanguages, nullptr);
  EXPECT_TRUE(TktStringResources::RegistredLanguages().empty());
  // An unknown key comes back as its own text, so getting k instead of v shows that the old entry
  // is gone.
  EXPECT_EQ(ktStringResources().Get(u"k"), u"k");  // a new, empty store
  ktDisplayHHTopic(0x4242, u"again");
  // The count went from 1 to 0 at Finalization and is 1 again because the new unit loaded the
  // viewer for itself.
  EXPECT_EQ(winapi::LoadCount(Viewer), 1);
  EXPECT_EQ(Shown(), (std::vector<rtl::String>{u"page", u"again"}));
}

}  // namespace
