// The check that the image fuzz targets share: the input either decodes or raises
// EInvalidGraphic, and a decoded picture written back in its own format reads back to the
// same points (anything else aborts, for libFuzzer to report).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

// Reads bitmap from in; false when in is no picture, true once the round trip held.
inline bool ReadsAndRoundTrips(rtl::TMemoryStream& in, vcl::TBitmap& bitmap) {
  in.SetPosition(0);
  try {
    bitmap.LoadFromStream(in);
  } catch (const rtl::EInvalidGraphic&) {
    return false;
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
  return true;
}
