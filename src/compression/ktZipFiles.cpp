#include "compression/ktZipFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace ktzip_internal {

std::vector<FolderEntry> ListFolder(const rtl::String& folder) {
  std::vector<FolderEntry> entries;
  rtl::TSearchRec rec;
  struct Close {
    rtl::TSearchRec& Rec;
    ~Close() { rtl::FindClose(Rec); }
  } close{rec};
  // Ordinary entries plus folders and archives (0x30): hidden and system ones stay out.
  for (int rc = rtl::FindFirst(folder + u"*.*", rtl::faDirectory | rtl::faArchive, rec); rc == 0;
       rc = rtl::FindNext(rec)) {
    if (rec.Name == u"." || rec.Name == u"..") continue;
    entries.push_back({rec.Name, (rec.Attr & rtl::faDirectory) != 0});
  }
  // The file system's order is no particular one: name order makes archives reproducible.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
  return entries;
}

bool IsPlainFileOrNothing(const rtl::String& path) {
  std::error_code ec;
  const std::filesystem::file_status status =
      std::filesystem::symlink_status(std::filesystem::path(rtl::StringToUtf8(path)), ec);
  return status.type() == std::filesystem::file_type::not_found ||
         (!ec && status.type() == std::filesystem::file_type::regular);
}

rtl::String ResolvedFolder(const rtl::String& path) {
  std::error_code ec;
  const std::filesystem::path resolved =
      std::filesystem::canonical(std::filesystem::path(rtl::StringToUtf8(path)), ec);
  return ec ? rtl::String() : rtl::Utf8ToString(resolved.string());
}

}  // namespace ktzip_internal
