#include "compression/ktZipFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ktzip_internal {

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const String& path) { return fs::path(rtl::StringToUtf8(path)); }

}  // namespace

bool IsFile(const String& path) {
  std::error_code ec;
  return fs::is_regular_file(PathOf(path), ec);
}

bool IsFolder(const String& path) {
  std::error_code ec;
  return fs::is_directory(PathOf(path), ec);
}

std::vector<FolderEntry> ListFolder(const String& path) {
  std::vector<FolderEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(PathOf(path), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code typeError;
    const fs::file_status status = it->status(typeError);  // links followed
    if (typeError) continue;
    if (fs::is_directory(status)) {
      entries.push_back({rtl::Utf8ToString(name), true});
    } else if (fs::is_regular_file(status)) {
      entries.push_back({rtl::Utf8ToString(name), false});
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
  return entries;
}

String ResolvedFolder(const String& path) {
  std::error_code ec;
  const fs::path resolved = fs::canonical(PathOf(path), ec);
  return ec ? String() : rtl::Utf8ToString(resolved.string());
}

}  // namespace ktzip_internal
