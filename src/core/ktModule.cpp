#include <doZeraDazivod23/core/ktModule.h>

#include <dlfcn.h>

#include <span>

#include <doZeraDazivod23/core/ktUnits.h>
#include <doZeraDazivod23/core/ktVersion.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>

std::span<const winapi::TResourceBlob> ktEmbeddedResources();  // generated

namespace {

winapi::HMODULE gModule = 0;

// The module entry: register with the platform's module list when the module is loaded
// (the shared object mapped, or the program that links it statically started), so that
// its resources can be found; remove it again when it is unloaded. A static object rather
// than a loader hook: it is made after the registry it uses, so it goes before it.
struct TModuleRegistration {
  TModuleRegistration() {
    winapi::TModuleInfo info;
    info.Name = u"doZeraDazivod23";
    Dl_info dl{};
    if (dladdr(reinterpret_cast<void*>(&ktModuleHandle), &dl) != 0 && dl.dli_fname != nullptr) {
      char* real = realpath(dl.dli_fname, nullptr);
      info.FileName = rtl::Utf8ToString(real ? real : dl.dli_fname);
      free(real);
    }
    auto resources = ktEmbeddedResources();
    info.Resources.assign(resources.begin(), resources.end());
    gModule = winapi::RegisterModule(std::move(info));
  }
  ~TModuleRegistration() {
    winapi::UnregisterModule(gModule);
    gModule = 0;
  }
};
const TModuleRegistration gRegistration;

// The platform's units: set up ahead of the library's, so their entries only call into the
// platform. The stand-in needs no set-up of its own, so they keep just the counter rule.
KT_DEFINE_UNIT(
    PlatformRtl, [] {}, [] {})
KT_DEFINE_UNIT(
    PlatformVcl, [] {}, [] {})

constexpr TktUnitEntry kUnits[] = {
    {PlatformRtl::initialization, PlatformRtl::Finalization},
    {PlatformVcl::initialization, PlatformVcl::Finalization},
    {ktUnicodeUtils::initialization, ktUnicodeUtils::Finalization},
    {ktCore::initialization, ktCore::Finalization},
    {ktHashUtils::initialization, ktHashUtils::Finalization},
    {ktCoreClasses::initialization, ktCoreClasses::Finalization},
    {ktGraphics::initialization, ktGraphics::Finalization},
    {ktThreading::initialization, ktThreading::Finalization},
    {ktGZip::initialization, ktGZip::Finalization},
    {ktXML::initialization, ktXML::Finalization},
    {ktResources::initialization, ktResources::Finalization},
    {ktUtils::initialization, ktUtils::Finalization},
    {ktZip::initialization, ktZip::Finalization},
    {ktTypes::initialization, ktTypes::Finalization},
    {ktDPIAwareInt::initialization, ktDPIAwareInt::Finalization},
    {ktDPIAwareUtils::initialization, ktDPIAwareUtils::Finalization},
    {ktDPIAwareControls::initialization, ktDPIAwareControls::Finalization},
    {ktBaseForm::initialization, ktBaseForm::Finalization},
    {ktAbout::initialization, ktAbout::Finalization},
};

constexpr const char* kUnitNames[] = {
    "doZeraDazivod23",
    "ktAbout",
    "ktResources",
    "ktXML",
    "ktCore",
    "ktUnicodeUtils",
    "PlatformStartup",
    "ktGraphics",
    "ktCoreClasses",
    "ktHashUtils",
    "ktGZip",
    "ktUtils",
    "ktBaseForm",
    "ktTypes",
    "ktDPIAwareInt",
    "ktDPIAwareUtils",
    "ktDPIAwareControls",
    "ktZip",
    "ktThreading",
};

constexpr TktPackageInfoTable kPackageInfo = {static_cast<int32_t>(std::size(kUnits)), kUnits,
                                              static_cast<int32_t>(std::size(kUnitNames)),
                                              kUnitNames};

}  // namespace

extern "C" {

void Initialize() {
  size_t done = 0;
  try {
    for (; done < std::size(kUnits); ++done)
      if (kUnits[done].Init != nullptr) kUnits[done].Init();
  } catch (...) {
    // Undo this call's set-ups, then report the error of the one that failed.
    while (done-- > 0) {
      if (kUnits[done].FInit == nullptr) continue;
      try {
        kUnits[done].FInit();
      } catch (...) {  // the set-up's error is the one to report
      }
    }
    throw;
  }
}

void Finalize() {
  for (auto it = std::rbegin(kUnits); it != std::rend(kUnits); ++it)
    if (it->FInit != nullptr) it->FInit();
}

const TktPackageInfoTable* GetPackageInfoTable() {
  return &kPackageInfo;
}
}

winapi::HMODULE ktModuleHandle() {
  return gModule;
}

const char* ktModuleVersion() {
  return KT_VERSION_STRING;
}

namespace {
TktUnitObserver gUnitObserver = nullptr;
}

void ktSetUnitObserver(TktUnitObserver observer) {
  gUnitObserver = observer;
}

void ktNotifyUnitObserver(const char* unit, bool setUp) {
  if (gUnitObserver != nullptr) gUnitObserver(unit, setUp);
}
