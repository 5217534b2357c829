// The BMP file format: decoding into 32-bit colours and encoding from them (codecs/Image.h).
#pragma once

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include "platform/vcl/codecs/Image.h"

namespace vcl::bmp {

// Reads one BMP file from the stream's position (the file header, an information header of
// 40, 108 or 124 bytes, the colour table and the rows). Accepts 1, 4, 8, 24 and 32 bits per
// point without compression (32 bits also with the standard bit-field masks), bottom-up and
// top-down. Raises EInvalidGraphic for anything else, before allocating from the file's
// numbers: every size is checked against the bytes the stream still holds and kMaxPixels.
codecs::TImage Decode(rtl::TStream& stream);

// Writes a bottom-up BMP file with a 40-byte information header. Palette formats get the
// distinct colours in the order first met, or EInvalidGraphic when there are too many.
void Encode(rtl::TStream& stream, const codecs::TImageView& image);

}  // namespace vcl::bmp
