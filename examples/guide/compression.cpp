// A gzip member there and back, and a ZIP archive of two streams.
#include <cstdio>
#include <string>

#include <doZeraDazivod23/compression/ktGZip.h>
#include <doZeraDazivod23/compression/ktZip.h>
#include <doZeraDazivod23/core/ktModule.h>

int main() {
  Initialize();
  const std::string text(10000, 'z');
  rtl::TMemoryStream data, member, unpacked;
  data.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  ktCompressStream(data, member, gzMax, u"z.txt");
  member.SetPosition(0);
  const rtl::AnsiString name = ktDecompressStream(member, unpacked);  // the stored name
  std::printf("%lld bytes -> %lld in gzip -> %lld (\"%s\")\n", static_cast<long long>(data.Size()),
              static_cast<long long>(member.Size()), static_cast<long long>(unpacked.Size()),
              name.c_str());

  // Entries from the caller's streams: each line names an entry, its object is the data.
  rtl::TMemoryStream readme;
  readme.WriteBuffer("hello\n", 6);
  rtl::TStringList entries;
  entries.AddObject(u"docs/readme.txt", &readme);
  entries.AddObject(u"data/z.txt", &data);
  TktZipArchive zip;
  zip.SetComment("made by the guide");
  rtl::TMemoryStream archive;
  zip.SaveToStreamFromList(archive, entries);
  std::printf("archive: %lld bytes, starts with %.2s\n", static_cast<long long>(archive.Size()),
              reinterpret_cast<const char*>(archive.Memory()));

  const bool ok = unpacked.Size() == 10000 && name == "z.txt" && archive.Memory()[0] == 'P';
  Finalize();
  return ok ? 0 : 1;
}
