// BMP reading: any input either decodes or raises EInvalidGraphic; a decoded picture written
// back in its own format reads back to the same points.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

#include "BitmapRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtl::TMemoryStream in;
  in.WriteBuffer(data, static_cast<int64_t>(size));
  vcl::TBitmap bitmap;
  ReadsAndRoundTrips(in, bitmap);
  return 0;
}
