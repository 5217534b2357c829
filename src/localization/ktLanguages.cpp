// The language registry of TktStringResources and the language switch.
#include <utility>
#include <vector>

#include <doZeraDazivod23/localization/ktResources.h>
#include "localization/ktResourcesState.h"

TktNamedObjectDictionary* TktStringResources::FRegistredLanguages = nullptr;

namespace {

// The registration list of a language, or null when the language has none.
rtl::TList* ProcsOf(const rtl::String& ALanguage) {
  if (TktStringResources::FRegistredLanguages == nullptr) return nullptr;
  rtl::TObject* list = nullptr;
  if (!TktStringResources::FRegistredLanguages->TryGetValue(ALanguage, list)) return nullptr;
  return static_cast<rtl::TList*>(list);
}

// Procedures travel through the list's untyped slots.
void* AsItem(TApplyLocalizationProc AProc) {
  return reinterpret_cast<void*>(AProc);
}
TApplyLocalizationProc AsProc(void* AItem) {
  return reinterpret_cast<TApplyLocalizationProc>(AItem);
}

}  // namespace

void TktStringResources::Register(const rtl::String& ALanguage, TApplyLocalizationProc AProc) {
  if (FRegistredLanguages == nullptr)
    throw rtl::EInvalidOperation(u"The language registry of ktResources is not set up");
  rtl::TList* procs = ProcsOf(ALanguage);
  if (procs == nullptr) {
    auto created = rtl::New<rtl::TList>();
    procs = created.get();
    FRegistredLanguages->Add(ALanguage, created.release());
  }
  procs->Add(AsItem(AProc));
  TktStringResources& resources = ktStringResources();
  if (rtl::AsciiSameText(ALanguage, resources.Language())) AProc(resources);
}

void TktStringResources::Unregister(const rtl::String& ALanguage, TApplyLocalizationProc AProc) {
  rtl::TList* procs = ProcsOf(ALanguage);
  if (procs == nullptr) return;
  procs->Remove(AsItem(AProc));
  if (procs->Count() == 0) FRegistredLanguages->Remove(ALanguage);
}

rtl::TStringDynArray TktStringResources::RegistredLanguages() {
  if (FRegistredLanguages == nullptr) return {};
  return FRegistredLanguages->Keys();
}

void TktStringResources::SetLanguage(const rtl::String& AValue) {
  if (AValue == FLanguage) return;
  FLanguage = AValue;
  rtl::TList* procs = ProcsOf(AValue);
  if (procs == nullptr) return;
  // A procedure may register or unregister procedures, which can free this very list: run
  // the procedures the language had when the switch began.
  const std::vector<void*> snapshot = procs->List();
  ktResourcesState::WithUpdateLock(*this, [&] {
    for (void* item : snapshot) AsProc(item)(*this);
  });
}

namespace ktResourcesState {

void CreateLanguageRegistry() {
  if (TktStringResources::FRegistredLanguages != nullptr) return;
  TktStringResources::FRegistredLanguages = rtl::New<TktNamedObjectDictionary>(true).release();
}

void DestroyLanguageRegistry() {
  rtl::Free(std::exchange(TktStringResources::FRegistredLanguages, nullptr));
}

}  // namespace ktResourcesState
