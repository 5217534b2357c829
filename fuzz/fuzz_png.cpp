// PNG reading: any input either decodes or raises EInvalidGraphic; a decoded picture written
// back as PNG reads back to the same points.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

#include "BitmapRoundTrip.h"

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
  vcl::TBitmap bitmap;
  if (ReadsAndRoundTrips(in, bitmap) && bitmap.FileFormat() != vcl::TImageFileFormat::ifPNG)
    std::abort();
  return 0;
}
