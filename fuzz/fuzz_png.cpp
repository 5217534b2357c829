// PNG reading: any input either decodes or raises EInvalidGraphic; a decoded picture written
// back as PNG reads back to the same points.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every input is read as a PNG: the signature goes first, so that the fuzzer spends its
  // time on the chunks rather than on finding the eight bytes.
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  rtl::TMemoryStream in;
  in.WriteBuffer(kSignature, sizeof kSignature);
  if (size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0) {
    data += sizeof kSignature;
    size -= sizeof kSignature;
  }
  in.WriteBuffer(data, static_cast<int64_t>(size));
  in.SetPosition(0);
  vcl::TBitmap bitmap;
  try {
    bitmap.LoadFromStream(in);
  } catch (const rtl::EInvalidGraphic&) {
    return 0;
  }
  if (bitmap.FileFormat() != vcl::TImageFileFormat::ifPNG) std::abort();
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
