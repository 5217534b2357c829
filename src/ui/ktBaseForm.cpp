/*
 * Gives forms two services: keeping their placement in a preferences store, and following changes
 * of display density. FPrefEvent decides whether ProcessPreferences loads at creation or at show,
 * and saves at close or at destruction; the store comes from GetPreferencesStorage, which asks the
 * parent form and then the owner form. A density message that arrives before the first show is
 * kept in FSavedPPI and sent again by DoShow, and one that arrives during another change is
 * replayed when that change ends. Controls that support IktxDPIAwareControl are told the new
 * density by a walk over the control tree.
 */
#include <doZeraDazivod23/ui/ktBaseForm.h>

#include <climits>
#include <cmath>
#include <limits>
#include <utility>

#include <doZeraDazivod23/core/ktUtils.h>
#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/IniFiles.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/vcl/Screen.h>
#include <doZeraDazivod23/ui/ktDPIAwareInt.h>

#include "ui/ktDPIRounding.h"

namespace {

using ktui::kDesignPPI;
using ktui::RoundHalfEven;

// rounded(ppi x value / 96) for a stored value that differs from the current one.
int32_t ScaleStored(int32_t value, int32_t current, int32_t ppi) {
  // A value equal to the current one is already in the form's pixels, as when the key was absent
  // and the read fell back to it. Scaling it would enlarge the form at each load.
  if (value == current) return value;
  return RoundHalfEven(static_cast<double>(int64_t{ppi} * value) / kDesignPPI);
}

// The size of a control at a density, from its size at the screen's.
int32_t ScaleFromScreen(int32_t size, int32_t ppi, int32_t screenPPI) {
  // The 64-bit product cannot overflow. A width of 400 at a 96 PPI screen becomes 400 x 144 / 96 =
  // 600 at 144.
  return RoundHalfEven(static_cast<double>(int64_t{size} * ppi) / screenPPI);
}

// Tests two corners, top left and bottom right; either one on a monitor is enough. Right and
// bottom edges are exclusive: on a monitor spanning 0 to 1920, x = 1919 is inside and 1920 is not.
bool OnSomeMonitor(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  const auto inside = [](const winapi::TRect& r, int64_t x, int64_t y) {
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
  };
  vcl::TScreen& screen = vcl::Screen();
  for (int32_t i = 0; i < screen.MonitorCount(); ++i) {
    const winapi::TRect bounds = screen.Monitors(i).BoundsRect;
    if (inside(bounds, left, top) || inside(bounds, right, bottom)) return true;
  }
  return false;
}

// Walks the controls below root, children in index order. enter(child) runs first and says
// whether to go into a window control's children; leave(child) runs after them (for every
// child, entered or not). Iterative, so deep trees cannot exhaust the stack; the child lists
// are read afresh at each step, so controls that come or go meanwhile are handled.
template <class Enter, class Leave>
void WalkControls(vcl::TWinControl& root, Enter enter, Leave leave) {
  struct Frame {
    vcl::TWinControl* Node;
    vcl::TControl* Self;  // the child that this frame walks into (null for root)
    int32_t Next;
  };
  std::vector<Frame> stack{{&root, nullptr, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.Next >= top.Node->ControlCount()) {
      // Read before pop_back destroys the frame that top refers to.
      vcl::TControl* finished = top.Self;
      stack.pop_back();
      if (finished != nullptr) leave(finished);
      continue;
    }
    // The index moves on before any callback runs, so the walk advances whatever the callback
    // does. top must not be used after the push_back below, which may move the frames.
    vcl::TControl* child = top.Node->Controls(top.Next++);
    if (child == nullptr) continue;
    auto* wc = dynamic_cast<vcl::TWinControl*>(child);
    // Only window controls are offered to enter; any other control goes straight to leave. Callers
    // that work in enter must handle the rest in leave.
    if (wc != nullptr && enter(child))
      stack.push_back({wc, child, 0});
    else
      leave(child);
  }
}

void TellDensity(vcl::TControl* control, int32_t ppi) {
  if (auto* aware = vcl::Supports<IktxDPIAwareControl>(control)) aware->UpdateControlPPI(ppi);
}

// Puts the preferences back when the call ends, also when it raises.
class TPreferencesScope {
 public:
  // Writes the field directly rather than through SetPreferences, so a temporary set does not
  // count as the form's own choice.
  TPreferencesScope(TktxPreferencesTypes& field, TktxPreferencesTypes replacement)
      : FField(field), FSaved(std::exchange(field, replacement)) {}
  ~TPreferencesScope() { FField = FSaved; }
  TPreferencesScope(const TPreferencesScope&) = delete;
  TPreferencesScope& operator=(const TPreferencesScope&) = delete;

 private:
  TktxPreferencesTypes& FField;
  TktxPreferencesTypes FSaved;
};

}  // namespace

TktxMessageObject::~TktxMessageObject() = default;

// --- Construction and destruction ------------------------------------------------------

TktBaseForm::TktBaseForm(rtl::TComponent* AOwner) : vcl::TForm(AOwner) {}

TktBaseForm::~TktBaseForm() = default;

void TktBaseForm::AfterConstruction() {
  // The class's choice of preferences, unless the descendant's constructor made its own.
  if (!FPreferencesChosen) FPreferences = GetAvailablePreferences();
  // Runs once the descendant's constructor is done, so its controls exist. The density is settled
  // before the preferences load, because LoadFormPreferences scales sizes by it, and the texts
  // come last.
  vcl::TForm::AfterConstruction();
  BeforePPIChange();
  DoUpdateFormPPI(GetCurrentScreenPPI());
  AfterPPIChange();
  if (FPrefEvent == peAtCreate) ProcessPreferences(ktPaLoad);
  UpdateResouces();
}

void TktBaseForm::FormDestroying() {
  vcl::TForm::FormDestroying();
  // With peAtShowOnce this catches a form whose close brought no successful save. peAtShow is
  // absent because DoClose saves at each close.
  if ((FPrefEvent == peAtCreate || FPrefEvent == peAtShowOnce) && !FPrefIsSaved)
    ProcessPreferences(ktPaSave);
  FHostedControls.clear();
}

void TktBaseForm::SetPreferences(TktxPreferencesTypes value) {
  // An empty set counts as a choice too: AfterConstruction then leaves it alone and
  // ProcessPreferences does nothing.
  FPreferences = value;
  FPreferencesChosen = true;
}

// --- Preferences -----------------------------------------------------------------------

void TktBaseForm::ProcessPreferences(TktxPreferencesAction aPrefArction) {
  // The lock stops re-entry: applying preferences can show or move the form, and a load or save
  // set off by that returns here.
  if (FPreferences.Empty() || FPrefIsLocked) return;
  rtl::Owned<rtl::TObject> defaults = GetPreferencesStorage(true);
  rtl::Owned<rtl::TObject> main = GetPreferencesStorage(false);
  if (!main) return;
  // Used by both the normal and the failing end, so that an exception can neither leave the form
  // locked nor keep the stores open.
  const auto release = [&] {
    FPrefIsLocked = false;
    main.reset();
    defaults.reset();
  };
  FPrefIsLocked = true;
  try {
    switch (aPrefArction) {
      case ktPaLoad:
        LoadFormPreferences(main.get(), defaults.get());
        FPrefIsLoaded = true;
        break;
      case ktPaSave:
        try {
          SaveFormPreferences(main.get(), defaults.get());
          FPrefIsSaved = true;
        } catch (...) {
          // A failed save is not reported. FPrefIsSaved stays false, so a later close or the
          // destruction may try again.
          ResetFormPreferences(main.get());
        }
        break;
      case ktPaRestore:
        ResetFormPreferences(main.get());
        break;
    }
  } catch (...) {
    release();
    throw;
  }
  release();
}

void TktBaseForm::ProcessPreferences(TktxPreferencesAction aPrefArction,
                                     TktxPreferencesTypes PrefTyp) {
  TPreferencesScope scope(FPreferences, PrefTyp);
  ProcessPreferences(aPrefArction);
}

void TktBaseForm::LoadFormPrefType(rtl::TObject* PreferencesStorage,
                                   rtl::TObject* DefPreferencesStorage,
                                   TktxPreferencesTypes PrefTyp) {
  TPreferencesScope scope(FPreferences, PrefTyp);
  // The caller supplies the stores, so ProcessPreferences and its lock are bypassed and the lock
  // is set here. FPrefIsLoaded is not touched: this load does not count as the one of
  // peAtShowOnce.
  FPrefIsLocked = true;
  try {
    LoadFormPreferences(PreferencesStorage, DefPreferencesStorage);
  } catch (...) {
    FPrefIsLocked = false;
    throw;
  }
  FPrefIsLocked = false;
}

void TktBaseForm::SaveFormPrefType(rtl::TObject* PreferencesStorage,
                                   rtl::TObject* DefPreferencesStorage,
                                   TktxPreferencesTypes PrefTyp) {
  TPreferencesScope scope(FPreferences, PrefTyp);
  SaveFormPreferences(PreferencesStorage, DefPreferencesStorage);
}

void TktBaseForm::LoadFormPreferences(rtl::TObject* PreferencesStorage,
                                      rtl::TObject* DefPreferencesStorage) {
  auto* store = dynamic_cast<rtl::TCustomIniFile*>(PreferencesStorage);
  if (store == nullptr) return;
  const rtl::String section = GetFormSectionName();
  // The window state, position and size of an MDI child are left alone; docking and visibility
  // below still apply to it.
  if (FormStyle() != vcl::fsMDIChild) {
    // A default store of another kind than an ini store is not used.
    auto* defaults = dynamic_cast<rtl::TCustomIniFile*>(DefPreferencesStorage);
    // The default store replaces the main one as a whole, also for the docking and visibility
    // reads below, and only when the main store has no section for this form.
    if (defaults != nullptr && !store->SectionExists(section)) store = defaults;
    if (store->ReadBool(section, u"Maximized", false)) {
      SetWindowState(vcl::wsMaximized);
    } else {
      // The current bounds serve as read defaults, so an absent key or a preference outside the
      // set leaves its value unchanged.
      int32_t l = Left(), t = Top(), w = Width(), h = Height();
      if (FPreferences.Contains(ktPtFormPos)) {
        l = store->ReadInteger(section, u"Left", l);
        t = store->ReadInteger(section, u"Top", t);
      }
      if (FPreferences.Contains(ktPtFormSize)) {
        w = store->ReadInteger(section, u"Width", w);
        h = store->ReadInteger(section, u"Height", h);
      }
      const int32_t ppi = GetCurrentFormPPI();
      if (ppi != GetCurrentScreenPPI()) {
        l = ScaleStored(l, Left(), ppi);
        t = ScaleStored(t, Top(), ppi);
      }
      // Undoes the division in SaveFormPreferences: a width of 900 at 144 PPI is stored as 600 and
      // comes back as 600 x 144 / 96 = 900.
      w = ScaleStored(w, Width(), ppi);
      h = ScaleStored(h, Height(), ppi);
      // A rectangle whose far edges leave the 32-bit range lies on no monitor either.
      const int64_t right = int64_t{l} + w, bottom = int64_t{t} + h;
      const bool representable =
          right >= INT32_MIN && right <= INT32_MAX && bottom >= INT32_MIN && bottom <= INT32_MAX;
      // Otherwise the form keeps its present bounds, for instance when the monitor it was saved on
      // is gone.
      if (representable && OnSomeMonitor(l, t, right, bottom)) SetBounds(l, t, w, h);
    }
  }
  if (FPreferences.Contains(ktPtFormDockInfo)) {
    const rtl::String site = store->ReadString(section, u"Dock5", rtl::String());
    // A site that is not found leaves the form undocked. One that is no window control raises,
    // which also skips the visibility below.
    if (rtl::TComponent* found = ktFindComponent(Owner(), site)) {
      auto* control = dynamic_cast<vcl::TWinControl*>(found);
      if (control == nullptr) throw rtl::EInvalidCast(u"Invalid class typecast");
      ManualDock(control, nullptr, vcl::alNone);
    }
  }
  if (FPreferences.Contains(ktPtFormVisibility)) {
    const bool visible = store->ReadBool(section, u"Visible", true);
    // A load from the show step cannot change Visible there: it does so once the step ends.
    if (InShowStep() && visible != Visible())
      FPendingVisible = visible;
    else
      SetVisible(visible);
  }
}

void TktBaseForm::ShowStepDone() {
  vcl::TForm::ShowStepDone();
  if (!FPendingVisible) return;
  // Taken and cleared before SetVisible, which may start another show step that ends here again.
  const bool visible = *FPendingVisible;
  FPendingVisible.reset();
  SetVisible(visible);
}

void TktBaseForm::SaveFormPreferences(rtl::TObject* PreferencesStorage, rtl::TObject*) {
  auto* store = dynamic_cast<rtl::TCustomIniFile*>(PreferencesStorage);
  if (store == nullptr) return;
  const rtl::String section = GetFormSectionName();
  // Sizes are stored as at 96 PPI so that they fit any later density. Every key is written
  // whatever FPreferences holds; the set filters on loading.
  const double scale = GetCurrentFormPPI() / static_cast<double>(kDesignPPI);
  vcl::TWinControl* site = HostDockSite();
  store->WriteInteger(section, u"Left", Left());
  store->WriteInteger(section, u"Top", Top());
  store->WriteBool(section, u"Maximized", WindowState() == vcl::wsMaximized);
  store->WriteBool(section, u"Visible", Visible());
  store->WriteString(section, u"Dock5", site != nullptr ? site->Name() : rtl::String());
  store->WriteInteger(section, u"Width", RoundHalfEven(Width() / scale));
  store->WriteInteger(section, u"Height", RoundHalfEven(Height() / scale));
}

void TktBaseForm::ResetFormPreferences(rtl::TObject*) {}

rtl::String TktBaseForm::GetFormSectionName() {
  // Keyed by class, so forms of one class that use the same store share a section and the last
  // save wins.
  return u"Form5." + ClassName();
}

TktxPreferencesTypes TktBaseForm::GetAvailablePreferences() {
  return {};
}

rtl::Owned<rtl::TObject> TktBaseForm::GetPreferencesStorage(bool aDefault) {
  // A parent or owner chain that leads back here has no store to give.
  if (FAskingStorage) return nullptr;
  // Must be cleared on every way out, the raising one included, or the form would answer null from
  // then on. This class holds no store of its own; a descendant's override ends the search by
  // returning one.
  FAskingStorage = true;
  rtl::Owned<rtl::TObject> store;
  try {
    if (auto* parent = dynamic_cast<TktBaseForm*>(Parent()))
      store = parent->GetPreferencesStorage(aDefault);
    if (!store)
      if (auto* owner = dynamic_cast<TktBaseForm*>(Owner()))
        store = owner->GetPreferencesStorage(aDefault);
  } catch (...) {
    FAskingStorage = false;
    throw;
  }
  FAskingStorage = false;
  return store;
}

// --- Show and close --------------------------------------------------------------------

void TktBaseForm::DoShow() {
  // The hooks enclose the load and the density update, and OnShow follows them, so its handler
  // sees the restored form.
  FormShowBeforeLoad();
  if (FPrefEvent == peAtShow || (FPrefEvent == peAtShowOnce && !FPrefIsLoaded))
    ProcessPreferences(ktPaLoad);
  // Skipped while a saved density waits, since the message sent below brings the controls to that
  // one.
  if (FNeedUpdatePPI && FSavedPPI == 0) DoUpdateFormPPI(GetCurrentFormPPI());
  FormShowAfterLoad();
  vcl::TForm::DoShow();
  FShowed = true;
  if (FSavedPPI > 0) {
    const int32_t s = FSavedPPI;
    const int32_t screenPPI = GetCurrentScreenPPI();
    winapi::TRect rect{Left(), Top(), Left() + ScaleFromScreen(Width(), s, screenPPI),
                       Top() + ScaleFromScreen(Height(), s, screenPPI)};
    // Cleared before sending, because HandleDpiChange stops early while a density is still
    // waiting. FShowed is already true, so the message is handled instead of being saved again.
    FSavedPPI = 0;
    const auto ppi = static_cast<winapi::WORD>(s);
    winapi::SendMessageW(Handle(), winapi::WM_DPICHANGED, winapi::MAKELONG(ppi, ppi),
                         reinterpret_cast<winapi::LPARAM>(&rect));
  }
}

void TktBaseForm::DoClose(vcl::TCloseAction& Action) {
  // The close handler runs first, so preferences it changes are part of the save.
  vcl::TForm::DoClose(Action);
  if (FPrefEvent == peAtShow || (FPrefEvent == peAtShowOnce && !FPrefIsSaved))
    ProcessPreferences(ktPaSave);
}

void TktBaseForm::FormShowBeforeLoad() {}

void TktBaseForm::FormShowAfterLoad() {}

// --- Density ---------------------------------------------------------------------------

int32_t TktBaseForm::GetCurrentFormPPI() const {
  // Zero means that no density has been recorded yet.
  return FCurrentFormPPI != 0 ? FCurrentFormPPI : GetCurrentScreenPPI();
}

int32_t TktBaseForm::GetCurrentScreenPPI() const {
  return vcl::Screen().PixelsPerInch();
}

void TktBaseForm::BeforePPIChange() {
  FIsPPIChanging = true;
}

void TktBaseForm::AfterPPIChange() {
  FIsPPIChanging = false;
}

void TktBaseForm::AfterPPIMessage() {}

void TktBaseForm::UpdateFormPPI(int32_t aNewPPI) {
  // Nested controls are told before the control that contains them; the form itself is not told.
  WalkControls(
      *this, [](vcl::TControl*) { return true; },
      [aNewPPI](vcl::TControl* c) { TellDensity(c, aNewPPI); });
}

void TktBaseForm::DoUpdateFormPPI(int32_t aNewPPI) {
  if (!FNeedUpdatePPI) return;
  // Cleared before the walk, so a rescale that a control sets off can ask for another update.
  // FCurrentFormPPI changes only afterwards: during the walk GetCurrentFormPPI still gives the old
  // density.
  FNeedUpdatePPI = false;
  UpdateFormPPI(aNewPPI);
  FCurrentFormPPI = aNewPPI;
}

void TktBaseForm::ChangeScale(int32_t M, int32_t D) {
  vcl::TForm::ChangeScale(M, D);
  // M is taken as the new density: ChangeScale(144, 96) records 144. Equal values change nothing
  // and ask for no update.
  if (M != D) {
    FNeedUpdatePPI = true;
    DoUpdateFormPPI(M);
  }
}

void TktBaseForm::WMDpiChanged(winapi::TMessage& Message) {
  const auto suggested = [&Message] {
    const auto* rect = reinterpret_cast<const winapi::TRect*>(Message.LParam);
    return rect != nullptr ? *rect : winapi::TRect{};
  };
  if (FUpdatingPPI) {
    // A change is under way: keep only the latest message, for the replay below.
    FUpdatingPPI->Msg = Message.Msg;
    FUpdatingPPI->WParam = static_cast<uint32_t>(Message.WParam);
    // The rectangle is copied because the sender's pointer is good only while its message is being
    // handled.
    FUpdatingPPI->FormRect = suggested();
    return;
  }
  FUpdatingPPI = rtl::New<TktxMessageObject>();
  const auto finish = [this] {
    const uint32_t msg = FUpdatingPPI->Msg;
    const uint32_t wParam = FUpdatingPPI->WParam;
    winapi::TRect rect = FUpdatingPPI->FormRect;
    // Reset before the replay, which would otherwise look like a nested message and be stored
    // instead of handled. Msg holds WM_DPICHANGED only if a message came in meanwhile.
    FUpdatingPPI.reset();
    if (msg == winapi::WM_DPICHANGED)
      winapi::SendMessageW(Handle(), winapi::WM_DPICHANGED, wParam,
                           reinterpret_cast<winapi::LPARAM>(&rect));
  };
  try {
    // The high word carries the vertical density, for example 144; on Windows both words are
    // equal.
    const int32_t n = winapi::HIWORD(Message.WParam);
    if (!FShowed)
      FSavedPPI = n;  // applied after the first show
    else
      HandleDpiChange(Message, n);
  } catch (...) {
    // The kept message is replayed even though this change failed, and then the exception goes on.
    finish();
    throw;
  }
  finish();
}

void TktBaseForm::HandleDpiChange(winapi::TMessage& Message, int32_t N) {
  if (FCurrentFormPPI != N) BeforePPIChange();
  vcl::TForm::WMDpiChanged(Message);
  // The inherited handling can reach ChangeScale, which records N itself; then nothing is left to
  // do here.
  if (FCurrentFormPPI == N || FSavedPPI != 0) return;
  const auto* suggested = reinterpret_cast<const winapi::TRect*>(Message.LParam);
  const winapi::TRect rect = suggested != nullptr ? *suggested : BoundsRect();
  UpdateFormPPI(N);
  // Keeps aligned controls from being laid out at half-scaled sizes. Each DisableAlign needs its
  // EnableAlign, so the failing path calls it too.
  DisableAlign();
  try {
    if (Parent() == nullptr) ChangeScale(N, FCurrentFormPPI);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
  // Set after ChangeScale so that the suggested size, and not the scaled one, is what remains.
  SetWidth(rect.Right - rect.Left);
  SetHeight(rect.Bottom - rect.Top);
  FCurrentFormPPI = N;
  UpdateResouces();
  // Child forms get the same message and follow it themselves.
  const int32_t ppi = GetCurrentFormPPI();
  // A second round for the controls, this time with GetCurrentFormPPI already giving the new
  // density.
  WalkControls(
      *this,
      [&Message](vcl::TControl* c) {
        if (auto* form = dynamic_cast<vcl::TCustomForm*>(c)) {
          winapi::SendMessageW(form->Handle(), Message.Msg, Message.WParam, Message.LParam);
          // Keeps the walk out of the child form's controls; leave still tells the child form
          // itself.
          return false;
        }
        return true;
      },
      [ppi](vcl::TControl* c) { TellDensity(c, ppi); });
  AfterPPIChange();
  AfterPPIMessage();
}

void TktBaseForm::SendPPIMessage(vcl::TWinControl& aWinControl, int32_t aNewPPI) {
  if (dynamic_cast<TktBaseForm*>(&aWinControl) != nullptr) FShowed = true;
  const int32_t screenPPI = GetCurrentScreenPPI();
  // The top left corner stays and only the size is scaled. SendMessageW returns after handling, so
  // the address of this local stays valid throughout.
  winapi::TRect rect{aWinControl.Left(), aWinControl.Top(),
                     aWinControl.Left() + ScaleFromScreen(aWinControl.Width(), aNewPPI, screenPPI),
                     aWinControl.Top() + ScaleFromScreen(aWinControl.Height(), aNewPPI, screenPPI)};
  const auto ppi = static_cast<winapi::WORD>(aNewPPI);
  winapi::SendMessageW(aWinControl.Handle(), winapi::WM_DPICHANGED, winapi::MAKELONG(ppi, ppi),
                       reinterpret_cast<winapi::LPARAM>(&rect));
}

// --- Hosting and texts -----------------------------------------------------------------

void TktBaseForm::HostControls(vcl::TWinControl& Host) {
  // The form itself is not shown, so the load and OnShow that DoShow would bring are run here,
  // whatever FPrefEvent says.
  for (vcl::TControl* control : FHostedControls) control->SetParent(&Host);
  ProcessPreferences(ktPaLoad);
  FormShowBeforeLoad();
  if (OnShow) OnShow(this);
}

void TktBaseForm::UnhostControls(vcl::TModalResult AModalResult) {
  SetModalResult(AModalResult);
  // The controls must be back before the host is destroyed, since a window control destroys its
  // children. The list is kept, so they can be hosted again.
  for (vcl::TControl* control : FHostedControls) control->SetParent(this);
  if (OnHide) OnHide(this);
}

void TktBaseForm::UpdateResouces() {}

void TktBaseForm::TranslateControlsByTag(vcl::TControl* AControl) {
  if (AControl == nullptr) return;
  const auto translate = [](vcl::TControl* c) {
    // A positive tag is the id of the control's text: tag 2601 fetches the text stored under
    // "2601". Zero and negative tags leave the text alone.
    if (c->Tag() > 0) {
      const rtl::String text =
          ktStringResources().Get(rtl::IntToStr(static_cast<int64_t>(c->Tag())));
      c->SetTextBuf(text.c_str());
    }
  };
  // WalkControls does not visit its root, so that one is translated separately.
  translate(AControl);
  if (auto* wc = dynamic_cast<vcl::TWinControl*>(AControl))
    WalkControls(
        *wc,
        [&translate](vcl::TControl* c) {
          translate(c);
          return true;
        },
        [&translate](vcl::TControl* c) {
          // Window controls were translated on entering, so only the others are left here and none
          // is done twice.
          if (dynamic_cast<vcl::TWinControl*>(c) == nullptr) translate(c);
        });
}
