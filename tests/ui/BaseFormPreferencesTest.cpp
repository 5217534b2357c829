/*
 * Checks how a form loads and saves its placement, visibility and dock site through preference
 * stores. Most tests fill the main or default store in FStores, run ProcessPreferences or a show
 * and close, and then compare the form's bounds and flags with the stored values. Event logs kept
 * by the stores and the forms show the order of hooks, loads, saves and store releases. A form may
 * save once more when it is freed, so the stores and logs it uses have to outlive it. The last
 * part also runs against a real ini file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doZeraDazivod23/platform/rtl/IniFiles.h>
#include <doZeraDazivod23/platform/vcl/StdCtrls.h>
#include <doZeraDazivod23/ui/ktBaseForm.h>
#include "FormSupport.h"
#include "support/Files.h"

namespace {

using kttest::Log;
using kttest::TStores;
using kttest::TTestForm;

// The section is "Form5." followed by the form's class name, so a form of another class does not
// read what Store writes here.
const rtl::String kSection = u"Form5.TTestForm";
const TktxPreferencesTypes kPlacement{ktPtFormPos, ktPtFormSize};

// FStores belongs to the fixture, so it outlives the forms that a test body holds, including any
// save made while they are destroyed.
class Preferences : public kttest::DisplayTest {
 protected:
  TStores FStores;

  // The bounds 100, 50, 400 x 300 are what later checks expect when a load leaves the rectangle
  // alone. They are set after construction, so with peAtCreate they overwrite whatever the load at
  // creation applied; such tests call ProcessPreferences(ktPaLoad) themselves.
  rtl::Owned<TTestForm> MakeForm(TktxPreferencesTypes prefs = kPlacement,
                                 TktxPreferencesLoadEvent event = peAtShowOnce) {
    auto form = rtl::New<TTestForm>(nullptr, &FStores, prefs, event);
    form->SetBounds(100, 50, 400, 300);
    return form;
  }
  // Writes the rectangle only. Maximized, Visible and Dock5 stay absent unless a test adds them,
  // and the values go in raw, with no scaling to 96 PPI.
  void Store(rtl::TMemIniFile& ini, int32_t l, int32_t t, int32_t w, int32_t h) {
    ini.WriteInteger(kSection, u"Left", l);
    ini.WriteInteger(kSection, u"Top", t);
    ini.WriteInteger(kSection, u"Width", w);
    ini.WriteInteger(kSection, u"Height", h);
  }
};

TEST_F(Preferences, AFormThatKeepsNothingNeverAsksForAStore) {
  {
    // The inner block frees the form before the counters are read, so destruction is covered as
    // well as show, close and an explicit load.
    auto form = rtl::New<TTestForm>(nullptr, &FStores);
    EXPECT_TRUE(form->Preferences().Empty());
    EXPECT_EQ(form->PrefEvent(), peAtShowOnce);
    form->Show();
    form->Close();
    form->ProcessPreferences(ktPaLoad);
  }
  EXPECT_EQ(FStores.Asks, 0);
  EXPECT_EQ(FStores.Main.Text(), u"");
}

TEST_F(Preferences, SaveWritesAllSevenKeysInOrderWithSizesAt96PPI) {
  auto site = rtl::New<vcl::TForm>(nullptr);
  auto* panel = new vcl::TWinControl(site.get());
  panel->SetName(u"DockPanel");
  auto form = MakeForm({ktPtFormVisibility});  // one kind only: still all seven keys
  form->ManualDock(panel);
  form->ProcessPreferences(ktPaSave);
  // Docked into DockPanel, the form writes that control's name under Dock5; an undocked form
  // writes an empty value there.
  EXPECT_EQ(FStores.Writes(), (Log{"Left=100", "Top=50", "Maximized=0", "Visible=0",
                                   "Dock5=DockPanel", "Width=400", "Height=300"}));
  // Default store asked for first, released after the main one.
  EXPECT_EQ(FStores.Events.back(), "free main");
  EXPECT_TRUE(form->PrefIsSaved());
  form->ManualDock(nullptr);
}

// One square form per case, so Width and Stored serve for the height too. At 192 PPI the divisor
// is 2: 5 gives 2.5 and is stored as 2, while 7 gives 3.5 and is stored as 4. At 144 PPI, 451 /
// 1.5 is 300.67 and is stored as 301.
struct SizeCase {
  int32_t PPI;
  int32_t Width;   // at the form's density
  int32_t Stored;  // at 96 PPI
};

class SavedSizes : public Preferences, public ::testing::WithParamInterface<SizeCase> {};

// Width at 96 PPI = rounded(Width / (PPI / 96)), halves to even.
TEST_P(SavedSizes, AreDesignValuesAt96PPI) {
  const SizeCase c = GetParam();
  SetScreenPPI(c.PPI);
  auto form = MakeForm();
  form->SetBounds(0, 0, c.Width, c.Width);
  ASSERT_EQ(form->GetCurrentFormPPI(), c.PPI);
  form->ProcessPreferences(ktPaSave);
  EXPECT_EQ(FStores.Main.ReadInteger(kSection, u"Width", -1), c.Stored);
  EXPECT_EQ(FStores.Main.ReadInteger(kSection, u"Height", -1), c.Stored);
}

INSTANTIATE_TEST_SUITE_P(Densities, SavedSizes,
                         ::testing::Values(SizeCase{96, 400, 400}, SizeCase{144, 450, 300},
                                           SizeCase{144, 451, 301}, SizeCase{192, 5, 2},
                                           SizeCase{192, 7, 4}, SizeCase{120, 250, 200}));

TEST_F(Preferences, PlacementRoundTripsAt96And144PPI) {
  for (int32_t ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    SetScreenPPI(ppi);
    // Without this the second round could pass on values left by the first.
    FStores.Main.Clear();
    {
      auto form = MakeForm();
      form->SetBounds(30, 40, 450, 330);
      form->Show();
      // With peAtShowOnce this first close does the save. At 144 PPI it stores 300 x 220 for 450 x
      // 330, and the next form's first show scales that back up.
      form->Close();
    }
    auto again = MakeForm();
    again->Show();
    EXPECT_EQ(again->BoundsRect(), winapi::Bounds(30, 40, 450, 330));
  }
}

TEST_F(Preferences, StoredValuesScaleFrom96PPIUnlessEqualToTheCurrentOnes) {
  // Screen and form at 144: sizes scale, positions stay.
  SetScreenPPI(144);
  {
    auto form = MakeForm();
    Store(FStores.Main, 10, 20, 300, 400);  // Height 400 differs, Width 300 differs
    form->ProcessPreferences(ktPaLoad);
    // Both sizes differ from the current 400 x 300 at this density or get scaled by 1.5 here: 300
    // becomes 450 and 400 becomes 600.
    EXPECT_EQ(form->BoundsRect(), winapi::Bounds(10, 20, 450, 600));
    // A stored value equal to the current one is taken as it is.
    Store(FStores.Main, 10, 20, 450, 200);
    form->ProcessPreferences(ktPaLoad);
    // The width of 450 matches the form's current width and is kept, where scaling would have made
    // it 675. The height of 200 differs from 600 and becomes 300.
    EXPECT_EQ(form->BoundsRect(), winapi::Bounds(10, 20, 450, 300));
  }
  // Form at 144 on a 96 PPI screen: positions scale too.
  SetScreenPPI(96);
  auto form = MakeForm();
  form->Show();
  kttest::DisplayTest::SendDpi(*form, 144, winapi::Bounds(100, 50, 600, 450));
  ASSERT_EQ(form->GetCurrentFormPPI(), 144);
  FStores.Main.Clear();
  Store(FStores.Main, 30, 40, 300, 200);
  form->ProcessPreferences(ktPaLoad);
  // All four values are multiplied by 144 / 96: 30 becomes 45, 40 becomes 60, 300 becomes 450 and
  // 200 becomes 300.
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(45, 60, 450, 300));
}

// Applied tells whether the stored rectangle should replace the form's own bounds or be ignored as
// a whole.
struct MonitorCase {
  const char* Name;
  int32_t Left, Top, Width, Height;
  bool Applied;
};

class Monitors : public Preferences, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(Monitors, ARectangleIsAppliedWhenACornerIsOnAMonitor) {
  winapi::DisplaySettings().Monitors = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
  const MonitorCase c = GetParam();
  auto form = MakeForm();
  Store(FStores.Main, c.Left, c.Top, c.Width, c.Height);
  form->ProcessPreferences(ktPaLoad);
  EXPECT_EQ(form->BoundsRect(), c.Applied ? winapi::Bounds(c.Left, c.Top, c.Width, c.Height)
                                          : winapi::Bounds(100, 50, 400, 300));
}

// The right and bottom edges of a monitor do not belong to it. BottomRightOnTheFarEdges ends at
// -100 + 2020 = 1920 and -100 + 1180 = 1080, and y 1080 is already below both monitors.
// OnlyBottomRightOn ends at (100, 100) and counts. In FarEdgePast32Bits the right edge would be
// 2147483650, above the largest int32_t, and the rectangle is refused although its top-left corner
// is on a monitor.
INSTANTIATE_TEST_SUITE_P(
    Corners, Monitors,
    ::testing::Values(MonitorCase{"TopLeftOnFirst", 10, 10, 500, 400, true},
                      MonitorCase{"TopLeftOnSecond", 3000, 10, 2000, 400, true},
                      MonitorCase{"OnlyBottomRightOn", -500, -400, 600, 500, true},
                      MonitorCase{"RightEdgeIsOutside", 3840, 0, 10, 10, false},
                      MonitorCase{"BottomRightOnTheFarEdges", -100, -100, 2020, 1180, false},
                      MonitorCase{"OffEveryMonitor", 5000, 5000, 300, 200, false},
                      MonitorCase{"FarEdgePast32Bits", 10, 10, 2147483640, 10, false}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST_F(Preferences, DefaultStoreServesFormsWithoutASectionButNeverMDIChildren) {
  FStores.GiveDefault = true;
  Store(FStores.Default, 1, 2, 300, 200);
  FStores.Default.WriteBool(kSection, u"Visible", false);
  auto form = MakeForm({ktPtFormPos, ktPtFormSize, ktPtFormVisibility}, peAtCreate);
  form->Show();  // loads nothing: the load at creation is over
  // The main store has no section for this form yet, so this explicit load falls back to the
  // default store and hides the form that Show has just made visible.
  form->ProcessPreferences(ktPaLoad);
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(1, 2, 300, 200));
  EXPECT_FALSE(form->Visible());  // hidden by the preference

  // With a section of its own in the main store, the default is not read.
  FStores.Main.WriteInteger(kSection, u"Left", 7);
  form->ProcessPreferences(ktPaLoad);
  EXPECT_EQ(form->Left(), 7);
  EXPECT_TRUE(form->Visible());  // the main section has no "Visible": default true

  // An MDI child reads the main store and only what is not placement.
  FStores.Main.Clear();
  FStores.Default.WriteBool(kSection, u"Visible", true);  // would show it if it were read
  auto child = MakeForm({ktPtFormPos, ktPtFormSize, ktPtFormVisibility}, peAtCreate);
  // The style is set after the load at creation has run, and the main store is filled later still,
  // so the explicit load below is the one that meets both.
  child->SetFormStyle(vcl::fsMDIChild);
  Store(FStores.Main, 9, 9, 99, 99);
  FStores.Main.WriteBool(kSection, u"Maximized", true);
  FStores.Main.WriteBool(kSection, u"Visible", false);
  child->Show();
  child->ProcessPreferences(ktPaLoad);
  // Neither the rectangle nor Maximized is taken from the main store, but Visible is: the child
  // ends up hidden even though the default store says true.
  EXPECT_EQ(child->BoundsRect(), winapi::Bounds(100, 50, 400, 300));
  EXPECT_EQ(child->WindowState(), vcl::wsNormal);
  EXPECT_FALSE(child->Visible());
}

TEST_F(Preferences, MaximizedSkipsTheRectangle) {
  // A rectangle that would be easy to notice if it were applied; the bounds checked below are
  // still those from MakeForm.
  Store(FStores.Main, 1, 2, 3, 4);
  FStores.Main.WriteBool(kSection, u"Maximized", true);
  auto form = MakeForm();
  form->ProcessPreferences(ktPaLoad);
  EXPECT_EQ(form->WindowState(), vcl::wsMaximized);
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(100, 50, 400, 300));
  form->ProcessPreferences(ktPaSave);
  EXPECT_TRUE(FStores.Main.ReadBool(kSection, u"Maximized", false));
}

// peAtCreate loads once during construction and saves at destruction. peAtShowOnce loads at the
// first show and saves at the first close, leaving later rounds alone; if the form was never
// shown, it saves at destruction without having loaded. peAtShow loads at every show and saves at
// every close, with nothing left to do when freed.
TEST_F(Preferences, LoadAndSaveMomentsOfTheThreeEvents) {
  struct Case {
    TktxPreferencesLoadEvent Event;
    int Rounds;  // shows and closes before the form is freed
    Log Expected;
  };
  const Case cases[] = {
      {peAtCreate, 2, {"load", "show", "close", "show", "close", "free", "save"}},
      {peAtShowOnce, 2, {"show", "load", "close", "save", "show", "close", "free"}},
      {peAtShowOnce, 0, {"free", "save"}},
      {peAtShow, 2, {"show", "load", "close", "save", "show", "load", "close", "save", "free"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "event " << int(c.Event) << ", rounds " << c.Rounds);
    // Declared before the form, which keeps a pointer to it and still writes "save" to it while
    // being destroyed.
    Log trace;
    auto form = rtl::New<TTestForm>(nullptr, &FStores, kPlacement, c.Event, &trace);
    for (int round = 0; round < c.Rounds; ++round) {
      trace.push_back("show");
      form->Show();
      trace.push_back("close");
      form->Close();
    }
    trace.push_back("free");
    form.reset();
    Log moments;
    // The form also logs its other hooks, such as "before" and "resources", so only the five
    // moments being compared are kept.
    for (const auto& e : trace)
      if (e == "load" || e == "save" || e == "show" || e == "close" || e == "free")
        moments.push_back(e);
    EXPECT_EQ(moments, c.Expected);
  }
}

TEST_F(Preferences, AFailingSaveIsSwallowedAndResetsInstead) {
  FStores.FailWrites = true;
  auto form = MakeForm();
  form->Show();
  form->Close();  // peAtShowOnce: the save at close fails
  EXPECT_FALSE(form->PrefIsSaved());
  EXPECT_FALSE(form->PrefIsLocked());
  EXPECT_EQ(form->Hooks.back(), "reset");
  // Not saved yet, so destruction tries again.
  form->Hooks.clear();
  // A restore on its own runs the same reset hook that a failed save ends with.
  form->ProcessPreferences(ktPaRestore);
  EXPECT_EQ(form->Hooks, (Log{"reset"}));
  kttest::Log* trace = &FStores.Events;
  trace->clear();
  form.reset();
  // No write is logged because the writes still fail. The store is released all the same, and the
  // error does not escape from the destructor.
  EXPECT_EQ(*trace, (Log{"free main"}));  // asked and released again at destruction
}

TEST_F(Preferences, DockSiteIsFoundByNameFromTheOwner) {
  auto owner = rtl::New<vcl::TForm>(nullptr);
  auto* panel = new vcl::TWinControl(owner.get());
  panel->SetName(u"Panel1");
  auto* label = new vcl::TLabel(owner.get());
  label->SetName(u"Label1");
  // release() gives up the local handle, since the owner passed to the constructor frees the form.
  auto* form =
      rtl::New<TTestForm>(owner.get(), &FStores, TktxPreferencesTypes{ktPtFormDockInfo}).release();

  // The lower-case spelling still finds Panel1: component names are compared without regard to
  // case.
  FStores.Main.WriteString(kSection, u"Dock5", u"panel1");
  form->ProcessPreferences(ktPaLoad);
  EXPECT_EQ(form->HostDockSite(), panel);
  FStores.Main.DeleteKey(kSection, u"Dock5");  // no name: nothing found, nothing changes
  form->ProcessPreferences(ktPaLoad);
  EXPECT_EQ(form->HostDockSite(), panel);
  FStores.Main.WriteString(kSection, u"Dock5", u"NoSuchPanel");
  form->ProcessPreferences(ktPaLoad);
  EXPECT_EQ(form->HostDockSite(), panel);

  // A component that is no window control: the cast error, after the lock and the stores.
  FStores.GiveDefault = true;
  FStores.Events.clear();
  FStores.Main.WriteString(kSection, u"Dock5", u"Label1");
  EXPECT_THROW(form->ProcessPreferences(ktPaLoad), rtl::EInvalidCast);
  EXPECT_FALSE(form->PrefIsLocked());
  // Both stores are released although the load threw, the main one first.
  EXPECT_EQ(FStores.Events, (Log{"free main", "free default"}));
  form->ManualDock(nullptr);
}

TEST_F(Preferences, StoresOfAnotherKindOrNoneDoNothing) {
  struct TNotAnIni : rtl::TObject {
    RTL_CLASS(TNotAnIni, rtl::TObject)
  };
  class TOddForm : public TTestForm {
    RTL_CLASS(TOddForm, TTestForm)
   public:
    using TTestForm::TTestForm;
    // Returns an object that is not an ini store, for the main and the default request alike. The
    // load and the save have to notice the type and leave the form as it is.
    rtl::Owned<rtl::TObject> GetPreferencesStorage(bool) override { return rtl::New<TNotAnIni>(); }
  };
  auto odd = rtl::New<TOddForm>(nullptr, nullptr, kPlacement);
  odd->SetBounds(1, 2, 3, 4);
  odd->ProcessPreferences(ktPaLoad);
  odd->ProcessPreferences(ktPaSave);
  EXPECT_EQ(odd->BoundsRect(), winapi::Bounds(1, 2, 3, 4));
  EXPECT_TRUE(odd->PrefIsLoaded());  // the load ran, and did nothing

  // A default store alone is not enough: with no main store the load does not run, yet the default
  // store already obtained is still released. The three hooks checked below come from
  // construction.
  FStores.GiveMain = false;
  FStores.GiveDefault = true;
  auto form = MakeForm();
  form->ProcessPreferences(ktPaLoad);
  EXPECT_FALSE(form->PrefIsLoaded());
  EXPECT_EQ(FStores.Events, (Log{"free default"}));
  EXPECT_EQ(form->Hooks, (Log{"before", "after", "resources"}));  // no load
}

TEST_F(Preferences, ReplacedPreferencesComeBackAlsoAfterAnError) {
  auto form = MakeForm({ktPtFormPos});
  Store(FStores.Main, 5, 6, 300, 200);
  // The set passed here stands in for the form's own during this one call. Only the size is
  // applied, so Left and Top stay at 100 and 50 although the form itself keeps positions.
  form->ProcessPreferences(ktPaLoad, {ktPtFormSize});
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(100, 50, 300, 200));
  EXPECT_EQ(form->Preferences(), TktxPreferencesTypes{ktPtFormPos});

  FStores.Main.WriteString(kSection, u"Dock5", u"Panel");
  auto owner = rtl::New<vcl::TForm>(nullptr);
  auto* notAWindow = new vcl::TLabel(owner.get());
  notAWindow->SetName(u"Panel");
  auto* owned =
      rtl::New<TTestForm>(owner.get(), &FStores, TktxPreferencesTypes{ktPtFormPos}).release();
  EXPECT_THROW(owned->ProcessPreferences(ktPaLoad, {ktPtFormDockInfo}), rtl::EInvalidCast);
  EXPECT_EQ(owned->Preferences(), TktxPreferencesTypes{ktPtFormPos});

  // The caller's stores: the lock is held during the load and cleared after, also on error.
  auto main = rtl::New<kttest::TProxyIni>(FStores.Main, FStores.Events, "caller's");
  bool lockedInside = false;
  // Loading Visible as true shows the form, so OnShow runs in the middle of the load and can read
  // the lock there.
  owned->OnShow = [&](rtl::TObject*) { lockedInside = owned->PrefIsLocked(); };
  FStores.Main.WriteBool(kSection, u"Visible", true);
  owned->LoadFormPrefType(main.get(), nullptr, {ktPtFormVisibility});
  EXPECT_TRUE(lockedInside);
  EXPECT_FALSE(owned->PrefIsLocked());
  // Loading from stores supplied by the caller does not mark the form as loaded, and the save
  // below does not mark it as saved.
  EXPECT_FALSE(owned->PrefIsLoaded());
  EXPECT_THROW(owned->LoadFormPrefType(main.get(), nullptr, {ktPtFormDockInfo}), rtl::EInvalidCast);
  EXPECT_FALSE(owned->PrefIsLocked());
  owned->SaveFormPrefType(main.get(), nullptr, {ktPtFormDockInfo});
  EXPECT_FALSE(owned->PrefIsSaved());
  EXPECT_EQ(owned->Preferences(), TktxPreferencesTypes{ktPtFormPos});
}

// Neither inner form has stores of its own: one reaches the top form through its owner, the other
// through its parent. Each of the three requests asks the top form's stores once, including the
// one that gets nothing, hence asks + 3.
TEST_F(Preferences, EmbeddedAndOwnedFormsUseTheStoreOfTheirContainer) {
  auto top = rtl::New<TTestForm>(nullptr, &FStores, kPlacement);
  auto* owned = rtl::New<TTestForm>(top.get(), nullptr, kPlacement).release();
  auto* embedded = rtl::New<TTestForm>(nullptr, nullptr, kPlacement).release();
  embedded->SetParent(top.get());
  const int asks = FStores.Asks;
  EXPECT_TRUE(owned->GetPreferencesStorage(false));
  EXPECT_TRUE(embedded->GetPreferencesStorage(true) == nullptr);  // the top gives no default
  FStores.GiveDefault = true;
  EXPECT_TRUE(embedded->GetPreferencesStorage(true));
  EXPECT_EQ(FStores.Asks, asks + 3);
  // A chain that leads back to the form gives none instead of looping.
  auto loose = rtl::New<TTestForm>(nullptr, nullptr, kPlacement);
  auto* inner = rtl::New<TTestForm>(loose.get(), nullptr, kPlacement).release();
  // This closes a loop: loose has inner as parent, and inner has loose as owner. The request has
  // to end with no store. The parent is cleared again afterwards, before loose is destroyed
  // together with the form it owns.
  loose->SetParent(inner);
  EXPECT_FALSE(loose->GetPreferencesStorage(false));
  loose->SetParent(nullptr);
}

TEST_F(Preferences, AnIniFileKeepsThePlacementAcrossForms) {
  kttest::TempDir dir;
  const rtl::String file = rtl::Utf8ToString((dir.Path() / "forms.ini").string());
  class TFileForm : public TktBaseForm {
    RTL_CLASS(TFileForm, TktBaseForm)
   public:
    TFileForm(rtl::TComponent* owner, rtl::String file)
        : TktBaseForm(owner), FFile(std::move(file)) {}
    // The kinds come from this override, so Preferences() returns them without a set being passed
    // to the constructor.
    TktxPreferencesTypes GetAvailablePreferences() override { return {ktPtFormPos, ktPtFormSize}; }
    rtl::Owned<rtl::TObject> GetPreferencesStorage(bool aDefault) override {
      if (aDefault) return nullptr;
      // Each request opens the file anew and hands ownership to the caller. With no default store,
      // the main one is the only source.
      return rtl::New<rtl::TIniFile>(FFile);
    }

   private:
    rtl::String FFile;
  };
  SetScreenPPI(144);
  {
    auto form = rtl::New<TFileForm>(nullptr, file);
    EXPECT_EQ(form->Preferences(), (TktxPreferencesTypes{ktPtFormPos, ktPtFormSize}));
    form->SetBounds(60, 70, 450, 600);
  }  // never shown: saved at destruction
  // Both screen and form are at 144 PPI, so positions are written as they are and sizes are
  // divided by 1.5: 450 becomes 300 and 600 becomes 400.
  EXPECT_EQ(kttest::ReadFile(dir.Path() / "forms.ini"),
            "[Form5.TFileForm]\nLeft=60\nTop=70\nMaximized=0\nVisible=0\nDock5=\n"
            "Width=300\nHeight=400\n");
  auto form = rtl::New<TFileForm>(nullptr, file);
  form->Show();
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(60, 70, 450, 600));
}

// Where each load and save falls among the form's own steps and the platform's events.
TEST_F(Preferences, LoadsAndSavesSitBetweenTheRightSteps) {
  Log trace;
  const auto watch = [&trace](TTestForm& form) {
    form.OnShow = [&trace](rtl::TObject*) { trace.push_back("OnShow"); };
    form.OnClose = [&trace](rtl::TObject*, vcl::TCloseAction&) { trace.push_back("OnClose"); };
    form.OnDestroy = [&trace](rtl::TObject*) { trace.push_back("OnDestroy"); };
  };
  {
    auto form = rtl::New<TTestForm>(nullptr, &FStores, kPlacement, peAtShowOnce, &trace);
    watch(*form);
    // Drops the hooks logged during construction, so the comparison starts at the show.
    trace.clear();
    form->Show();
    form->Close();
    // The load is done before OnShow, so a handler sees the restored placement. The save follows
    // OnClose, so it picks up what that handler changed.
    EXPECT_EQ(trace,
              (Log{"show before load", "load", "show after load", "OnShow", "OnClose", "save"}));
  }
  trace.clear();
  {
    // At creation the load comes after the first density update and before the texts.
    auto form = rtl::New<TTestForm>(nullptr, &FStores, kPlacement, peAtCreate, &trace);
    EXPECT_EQ(trace, (Log{"before", "after", "load", "resources"}));
    watch(*form);
    trace.clear();
  }
  // The save at destruction runs after OnDestroy, while the form can still reach its stores and
  // its log.
  EXPECT_EQ(trace, (Log{"OnDestroy", "save"}));
}

TEST_F(Preferences, StoresAreAskedForDefaultFirstAndReleasedMainFirst) {
  class TOrderForm : public TTestForm {
    RTL_CLASS(TOrderForm, TTestForm)
   public:
    using TTestForm::TTestForm;
    Log Asked;
    rtl::Owned<rtl::TObject> GetPreferencesStorage(bool aDefault) override {
      Asked.push_back(aDefault ? "default" : "main");
      return TTestForm::GetPreferencesStorage(aDefault);
    }
  };
  FStores.GiveDefault = true;
  auto form = rtl::New<TOrderForm>(nullptr, &FStores, kPlacement);
  form->ProcessPreferences(ktPaSave);
  EXPECT_EQ(form->Asked, (Log{"default", "main"}));
  EXPECT_EQ(FStores.Events.back(), "free default");
  // The releases follow the writes in the same log, so only the last two entries are compared.
  EXPECT_EQ(FStores.Events[FStores.Events.size() - 2], "free main");
}

// A load that shows the form runs no second load from the show, even at peAtShow.
TEST_F(Preferences, ALoadThatShowsTheFormDoesNotLoadAgain) {
  FStores.Main.WriteBool(kSection, u"Visible", true);
  auto form = MakeForm({ktPtFormVisibility}, peAtShow);
  form->Hooks.clear();
  form->ProcessPreferences(ktPaLoad);
  EXPECT_TRUE(form->Visible());
  // One "load" only: the show it causes goes through both show hooks without starting another,
  // although peAtShow otherwise loads at every show.
  EXPECT_EQ(form->Hooks, (Log{"load", "show before load", "show after load"}));
  EXPECT_FALSE(form->PrefIsLocked());
}

// Stored values that land on a half scale to the even neighbour.
TEST_F(Preferences, LoadedSizesRoundHalvesToEven) {
  SetScreenPPI(144);
  auto form = MakeForm();
  Store(FStores.Main, 10, 20, 3, 5);  // 4.5 and 7.5
  form->ProcessPreferences(ktPaLoad);
  // Rounding halves upwards would make the width 5 instead of 4, and cutting off the fraction
  // would make the height 7 instead of 8.
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(10, 20, 4, 8));
}

}  // namespace
