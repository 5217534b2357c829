// Write, then read back: the input is split into entries at each 0xFF byte, an entry's
// first byte giving its name's length; the builder writes them (UTF-8 names) and the reader
// must give back every name and every byte, the archive testing sound.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/compression/ktZipReader.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string, std::string>> entries;
  for (size_t at = 0; at < input.size() && entries.size() < 32;) {
    size_t end = input.find('\xff', at);
    if (end == std::string::npos) end = input.size();
    const std::string piece = input.substr(at, end - at);
    const size_t nameLength =
        piece.empty() ? 0 : std::min<size_t>(piece[0] & 0x1F, piece.size() - 1);
    entries.emplace_back(piece.substr(piece.empty() ? 0 : 1, nameLength),
                         piece.substr(piece.empty() ? 0 : 1 + nameLength));
    at = end + 1;
  }
  TktZipArchive zip;
  zip.SetUtf8Names(true);
  zip.SetThreadCount(1);
  rtl::TStringList list;
  std::vector<std::unique_ptr<rtl::TMemoryStream>> streams;
  for (const auto& [name, bytes] : entries) {
    streams.push_back(std::make_unique<rtl::TMemoryStream>());
    streams.back()->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    list.AddObject(rtl::Utf8ToString(name), streams.back().get());
  }
  rtl::TMemoryStream archive;
  zip.SaveToStreamFromList(archive, list);

  TktZipReader reader(archive);
  if (reader.Count() != static_cast<int64_t>(entries.size())) std::abort();
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string name = rtl::StringToUtf8(rtl::Utf8ToString(entries[i].first));
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    const TktZipEntry& e = reader.Entry(static_cast<int64_t>(i));
    if (e.Name != name || e.Size != entries[i].second.size()) std::abort();
    if (e.IsFolder) continue;  // a name ending in '/' reads as a folder
    rtl::TMemoryStream back;
    reader.ReadEntry(static_cast<int64_t>(i), back);
    if (back.Size() != static_cast<int64_t>(entries[i].second.size()) ||
        std::string(reinterpret_cast<const char*>(back.Memory()),
                    static_cast<size_t>(back.Size())) != entries[i].second) {
      std::abort();
    }
  }
  if (reader.Test(1, nullptr, nullptr).Failed != 0) std::abort();
  return 0;
}
