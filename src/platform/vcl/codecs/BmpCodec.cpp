/*
 * Reads and writes uncompressed BMP images on a stream, with pixels in memory as top-down rows of
 * colours whose low byte is red. Decode checks the headers, sizes and offsets before it allocates
 * the pixels, then turns each file row into colours, through the colour table for depths up to 8
 * bits. Encode works the other way: it builds the table from the colours it meets, writes the
 * headers in one piece and then the rows from the bottom up. Both share the row padding rule, and
 * both report bad images as EInvalidGraphic.
 */
#include "platform/vcl/codecs/BmpCodec.h"

#include <array>
#include <string>
#include <unordered_map>

namespace vcl::bmp {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

[[noreturn]] void Fail(const std::string& why) {
  throw rtl::EInvalidGraphic("Bitmap image is not valid: " + why);
}

// The values are put together byte by byte, low byte first, so neither the host's byte order nor
// the alignment of p matters.
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int32_t I32(const uint8_t* p) {
  return static_cast<int32_t>(U32(p));
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Reads exactly n bytes, or fails with the name of what was cut short.
void ReadExact(rtl::TStream& stream, void* buffer, int64_t n, const char* what) {
  auto* p = static_cast<uint8_t*>(buffer);
  // Read may deliver less than asked, so the loop goes on until n bytes are in; a result of zero
  // or below counts as a cut-short stream.
  while (n > 0) {
    int64_t got = stream.Read(p, n);
    if (got <= 0) Fail(std::string("truncated ") + what);
    p += got;
    n -= got;
  }
}

int BitsOf(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::pf1bit:
      return 1;
    case TPixelFormat::pf4bit:
      return 4;
    case TPixelFormat::pf8bit:
      return 8;
    case TPixelFormat::pf24bit:
      return 24;
    case TPixelFormat::pf32bit:
      return 32;
  }
  return 24;
}

TPixelFormat FormatOf(int bits) {
  switch (bits) {
    case 1:
      return TPixelFormat::pf1bit;
    case 4:
      return TPixelFormat::pf4bit;
    case 8:
      return TPixelFormat::pf8bit;
    case 32:
      return TPixelFormat::pf32bit;
    default:
      return TPixelFormat::pf24bit;
  }
}

// Bytes per row: rows are padded to whole 32-bit words.
int64_t StrideOf(int64_t width, int bits) {
  // For example, 10 pixels of 24 bits are 240 bits: (240 + 31) / 32 = 8 words, so 32 bytes, of
  // which the last 2 are padding. The 64-bit width keeps the product from overflowing.
  return (width * bits + 31) / 32 * 4;
}

// A colour from the file's blue, green, red order.
uint32_t FromBGR(const uint8_t* p) {
  // The bytes 10 20 30 (hex) become 0x00102030: blue moves to the top, red to the bottom. A fourth
  // byte, as in table entries and 32-bit pixels, is not looked at.
  return static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[0]) << 16);
}

}  // namespace

codecs::TImage Decode(rtl::TStream& stream) {
  // Offsets in the file count from here, not from the stream's beginning, so a bitmap may follow
  // other data.
  const int64_t start = stream.Position();
  const int64_t available = stream.Size() - start;

  uint8_t fileHeader[kFileHeaderSize];
  ReadExact(stream, fileHeader, kFileHeaderSize, "file header");
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') Fail("not a BMP file");
  const uint32_t dataOffset = U32(fileHeader + 10);

  uint8_t header[124] = {};
  // The first four bytes give the header's own length, which has to be checked before the rest is
  // read into the fixed 124-byte buffer.
  ReadExact(stream, header, 4, "information header");
  const uint32_t headerSize = U32(header);
  if (headerSize != 40 && headerSize != 108 && headerSize != 124)
    Fail("unsupported information header of " + std::to_string(headerSize) + " bytes");
  ReadExact(stream, header + 4, headerSize - 4, "information header");

  const int32_t width = I32(header + 4);
  const int32_t rawHeight = I32(header + 8);
  const uint16_t planes = U16(header + 12);
  const uint16_t bits = U16(header + 14);
  const uint32_t compression = U32(header + 16);
  const uint32_t colorsUsed = U32(header + 32);

  if (planes != 1) Fail("planes must be 1");
  if (width <= 0) Fail("width must be positive");
  // A negative height marks rows stored top-down. INT32_MIN is refused because its positive
  // counterpart does not fit the image's 32-bit height.
  if (rawHeight == 0 || rawHeight == INT32_MIN) Fail("invalid height");
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -int64_t{rawHeight} : rawHeight;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    Fail("unsupported depth of " + std::to_string(bits) + " bits per pixel");

  uint32_t masksSize = 0;
  if (compression == BI_BITFIELDS) {
    if (bits != 32) Fail("bit-field masks are supported for 32 bits per pixel only");
    uint8_t masks[12];
    // The longer headers hold the masks at offset 40; after a 40-byte header they follow as 12
    // separate bytes, which then count towards the table's position.
    const uint8_t* m = header + 40;
    if (headerSize == 40) {
      ReadExact(stream, masks, sizeof masks, "bit-field masks");
      masksSize = sizeof masks;
      m = masks;
    }
    // These masks describe the same byte order as plain 32-bit pixels, so FromBGR serves both
    // cases.
    if (U32(m) != 0x00FF0000 || U32(m + 4) != 0x0000FF00 || U32(m + 8) != 0x000000FF)
      Fail("unsupported bit-field masks");
  } else if (compression != BI_RGB) {
    Fail("compressed bitmaps are not supported");
  }

  if (int64_t{width} * height > TBitmap::kMaxPixels) Fail("image too large");

  uint32_t paletteCount = 0;
  if (bits <= 8) {
    const uint32_t maxColors = 1u << bits;
    if (colorsUsed > maxColors) Fail("colour table larger than the depth allows");
    // A count of zero means a full table, so 16 entries at 4 bits. Deeper formats keep
    // paletteCount at 0, and a table they carry is passed over by the seek to the pixel data.
    paletteCount = colorsUsed == 0 ? maxColors : colorsUsed;
  }
  // With a 40-byte header, no masks and 256 colours this is 14 + 40 + 0 + 1024 = 1078. The pixel
  // data may start later than that, but not earlier.
  const int64_t tableEnd = int64_t{kFileHeaderSize} + headerSize + masksSize + paletteCount * 4;
  if (dataOffset < tableEnd) Fail("pixel data overlaps the headers");

  const int64_t stride = StrideOf(width, bits);
  if (int64_t{dataOffset} + stride * height > available) Fail("truncated pixel data");

  // Every size is known to fit in the stream from here on.
  std::array<uint32_t, 256> palette{};
  if (paletteCount > 0) {
    std::vector<uint8_t> table(paletteCount * 4);
    ReadExact(stream, table.data(), static_cast<int64_t>(table.size()), "colour table");
    for (uint32_t i = 0; i < paletteCount; ++i) palette[i] = FromBGR(&table[i * 4]);
  }

  codecs::TImage image;
  image.Width = width;
  image.Height = static_cast<int32_t>(height);
  image.Format = FormatOf(bits);
  image.Pixels.resize(static_cast<size_t>(int64_t{width} * height));
  stream.SetPosition(start + dataOffset);
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  for (int64_t fileRow = 0; fileRow < height; ++fileRow) {
    ReadExact(stream, row.data(), stride, "pixel data");
    // Files normally begin with the bottom row: at height 3, file row 0 lands in image row 2.
    const int64_t y = topDown ? fileRow : height - 1 - fileRow;
    uint32_t* out = &image.Pixels[static_cast<size_t>(y * width)];
    for (int32_t x = 0; x < width; ++x) {
      uint32_t index;
      switch (bits) {
        case 24:
          // The continue moves on to the next pixel, past the table lookup below, which is for
          // indexed depths.
          out[x] = FromBGR(&row[x * 3]);
          continue;
        case 32:
          out[x] = FromBGR(&row[x * 4]);
          continue;
        case 8:
          index = row[x];
          break;
        case 4:
          // The left pixel sits in the high half: the byte 0xA3 gives index 10, then 3.
          index = (row[x / 2] >> ((x % 2 == 0) ? 4 : 0)) & 0x0F;
          break;
        default:
          // The leftmost pixel is the top bit; x = 10 reads byte 1, shifted right by 5.
          index = (row[x / 8] >> (7 - x % 8)) & 0x01;
          break;
      }
      // A table may be shorter than the depth allows, so an index can point past it; without this
      // check such pixels would silently turn black.
      if (index >= paletteCount) Fail("pixel index outside the colour table");
      out[x] = palette[index];
    }
  }
  return image;
}

void Encode(rtl::TStream& stream, const codecs::TImageView& image) {
  const int32_t width = image.Width, height = image.Height;
  const uint32_t* pixels = image.Pixels;
  const int bits = BitsOf(image.Format);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);

  // Palette formats: map each distinct colour to its index, in the order first met.
  std::vector<uint32_t> palette;
  std::unordered_map<uint32_t, uint32_t> indexOf;
  if (bits <= 8) {
    const size_t maxColors = size_t{1} << bits;
    for (size_t i = 0; i < count; ++i) {
      // The top byte is dropped here and again when the rows are written, so both steps look up
      // the same key.
      uint32_t c = pixels[i] & 0xFFFFFF;
      // The insertion succeeds for a new colour only, and its index is the table's size before the
      // push. The limit is tested at that moment, so too many colours throw before anything
      // reaches the stream.
      if (indexOf.emplace(c, static_cast<uint32_t>(palette.size())).second) {
        if (palette.size() == maxColors)
          throw rtl::EInvalidGraphic("Bitmap has more than " + std::to_string(maxColors) +
                                     " colours for " + std::to_string(bits) + " bits per pixel");
        palette.push_back(c);
      }
    }
    // An image without pixels still gets one entry, since a colour count of 0 in the header would
    // announce a full table.
    if (palette.empty()) palette.push_back(0);
  }

  const int64_t stride = StrideOf(width, bits);
  // The table is empty at 24 and 32 bits, which puts the pixels at 54; two colours move them to
  // 62.
  const uint32_t dataOffset = kFileHeaderSize + 40 + static_cast<uint32_t>(palette.size() * 4);
  const uint64_t fileSize = dataOffset + static_cast<uint64_t>(stride) * height;

  std::vector<uint8_t> head;
  head.reserve(dataOffset);
  head.push_back('B');
  head.push_back('M');
  Put32(head, static_cast<uint32_t>(fileSize));
  Put32(head, 0);
  Put32(head, dataOffset);
  Put32(head, 40);
  Put32(head, static_cast<uint32_t>(width));
  // The positive height declares bottom-up rows, which the loop over y below must keep to.
  Put32(head, static_cast<uint32_t>(height));
  Put16(head, 1);
  Put16(head, static_cast<uint32_t>(bits));
  Put32(head, BI_RGB);
  Put32(head, static_cast<uint32_t>(stride * height));
  Put32(head, 3780);  // 96 pixels per inch, in pixels per metre
  Put32(head, 3780);
  Put32(head, static_cast<uint32_t>(palette.size()));
  Put32(head, 0);
  for (uint32_t c : palette) {
    head.push_back(static_cast<uint8_t>(c >> 16));
    head.push_back(static_cast<uint8_t>(c >> 8));
    head.push_back(static_cast<uint8_t>(c));
    head.push_back(0);
  }
  stream.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));

  std::vector<uint8_t> row(static_cast<size_t>(stride));
  for (int32_t y = height - 1; y >= 0; --y) {
    // Clearing matters for each row: the 4-bit and 1-bit cases only add bits with OR, and the
    // padding and the fourth byte of 32-bit pixels are never written otherwise.
    std::fill(row.begin(), row.end(), 0);
    const uint32_t* in = pixels + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = in[x] & 0xFFFFFF;
      switch (bits) {
        case 24:
        case 32: {
          uint8_t* p = &row[static_cast<size_t>(x) * (bits / 8)];
          p[0] = static_cast<uint8_t>(c >> 16);
          p[1] = static_cast<uint8_t>(c >> 8);
          p[2] = static_cast<uint8_t>(c);
          break;
        }
        case 8:
          row[x] = static_cast<uint8_t>(indexOf[c]);
          break;
        case 4:
          row[x / 2] |= static_cast<uint8_t>(indexOf[c] << ((x % 2 == 0) ? 4 : 0));
          break;
        default:
          row[x / 8] |= static_cast<uint8_t>(indexOf[c] << (7 - x % 8));
          break;
      }
    }
    stream.WriteBuffer(row.data(), stride);
  }
}

}  // namespace vcl::bmp
