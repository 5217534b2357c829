// The unit ktBaseForm: the form class of the library's dialogs and of its callers' forms.
// It saves and restores its placement in an ini store (one section per form class, sizes
// stored at 96 PPI), follows changes of pixel density (deferred until the first show,
// nested changes replayed), tells its DPI-aware controls their density, lends its controls
// to a host, and translates controls by tag from the string store.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/vcl/Controls.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/winapi/Geometry.h>

enum TktxPreferencesAction : uint8_t { ktPaLoad, ktPaSave, ktPaRestore };

enum TktxPreferencesType : uint8_t {
  ktPtFormPos,
  ktPtFormSize,
  ktPtFormVisibility,
  ktPtFormDockInfo,
  ktPtFormDockPos,
  ktPtFormDockSize,
  ktPtFormCustom
};

// A set of TktxPreferencesType in one byte: bit n stands for the value n.
class TktxPreferencesTypes {
 public:
  constexpr TktxPreferencesTypes() = default;
  constexpr TktxPreferencesTypes(std::initializer_list<TktxPreferencesType> types) {
    for (auto t : types) FBits = static_cast<uint8_t>(FBits | Bit(t));
  }
  static constexpr TktxPreferencesTypes FromBits(uint8_t bits) {
    TktxPreferencesTypes s;
    s.FBits = bits;
    return s;
  }
  constexpr uint8_t Bits() const { return FBits; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool Contains(TktxPreferencesType t) const { return (FBits & Bit(t)) != 0; }
  friend constexpr bool operator==(TktxPreferencesTypes, TktxPreferencesTypes) = default;

 private:
  static constexpr uint8_t Bit(TktxPreferencesType t) { return static_cast<uint8_t>(1u << t); }
  uint8_t FBits = 0;
};

enum TktxPreferencesLoadEvent : uint8_t { peAtCreate, peAtShowOnce, peAtShow };

// Declared for descendants; the base form does not use it.
enum TktxShortcutAction : uint8_t { saCopy, saPaste, saCut, saSelectAll, saUndo, saRedo };

// A density-change message recorded while another one was being handled. Msg 0 means none.
class KT_API TktxMessageObject : public rtl::TObject {
  RTL_CLASS(TktxMessageObject, rtl::TObject)
 public:
  ~TktxMessageObject() override;
  uint32_t Msg = 0;
  uint32_t WParam = 0;
  winapi::TRect FormRect;
};

// Made with rtl::New (construction finishes in AfterConstruction) and freed with rtl::Free.
class KT_API TktBaseForm : public vcl::TForm {
  RTL_CLASS(TktBaseForm, vcl::TForm)
 public:
  // No preferences chosen yet (GetAvailablePreferences fills them in AfterConstruction unless
  // the descendant's constructor calls SetPreferences), loaded at the first show, density
  // unknown.
  explicit TktBaseForm(rtl::TComponent* AOwner);
  ~TktBaseForm() override;

  // The platform's step (scaling to the screen, OnCreate), then the control tree is told
  // the screen's density if not told before, the peAtCreate load, and UpdateResouces.
  void AfterConstruction() override;

  // Loads, saves or resets through the stores of GetPreferencesStorage (the default store,
  // then the main one; both released afterwards, main first). Does nothing when no
  // preferences are kept, while a load or save runs, or without a main store. A failing
  // save is swallowed and ResetFormPreferences runs instead; errors of a load or reset
  // pass on after the lock is cleared and the stores released.
  void ProcessPreferences(TktxPreferencesAction aPrefArction);
  // The same with the preferences replaced by PrefTyp for the call (restored also on error).
  void ProcessPreferences(TktxPreferencesAction aPrefArction, TktxPreferencesTypes PrefTyp);
  // LoadFormPreferences on the caller's stores with PrefTyp and the lock held for the call.
  void LoadFormPrefType(rtl::TObject* PreferencesStorage, rtl::TObject* DefPreferencesStorage,
                        TktxPreferencesTypes PrefTyp);
  // SaveFormPreferences on the caller's stores with PrefTyp for the call.
  void SaveFormPrefType(rtl::TObject* PreferencesStorage, rtl::TObject* DefPreferencesStorage,
                        TktxPreferencesTypes PrefTyp);

  // "Form5." followed by the class name.
  virtual rtl::String GetFormSectionName();
  // The preferences a form of the class keeps; none in the base form.
  virtual TktxPreferencesTypes GetAvailablePreferences();
  // A store for the preferences, or the default store (aDefault), which the caller owns:
  // the base form asks its parent, then its owner, when they are base forms; else none.
  virtual rtl::Owned<rtl::TObject> GetPreferencesStorage(bool aDefault);

  // Descendants set their texts here; empty in the base form. Called after construction and
  // after each handled density change.
  virtual void UpdateResouces();
  // Gives every hosted control Host as parent, loads the preferences, runs
  // FormShowBeforeLoad and OnShow (with the form as sender).
  virtual void HostControls(vcl::TWinControl& Host);
  // Sets the modal result, takes the hosted controls back and runs OnHide. Saves nothing.
  virtual void UnhostControls(vcl::TModalResult AModalResult);
  // Tells every control below the form that offers IktxDPIAwareControl the density, at any
  // depth, inner controls before the control holding them; the form itself is not told.
  virtual void UpdateFormPPI(int32_t aNewPPI);

  // While the control tree has not been told: UpdateFormPPI(aNewPPI), and the form's
  // density becomes aNewPPI. Otherwise nothing.
  void DoUpdateFormPPI(int32_t aNewPPI);
  // Sends aWinControl a WM_DPICHANGED for aNewPPI with its size scaled from the screen's
  // density as the suggested rectangle. When aWinControl is a base form, this form (not
  // aWinControl) counts as shown from then on.
  void SendPPIMessage(vcl::TWinControl& aWinControl, int32_t aNewPPI);
  // Sets the text of the control and of every control below it whose Tag is above 0 to the
  // string store's text for the tag's decimal digits; other tags change nothing. Null does
  // nothing.
  void TranslateControlsByTag(vcl::TControl* AControl);

  // The form's density; the screen's while it is not known yet.
  int32_t GetCurrentFormPPI() const;
  int32_t CurrentFormPPI() const { return GetCurrentFormPPI(); }
  // The screen's PixelsPerInch.
  int32_t GetCurrentScreenPPI() const;
  bool IsPPIChanging() const { return FIsPPIChanging; }

  TktxPreferencesTypes Preferences() const { return FPreferences; }
  // Chooses the preferences (a descendant's constructor may, in place of
  // GetAvailablePreferences).
  void SetPreferences(TktxPreferencesTypes value);
  TktxPreferencesLoadEvent PrefEvent() const { return FPrefEvent; }
  void SetPrefEvent(TktxPreferencesLoadEvent value) { FPrefEvent = value; }
  bool PrefIsLoaded() const { return FPrefIsLoaded; }
  bool PrefIsSaved() const { return FPrefIsSaved; }
  bool PrefIsLocked() const { return FPrefIsLocked; }
  bool Showed() const { return FShowed; }
  int32_t SavedPPI() const { return FSavedPPI; }
  bool NeedUpdatePPI() const { return FNeedUpdatePPI; }
  const std::vector<vcl::TControl*>& HostedControls() const { return FHostedControls; }

  // The platform's scaling by M/D; for M != D the control tree is then told M as the new
  // density.
  void ChangeScale(int32_t M, int32_t D) override;

 protected:
  // FIsPPIChanging is set from BeforePPIChange to AfterPPIChange.
  virtual void BeforePPIChange();
  virtual void AfterPPIChange();
  // Empty; called last in a handled density change.
  virtual void AfterPPIMessage();
  // Empty hooks around the preference load at show time.
  virtual void FormShowBeforeLoad();
  virtual void FormShowAfterLoad();
  // Reads the placement from the main store (an ini store; anything else does nothing), or
  // from the default store when the main one lacks the form's section (not for MDI
  // children). A rectangle on no monitor is ignored. A dock-site name naming a component
  // that is not a window control raises EInvalidCast. A stored Visible read inside the show
  // step is given to the form once that step ends (ShowStepDone).
  virtual void LoadFormPreferences(rtl::TObject* PreferencesStorage,
                                   rtl::TObject* DefPreferencesStorage);
  // Writes all seven keys to the main store (an ini store; anything else does nothing);
  // Width and Height at 96 PPI. Errors of the store pass on.
  virtual void SaveFormPreferences(rtl::TObject* PreferencesStorage,
                                   rtl::TObject* DefPreferencesStorage);
  // Does nothing in the base form.
  virtual void ResetFormPreferences(rtl::TObject* PreferencesStorage);

  void DoShow() override;
  // Gives the form the Visible that a load in the show step read, now that it may change.
  void ShowStepDone() override;
  void DoClose(vcl::TCloseAction& Action) override;
  // The platform's step (OnDestroy), the save for peAtCreate and peAtShowOnce when nothing
  // was saved yet, then the hosted controls are forgotten.
  void FormDestroying() override;
  void WMDpiChanged(winapi::TMessage& Message) override;

  // The controls that HostControls moves; descendants fill it.
  std::vector<vcl::TControl*>& HostedControlsList() { return FHostedControls; }

 private:
  void HandleDpiChange(winapi::TMessage& Message, int32_t N);

  bool FShowed = false;
  int32_t FSavedPPI = 0;
  bool FNeedUpdatePPI = true;
  rtl::Owned<TktxMessageObject> FUpdatingPPI;
  TktxPreferencesTypes FPreferences;
  bool FIsPPIChanging = false;
  bool FPrefIsLoaded = false;
  bool FPrefIsSaved = false;
  bool FPrefIsLocked = false;
  int32_t FCurrentFormPPI = 0;
  TktxPreferencesLoadEvent FPrefEvent = peAtShowOnce;
  std::vector<vcl::TControl*> FHostedControls;
  bool FPreferencesChosen = false;      // SetPreferences ran before AfterConstruction
  bool FAskingStorage = false;          // GetPreferencesStorage is on the stack
  std::optional<bool> FPendingVisible;  // read by a load in the show step, not yet applied
};
