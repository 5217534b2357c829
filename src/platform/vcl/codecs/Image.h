// The picture that the codecs decode into and encode from, shared by BMP and PNG.
#pragma once

#include <cstdint>
#include <vector>

#include <doZeraDazivod23/platform/vcl/Graphics.h>

namespace vcl::codecs {

// Width x Height colours (0x00BBGGRR; encoders ignore the high byte), rows from the top, and
// the format of a BMP file's points: the file's once decoded (pf24bit for a PNG), the one to
// write when encoded (a PNG is always 8-bit RGB). A decoder returns the image with its
// points; an encoder reads them in place (a bitmap's own), for as long as the call lasts.
template <class Points>
struct TImageOf {
  int32_t Width = 0;
  int32_t Height = 0;
  TPixelFormat Format = TPixelFormat::pf24bit;
  Points Pixels{};
};
using TImage = TImageOf<std::vector<uint32_t>>;
using TImageView = TImageOf<const uint32_t*>;

}  // namespace vcl::codecs
