// TktStringResources: the texts, the resource-file reader, the update lock and listeners.
#include <vector>

#include <doZeraDazivod23/core/ktCore.h>
#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>
#include <doZeraDazivod23/xml/ktXML.h>
#include "localization/ktResourcesState.h"

namespace {

rtl::Owned<TktStringResources> gStore;

// The name part of an AddStrings line: everything before the "=", minus trailing blanks.
rtl::String LineName(std::u16string_view line, size_t separator) {
  return rtl::TrimRight(line.substr(0, separator));
}

// Holds an interface list's own lock for a scope.
class ListLock {
 public:
  explicit ListLock(const rtl::TInterfaceList& list) : FList(list) { FList.Lock(); }
  ~ListLock() { FList.Unlock(); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

 private:
  const rtl::TInterfaceList& FList;
};

}  // namespace

rtl::HRESULT TktStringResourcesChangedListener::QueryInterface(const rtl::TGUID& iid,
                                                               void** object) {
  return rtl::QueryInterfaceOf<IktStringResourcesChangedListener>(this, iid, object);
}

TktStringResources::TktStringResources()
    : FLiseners(rtl::New<rtl::TInterfaceList>()), FValues(rtl::New<TktStringDictionary>()) {}

TktStringResources::~TktStringResources() = default;

void TktStringResources::AfterConstruction() {
  rtl::TObject::AfterConstruction();
  FHelpFile = GetHelpFileName();
  FHelpTopics.clear();
}

void TktStringResources::UpdateResources() {}

rtl::String TktStringResources::Get(const rtl::String& AName) const {
  rtl::String result;
  if (!FValues->TryGetValue(AName, result)) result = AName;
  if (!result.empty() && result.front() == u'!') result.erase(0, 1);
  return result;
}

rtl::String TktStringResources::Get(int32_t ID) const {
  return Get(rtl::IntToStr(ID));
}

void TktStringResources::AddOrSet(const rtl::String& AName, const rtl::WideString& AValue) {
  if (AName.empty() || AValue.empty()) return;
  FValues->AddOrSetValue(AName, AValue);
  Changed();
}

void TktStringResources::Add(const rtl::String& AName, const rtl::String& AValue) {
  AddOrSet(AName, ktStrToWStr(AValue, FCodePage));
}

void TktStringResources::AddStrings(const rtl::String& AValues) {
  ktResourcesState::WithUpdateLock(*this, [&] {
    auto lines = rtl::New<rtl::TStringList>();
    lines->SetText(AValues);
    for (int i = 0; i < lines->Count(); ++i) {
      const rtl::String line = lines->Get(i);
      const size_t separator = line.find(u'=');
      if (separator == rtl::String::npos) continue;
      AddOrSet(ktWStrToStr(LineName(line, separator), 0), line.substr(separator + 1));
    }
  });
}

void TktStringResources::AddXML(const rtl::AnsiString& AValue) {
  const std::string utf8 = rtl::StringToUtf8(ktAnsiToStr(AValue, 0));
  auto stream = rtl::New<rtl::TMemoryStream>();
  stream->WriteBuffer(utf8.data(), static_cast<int64_t>(utf8.size()));
  stream->SetPosition(0);
  LoadFromStream(*stream);
}

void TktStringResources::LoadFromFile(const rtl::String& AFileName) {
  if (!rtl::FileExists(AFileName)) return;
  auto file = rtl::New<rtl::TFileStream>(AFileName, rtl::fmOpenRead | rtl::fmShareDenyNone);
  LoadFromStream(*file);
}

void TktStringResources::LoadFromStream(rtl::TStream& AStream) {
  auto document = rtl::New<TktXMLDocument>();
  bool isResourceFile = false;
  ktResourcesState::WithUpdateLock(*this, [&] {
    document->LoadFromStream(&AStream, false);
    TktXMLItem& root = *document->Root();
    if (!rtl::AsciiSameText(root.Name(), u"Resources")) return;
    isResourceFile = true;
    FCodePage = rtl::StrToInt(root.GetProp(u"CodePage"));
    for (int32_t i = 0; i < root.Count(); ++i) {
      const TktXMLItem& item = *root.Items(i);
      if (!rtl::AsciiSameText(item.Name(), u"StrRes")) continue;
      // The item tree undoes one level of escapes; resource texts carry a second one.
      AddOrSet(item.GetProp(u"Name"), ktxXMLToStr(item.GetProp(u"Text")));
    }
  });
  document.reset();
  if (isResourceFile) UpdateResources();
}

void TktStringResources::AddFormResource(winapi::HMODULE AInstance,
                                         const rtl::String& AResourceName) {
  auto stream = rtl::New<rtl::TResourceStream>(AInstance, AResourceName, winapi::RT_RCDATA);
  LoadFromStream(*stream);
}

void TktStringResources::Clear() {
  FValues->Clear();
  Changed();
}

void TktStringResources::BeginUpdate() {
  ++FLockCount;
}

void TktStringResources::EndUpdate() {
  --FLockCount;
  if (FHasChanges) Changed();
}

void TktStringResources::AddListener(IktStringResourcesChangedListener& AListener) {
  FLiseners->Add(&AListener);
}

void TktStringResources::RemoveListener(IktStringResourcesChangedListener& AListener) {
  FLiseners->Remove(&AListener);
}

void TktStringResources::Changed() {
  if (IsUpdateLocked()) {
    FHasChanges = true;
    return;
  }
  // Tell the listeners of this moment. A listener may add or remove listeners (and free the
  // ones it removed) while it is told, so the snapshot holds plain pointers that are only
  // used while the live list still holds them.
  std::vector<rtl::IInterface*> snapshot;
  {
    const ListLock lock(*FLiseners);
    snapshot.reserve(static_cast<size_t>(FLiseners->Count()));
    for (int i = 0; i < FLiseners->Count(); ++i) snapshot.push_back(FLiseners->Get(i).get());
  }
  for (rtl::IInterface* entry : snapshot) {
    const int index = FLiseners->IndexOf(entry);
    if (index < 0) continue;
    // Keeps a counted listener alive while it is told, even if it removes itself.
    const rtl::IntfPtr<rtl::IInterface> held = FLiseners->Get(index);
    // Only AddListener fills the list, so each entry is a listener seen as IInterface.
    static_cast<IktStringResourcesChangedListener*>(held.get())->StringResourcesChanged(*this);
  }
  FHasChanges = false;
}

rtl::TStringDynArray TktStringResources::Names() const {
  return FValues->Keys();
}

TktStringResources& ktStringResources() {
  if (!gStore) gStore = rtl::New<TktStringResources>();
  return *gStore;
}

namespace ktResourcesState {

void ReleaseStore() {
  gStore.reset();
}

}  // namespace ktResourcesState
