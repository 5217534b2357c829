// The PNG file format (libpng): decoding into 32-bit colours and encoding from them
// (codecs/Image.h).
#pragma once

#include <cstdint>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include "platform/vcl/codecs/Image.h"

namespace vcl::png {

// True for the eight bytes that open every PNG file.
bool IsSignature(const uint8_t bytes[8]);

// Reads one PNG file from the stream's position, up to and with its end chunk. Every colour
// type and depth, interlaced or not: palettes and grey are expanded, 16-bit samples keep
// their high bytes, and points with alpha (an alpha channel or a transparency chunk) are laid
// over white. Raises EInvalidGraphic for damaged, truncated or unsupported files, before
// allocating from the file's numbers: the size is checked against kMaxPixels (and the width
// against 1,000,000 points) and against what the bytes left in the stream can hold once
// inflated. Errors of the stream pass on as they
// are. The rows are decoded one at a time into the picture (interlaced ones pass by pass):
// beside the picture's own 4 bytes a point, the decoder holds only its two working rows (at
// most 16 MB) and a constant.
codecs::TImage Decode(rtl::TStream& stream);

// Writes an 8-bit RGB PNG file, not interlaced, with no chunks but the image's.
void Encode(rtl::TStream& stream, const codecs::TImageView& image);

}  // namespace vcl::png
