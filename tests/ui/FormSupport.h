// Helpers of the form tests: a base form that logs its hooks and takes its stores from the
// test, an ini store that forwards to one the test keeps, and a DPI-aware control.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/rtl/IniFiles.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/ui/ktBaseForm.h>
#include <doZeraDazivod23/ui/ktDPIAwareInt.h>

namespace kttest {

using Log = std::vector<std::string>;

// An ini store that the form may own and release while the data stays with the test: every
// call goes to Target. Writes are logged as "Key=value", the release as "free NAME", and
// writes fail with EWriteError while FailWrites is set.
class TProxyIni : public rtl::TCustomIniFile {
  RTL_CLASS(TProxyIni, rtl::TCustomIniFile)
 public:
  TProxyIni(rtl::TMemIniFile& target, Log& log, std::string name)
      : rtl::TCustomIniFile(rtl::String()), FTarget(target), FLog(log), FName(std::move(name)) {}
  ~TProxyIni() override { FLog.push_back("free " + FName); }

  bool FailWrites = false;

  rtl::String ReadString(const rtl::String& s, const rtl::String& k,
                         const rtl::String& d) override {
    return FTarget.ReadString(s, k, d);
  }
  void WriteString(const rtl::String& s, const rtl::String& k, const rtl::String& v) override {
    if (FailWrites) throw rtl::EWriteError(u"disk full");
    FLog.push_back(rtl::StringToUtf8(k) + "=" + rtl::StringToUtf8(v));
    FTarget.WriteString(s, k, v);
  }
  void ReadSection(const rtl::String& s, rtl::TStrings& out) override {
    FTarget.ReadSection(s, out);
  }
  void ReadSections(rtl::TStrings& out) override { FTarget.ReadSections(out); }
  void EraseSection(const rtl::String& s) override { FTarget.EraseSection(s); }
  void DeleteKey(const rtl::String& s, const rtl::String& k) override { FTarget.DeleteKey(s, k); }
  void UpdateFile() override {}

 private:
  rtl::TMemIniFile& FTarget;
  Log& FLog;
  std::string FName;
};

// The stores a test form hands out: Main and Default, each through a fresh proxy, or none.
struct TStores {
  rtl::TMemIniFile Main;
  rtl::TMemIniFile Default;
  bool GiveMain = true;
  bool GiveDefault = false;
  bool FailWrites = false;
  Log Events;  // writes and releases
  int Asks = 0;

  rtl::Owned<rtl::TObject> Get(bool aDefault) {
    ++Asks;
    if (aDefault ? !GiveDefault : !GiveMain) return nullptr;
    auto proxy =
        rtl::New<TProxyIni>(aDefault ? Default : Main, Events, aDefault ? "default" : "main");
    proxy->FailWrites = FailWrites;
    return proxy;
  }
  // The writes logged so far, without the releases.
  Log Writes() const {
    Log out;
    for (const auto& e : Events)
      if (e.rfind("free ", 0) != 0) out.push_back(e);
    return out;
  }
};

// A base form whose hooks log and whose stores come from Stores (when set).
class TTestForm : public TktBaseForm {
  RTL_CLASS(TTestForm, TktBaseForm)
 public:
  explicit TTestForm(rtl::TComponent* owner, TStores* stores = nullptr,
                     TktxPreferencesTypes prefs = {}, TktxPreferencesLoadEvent event = peAtShowOnce,
                     Log* trace = nullptr)
      : TktBaseForm(owner), Stores(stores), Trace(trace) {
    if (!prefs.Empty()) SetPreferences(prefs);
    SetPrefEvent(event);
  }

  TStores* Stores;
  Log* Trace;  // also gets every hook entry, from construction to destruction
  Log Hooks;
  std::function<void()> OnUpdateResouces;
  std::function<void(winapi::TMessage&)> OnDpiMessage;  // before the base form's handling

  rtl::Owned<rtl::TObject> GetPreferencesStorage(bool aDefault) override {
    return Stores != nullptr ? Stores->Get(aDefault) : TktBaseForm::GetPreferencesStorage(aDefault);
  }
  void UpdateResouces() override {
    Note("resources");
    if (OnUpdateResouces) OnUpdateResouces();
  }
  void Note(const std::string& entry) {
    Hooks.push_back(entry);
    if (Trace != nullptr) Trace->push_back(entry);
  }
  using TktBaseForm::HostedControlsList;
  using TktBaseForm::LoadFormPreferences;
  using TktBaseForm::SaveFormPreferences;

 protected:
  void BeforePPIChange() override {
    Note("before");
    TktBaseForm::BeforePPIChange();
  }
  void AfterPPIChange() override {
    Note("after");
    TktBaseForm::AfterPPIChange();
  }
  void AfterPPIMessage() override { Note("message done"); }
  void FormShowBeforeLoad() override { Note("show before load"); }
  void FormShowAfterLoad() override { Note("show after load"); }
  void LoadFormPreferences(rtl::TObject* main, rtl::TObject* def) override {
    Note("load");
    TktBaseForm::LoadFormPreferences(main, def);
  }
  void SaveFormPreferences(rtl::TObject* main, rtl::TObject* def) override {
    Note("save");
    TktBaseForm::SaveFormPreferences(main, def);
  }
  void ResetFormPreferences(rtl::TObject* main) override {
    Note("reset");
    TktBaseForm::ResetFormPreferences(main);
  }
  void WMDpiChanged(winapi::TMessage& m) override {
    Note("dpi " + std::to_string(winapi::HIWORD(m.WParam)));
    if (OnDpiMessage) OnDpiMessage(m);
    TktBaseForm::WMDpiChanged(m);
  }
};

// A window control that wants its density, logging "NAME PPI" into a shared log.
class TAwareControl : public vcl::TWinControl, public IktxDPIAwareControl {
  RTL_CLASS(TAwareControl, vcl::TWinControl)
  VCL_CONTROL_INTERFACES(vcl::TWinControl, IktxDPIAwareControl)
 public:
  TAwareControl(vcl::TWinControl* parent, Log& log, std::string name)
      : vcl::TWinControl(parent), FLog(log), FName(std::move(name)) {
    SetParent(parent);
  }
  void UpdateControlPPI(int32_t aNewPPI) override {
    FLog.push_back(FName + " " + std::to_string(aNewPPI));
  }

 private:
  Log& FLog;
  std::string FName;
};

// Tests start and end on the default display (96 PPI, one 1920 x 1080 monitor).
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { winapi::ResetDisplaySettings(); }
  void TearDown() override {
    vcl::Application().ProcessMessages();
    winapi::ResetDisplaySettings();
  }
  static void SetScreenPPI(int32_t ppi) { winapi::DisplaySettings().PixelsPerInch = ppi; }
  // Sends the form a density change to ppi with the suggested rectangle.
  static void SendDpi(vcl::TWinControl& to, int32_t ppi, winapi::TRect rect) {
    const auto p = static_cast<winapi::WORD>(ppi);
    winapi::SendMessageW(to.Handle(), winapi::WM_DPICHANGED, winapi::MAKELONG(p, p),
                         reinterpret_cast<winapi::LPARAM>(&rect));
  }
};

}  // namespace kttest
