// TktZipReader over any bytes: opening reads the end records (ZIP64 ones included) and the
// central directory; each entry is then read (local header, inflate, sizes, CRC, data
// descriptor). Only EktZipReadError may leave, and an entry read whole gives exactly its
// stated size.
#include <cstdint>
#include <cstdlib>

#include <doZeraDazivod23/compression/ktZipReader.h>

namespace {

// Counts what an entry gives, keeping none of it.
class CountingSink : public rtl::TStream {
  RTL_CLASS(CountingSink, rtl::TStream)
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override {
    Written += count;
    return count;
  }
  int64_t Seek(int64_t, rtl::TSeekOrigin) override { return Written; }
  int64_t Written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtl::TMemoryStream src;
  src.WriteBuffer(data, static_cast<int64_t>(size));
  try {
    TktZipReader zip(src);
    for (int64_t i = 0; i < zip.Count() && i < 64; ++i) {
      const TktZipEntry& e = zip.Entry(i);
      TktZipReader::UnsafeNameReason(e.Name);
      e.ModificationTime();
      CountingSink sink;
      try {
        zip.ReadEntry(i, sink);
        if (!e.IsFolder && static_cast<uint64_t>(sink.Written) != e.Size) std::abort();
      } catch (const EktZipReadError&) {
        if (static_cast<uint64_t>(sink.Written) > e.Size) std::abort();
      }
    }
  } catch (const EktZipReadError&) {
  }
  return 0;
}
