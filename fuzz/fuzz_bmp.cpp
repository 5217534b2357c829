// BMP reading: any input either decodes or raises EInvalidGraphic; a decoded picture written
// back in its own format reads back to the same points.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtl::TMemoryStream in;
  in.WriteBuffer(data, static_cast<int64_t>(size));
  in.SetPosition(0);
  vcl::TBitmap bitmap;
  try {
    bitmap.LoadFromStream(in);
  } catch (const rtl::EInvalidGraphic&) {
    return 0;
  }
  rtl::TMemoryStream out;
  bitmap.SaveToStream(out);
  out.SetPosition(0);
  vcl::TBitmap back;
  back.LoadFromStream(out);
  if (back.Width() != bitmap.Width() || back.Height() != bitmap.Height()) std::abort();
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    if (std::memcmp(back.ScanLine(y), bitmap.ScanLine(y), sizeof(uint32_t) * bitmap.Width()) != 0)
      std::abort();
  return 0;
}
