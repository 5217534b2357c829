// Help topics of TktStringResources and the call into the help viewer module.
#include <algorithm>
#include <utility>

#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include "localization/ktResourcesState.h"

namespace {

constexpr const char16_t* kHelpViewerModule = u"HHCtrl.OCX";
constexpr const char* kHelpViewerEntry = "HtmlHelpW";
// The viewer command that shows a file at a page (HH_DISPLAY_TOC).
constexpr winapi::UINT kDisplayTopicCommand = 1;
// The platform's longest path; the executable's name is never cut shorter.
constexpr size_t kMaxPath = 32767;

// ktDisplayHHTopic fills both on demand and ReleaseHelpViewer resets them. The module can be
// loaded while the entry is still null, when the export was not found.
winapi::HMODULE gViewerModule = 0;
TktHtmlHelpW gViewerEntry = nullptr;

// The running program's folder, with its trailing delimiter.
rtl::String ExecutableFolder() {
  return rtl::ExtractFilePath(winapi::GetModuleFileNameW(0, kMaxPath));
}

}  // namespace

rtl::String TktStringResources::GetHelpFileName() {
  return u"RUZazo.vov";
}

void TktStringResources::RegisterHelpTopic(const rtl::String& ASender, const rtl::String& ATopic) {
  RegisterHelpTopic(TktHelpTopic{ASender, ATopic});
}

void TktStringResources::RegisterHelpTopic(const TktHelpTopic& ATopic) {
  FHelpTopics.push_back(ATopic);
}

// Removes each topic whose sender matches, so repeated registrations for one class go together.
void TktStringResources::UnregisterHelpTopic(const rtl::String& ASender) {
  std::erase_if(FHelpTopics, [&](const TktHelpTopic& topic) {
    return rtl::AsciiSameText(topic.Sender, ASender);
  });
}

// The first registered topic for the sender's own class name wins; ancestor classes are not tried.
// Topic "a.htm" adds "::/a.htm" to the help file's path, and without a match the path names the
// file alone.
void TktStringResources::Help(rtl::TObject* Sender) {
  if (Sender == nullptr) return;
  const rtl::String className = Sender->ClassName();
  rtl::String page;
  for (const TktHelpTopic& topic : FHelpTopics) {
    if (rtl::AsciiSameText(topic.Sender, className)) {
      page = u"::/" + topic.Topic;
      break;
    }
  }
  ktDisplayHHTopic(winapi::Settings().ApplicationHandle, ExecutableFolder() + FHelpFile + page);
}

void ktDisplayHHTopic(winapi::HWND AHandle, const rtl::String& ATopic) {
  // A failed load leaves the handle 0, so the next call tries again. Once the module is loaded, a
  // missing entry is not looked up again and the call does nothing.
  if (gViewerModule == 0) {
    gViewerModule = winapi::LoadLibraryW(kHelpViewerModule);
    if (gViewerModule != 0)
      gViewerEntry =
          reinterpret_cast<TktHtmlHelpW>(winapi::GetProcAddress(gViewerModule, kHelpViewerEntry));
  }
  if (gViewerEntry != nullptr) gViewerEntry(AHandle, ATopic.c_str(), kDisplayTopicCommand, 0);
}

namespace ktResourcesState {

void ReleaseHelpViewer() {
  // The entry points into the module, so it is forgotten before the module goes. Zeroing the
  // handle lets a later help call load the viewer again.
  gViewerEntry = nullptr;
  if (gViewerModule != 0) winapi::FreeLibrary(std::exchange(gViewerModule, 0));
}

}  // namespace ktResourcesState
