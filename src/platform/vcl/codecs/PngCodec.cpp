#include "platform/vcl/codecs/PngCodec.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>

namespace vcl::png {
namespace {

// Deflate cannot inflate a byte to more than about 1032: image data of more raw bytes than
// this many times the file's remaining bytes cannot be in the file.
constexpr int64_t kMaxInflateRatio = 1032;
// The widest picture read: libpng decodes through two working rows of up to 8 bytes a
// point, so that a picture of one row as wide as kMaxPixels allows would cost twice its
// pixels again; at this width (libpng's own default limit) they stay within 16 MB.
constexpr png_uint_32 kMaxWidth = 1000000;
// The most memory one ancillary chunk (text, profiles) may take while read.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;

[[noreturn]] void Fail(const std::string& why) {
  throw rtl::EInvalidGraphic("PNG image is not valid: " + why);
}

// What the callbacks share with the code around libpng. libpng reports errors by a long jump
// back to the setjmp of the phase that runs; the phases hold no objects with destructors.
struct TState {
  rtl::TStream* Stream = nullptr;
  char Error[200] = {};
  std::exception_ptr StreamError;  // an exception of the stream, raised again afterwards
};

void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<TState*>(png_get_error_ptr(png));
  if (state->Error[0] == '\0')
    std::snprintf(state->Error, sizeof state->Error, "%s", message != nullptr ? message : "error");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<TState*>(png_get_io_ptr(png));
  bool ok = false;
  try {
    size_t done = 0;
    while (done < length) {
      const int64_t got = state->Stream->Read(data + done, static_cast<int64_t>(length - done));
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    ok = done == length;
    if (!ok) std::snprintf(state->Error, sizeof state->Error, "truncated file");
  } catch (...) {
    state->StreamError = std::current_exception();
    std::snprintf(state->Error, sizeof state->Error, "stream error");
  }
  if (!ok) png_error(png, state->Error);
}

void OnWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<TState*>(png_get_io_ptr(png));
  try {
    state->Stream->WriteBuffer(data, static_cast<int64_t>(length));
    return;
  } catch (...) {
    state->StreamError = std::current_exception();
    std::snprintf(state->Error, sizeof state->Error, "stream error");
  }
  png_error(png, state->Error);
}

void OnFlush(png_structp) {}

struct THeader {
  png_uint_32 Width = 0;
  png_uint_32 Height = 0;
  int BitDepth = 0;
  int ColorType = 0;
  int Interlace = 0;
  int Passes = 1;       // 7 for an interlaced file, whose every pass goes over every row
  size_t RowBytes = 0;  // after the transformations: 4 bytes a point
};

// Phase one: the header, and the transformations to 8-bit RGBA (opaque where the file has
// no alpha), which in memory is a colour with the alpha in its high byte.
bool ReadHeader(png_structp png, png_infop info, THeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_get_IHDR(png, info, &header->Width, &header->Height, &header->BitDepth, &header->ColorType,
               &header->Interlace, nullptr, nullptr);
  if (header->BitDepth == 16) png_set_strip_16(png);
  if (header->ColorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (header->ColorType == PNG_COLOR_TYPE_GRAY && header->BitDepth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (header->ColorType == PNG_COLOR_TYPE_GRAY || header->ColorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  header->Passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header->RowBytes = png_get_rowbytes(png, info);
  return true;
}

// Phase two: the rows, straight into the picture's rows of stride bytes, then the chunks
// after them. One row at a time, so that nothing but the picture grows with its height: a
// pass of an interlaced file visits every row and puts only its own points in place, the
// others keep what the earlier passes left there.
bool ReadRows(png_structp png, png_infop info, const THeader& header, png_bytep pixels,
              size_t stride) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < header.Passes; ++pass)
    for (png_uint_32 y = 0; y < header.Height; ++y)
      png_read_row(png, pixels + static_cast<size_t>(y) * stride, nullptr);
  png_read_end(png, info);
  return true;
}

// Writes the colours row by row through one row of RGB bytes.
bool WriteImage(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height,
                const uint32_t* pixels, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < height; ++y) {
    const uint32_t* from = pixels + static_cast<size_t>(y) * width;
    for (png_uint_32 x = 0; x < width; ++x) {
      row[3 * x] = static_cast<png_byte>(from[x] & 0xFF);
      row[3 * x + 1] = static_cast<png_byte>((from[x] >> 8) & 0xFF);
      row[3 * x + 2] = static_cast<png_byte>((from[x] >> 16) & 0xFF);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

// The raw bytes of the file's image data (filter bytes included) before any transformation.
int64_t RawImageBytes(const THeader& h) {
  int channels = 1;
  switch (h.ColorType) {
    case PNG_COLOR_TYPE_RGB:
      channels = 3;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      channels = 2;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      channels = 4;
      break;
    default:
      break;
  }
  const int64_t rowBits = int64_t{h.Width} * channels * h.BitDepth;
  return (rowBits + 7) / 8 * int64_t{h.Height};
}

class TReader {
 public:
  explicit TReader(TState& state) {
    FPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (FPng == nullptr) throw std::bad_alloc();
    FInfo = png_create_info_struct(FPng);
    if (FInfo == nullptr) {
      png_destroy_read_struct(&FPng, nullptr, nullptr);
      throw std::bad_alloc();
    }
  }
  ~TReader() { png_destroy_read_struct(&FPng, &FInfo, nullptr); }
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;
  png_structp FPng = nullptr;
  png_infop FInfo = nullptr;
};

class TWriter {
 public:
  explicit TWriter(TState& state) {
    FPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (FPng == nullptr) throw std::bad_alloc();
    FInfo = png_create_info_struct(FPng);
    if (FInfo == nullptr) {
      png_destroy_write_struct(&FPng, nullptr);
      throw std::bad_alloc();
    }
  }
  ~TWriter() { png_destroy_write_struct(&FPng, &FInfo); }
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;
  png_structp FPng = nullptr;
  png_infop FInfo = nullptr;
};

[[noreturn]] void Raise(const TState& state) {
  if (state.StreamError) std::rethrow_exception(state.StreamError);
  Fail(state.Error[0] != '\0' ? state.Error : "error");
}

}  // namespace

bool IsSignature(const uint8_t bytes[8]) {
  return png_sig_cmp(bytes, 0, 8) == 0;
}

codecs::TImage Decode(rtl::TStream& stream) {
  const int64_t available = stream.Size() - stream.Position();
  TState state;
  state.Stream = &stream;
  TReader reader(state);
  png_structp png = reader.FPng;
  png_set_read_fn(png, &state, OnRead);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, 128);
  THeader header;
  if (!ReadHeader(png, reader.FInfo, &header)) Raise(state);
  if (header.Width == 0 || header.Height == 0) Fail("empty image");
  if (header.Width > kMaxWidth || int64_t{header.Width} * header.Height > TBitmap::kMaxPixels)
    Fail("image too large");
  if (RawImageBytes(header) > kMaxInflateRatio * std::max<int64_t>(available, 0) + 4096)
    Fail("truncated image data");
  if (header.RowBytes != static_cast<size_t>(header.Width) * 4) Fail("unsupported layout");

  // The rows are read straight into the colours: R, G, B and A bytes in memory are a colour
  // with the alpha in its high byte.
  codecs::TImage image;
  image.Width = static_cast<int32_t>(header.Width);
  image.Height = static_cast<int32_t>(header.Height);
  image.Format = TPixelFormat::pf24bit;
  image.Pixels.resize(static_cast<size_t>(header.Width) * header.Height);
  static_assert(sizeof(uint32_t) == 4);
  if (!ReadRows(png, reader.FInfo, header, reinterpret_cast<png_bytep>(image.Pixels.data()),
                header.RowBytes))
    Raise(state);

  for (uint32_t& pixel : image.Pixels) {
    uint8_t bytes[4];
    std::memcpy(bytes, &pixel, 4);
    uint32_t r = bytes[0], g = bytes[1], b = bytes[2];
    const uint32_t a = bytes[3];
    if (a != 255) {
      // Over white: c * a + 255 * (255 - a), rounded.
      r = (r * a + 255 * (255 - a) + 127) / 255;
      g = (g * a + 255 * (255 - a) + 127) / 255;
      b = (b * a + 255 * (255 - a) + 127) / 255;
    }
    pixel = r | (g << 8) | (b << 16);
  }
  return image;
}

void Encode(rtl::TStream& stream, const codecs::TImageView& image) {
  if (image.Width <= 0 || image.Height <= 0) Fail("empty image");
  std::vector<png_byte> row(static_cast<size_t>(image.Width) * 3);
  TState state;
  state.Stream = &stream;
  TWriter writer(state);
  png_set_write_fn(writer.FPng, &state, OnWrite, OnFlush);
  if (!WriteImage(writer.FPng, writer.FInfo, static_cast<png_uint_32>(image.Width),
                  static_cast<png_uint_32>(image.Height), image.Pixels, row.data()))
    Raise(state);
}

}  // namespace vcl::png
