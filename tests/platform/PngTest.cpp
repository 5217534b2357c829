// PNG files: every colour type the reader takes, its faults, and writing by format and name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

#include "PictureFixture.h"

namespace {

using vcl::TBitmap;
using vcl::TImageFileFormat;

rtl::String Fixture(const std::string& name) {
  return rtl::Utf8ToString(std::string(KT_TEST_DATA) + "/ui/png/" + name);
}

using kttest::ExpectPicture;
using kttest::kPicture;

class PngValid : public ::testing::TestWithParam<const char*> {};

TEST_P(PngValid, DecodesThePicture) {
  TBitmap b;
  b.LoadFromFile(Fixture(GetParam()));
  EXPECT_EQ(b.FileFormat(), TImageFileFormat::ifPNG);
  EXPECT_EQ(b.PixelFormat(), vcl::TPixelFormat::pf24bit);
  ExpectPicture(b);
}

// 16-bit samples keep their high bytes; the interlaced file holds the same picture.
INSTANTIATE_TEST_SUITE_P(Layouts, PngValid,
                         ::testing::Values("rgb8.png", "rgb16.png", "rgb8-interlaced.png",
                                           "palette8.png"));

TEST(Png, GreyIsExpandedAndAlphaLaidOverWhite) {
  TBitmap grey;
  grey.LoadFromFile(Fixture("grey1.png"));
  ASSERT_EQ(grey.Width(), 9);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(grey.Canvas().Pixel(x, y), (x + y) % 2 == 0 ? vcl::clBlack : vcl::clWhite);

  TBitmap alpha;
  alpha.LoadFromFile(Fixture("rgba8.png"));
  EXPECT_EQ(alpha.Canvas().Pixel(0, 0), vcl::clWhite);  // transparent: the white below
  // Half-covered green over white: (0 * 128 + 255 * 127) / 255 for red and blue.
  EXPECT_EQ(alpha.Canvas().Pixel(1, 0), vcl::RGB(127, 255, 127));
  EXPECT_EQ(alpha.Canvas().Pixel(2, 0), kPicture[0][2]);
  // (1, 2, 3) at 128 over white is 127.50, 128.00 and 128.51: rounded to nearest, not cut
  // (which gives 127 for red).
  EXPECT_EQ(alpha.Canvas().Pixel(1, 1), vcl::RGB(128, 128, 129));

  TBitmap keyed;
  keyed.LoadFromFile(Fixture("grey8-trns.png"));
  EXPECT_EQ(keyed.Canvas().Pixel(0, 0), vcl::clWhite);  // the transparent grey level
  EXPECT_EQ(keyed.Canvas().Pixel(1, 0), vcl::RGB(200, 200, 200));
}

struct BadCase {
  const char* File;
  const char* Message;  // the start of the error's message
};

class PngMalformed : public ::testing::TestWithParam<BadCase> {};

TEST_P(PngMalformed, RaisesAndLeavesTheBitmapUnchanged) {
  TBitmap b;
  b.SetSize(2, 1);
  b.Canvas().SetPixel(0, 0, vcl::clRed);
  try {
    b.LoadFromFile(Fixture(GetParam().File));
    FAIL() << "no error for " << GetParam().File;
  } catch (const rtl::EInvalidGraphic& e) {
    EXPECT_EQ(std::string(e.what()).rfind(GetParam().Message, 0), 0u) << e.what();
  }
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Canvas().Pixel(0, 0), vcl::clRed);
  EXPECT_EQ(b.FileFormat(), TImageFileFormat::ifBMP);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PngMalformed,
    ::testing::Values(
        // Without the PNG signature a file is read as BMP.
        BadCase{"bad-signature.png", "Bitmap image is not valid: not a BMP file"},
        BadCase{"bad-header-crc.png", "PNG image is not valid: IHDR: CRC error"},
        BadCase{"truncated-header.png", "PNG image is not valid: truncated file"},
        BadCase{"truncated-data.png", "PNG image is not valid: "},
        BadCase{"zero-width.png", "PNG image is not valid: "},
        BadCase{"depth-3.png", "PNG image is not valid: "},
        BadCase{"palette-missing.png", "PNG image is not valid: "},
        BadCase{"short-rows.png", "PNG image is not valid: "},
        BadCase{"huge-dimensions.png", "PNG image is not valid: image too large"},
        // Refused from the header and the file's size, before the rows are allocated.
        BadCase{"large-claim-small-file.png", "PNG image is not valid: truncated image data"}));

// A grey 8-bit PNG written here (zlib, not the library's writer), plain or Adam7-interlaced,
// whose point (x, y) has the level LevelAt(x, y).
uint8_t LevelAt(uint32_t x, uint32_t y) {
  return static_cast<uint8_t>(x * 7 + y * 13 + (x * y) / 3);
}

std::string GreyPng(uint32_t width, uint32_t height, bool interlaced) {
  struct TPass {
    uint32_t X0, Y0, DX, DY;
  };
  constexpr TPass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  constexpr TPass kWhole[] = {{0, 0, 1, 1}};
  // The scan lines, each with its filter byte (0), in pass order, deflated as they are made:
  // the file's raw bytes are never held at once, so that making a tall picture leaves no
  // large free memory behind in the process.
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  std::string packed, line;
  const auto deflateLine = [&](int flush) {
    z.next_in = reinterpret_cast<Bytef*>(line.data());
    z.avail_in = static_cast<uInt>(line.size());
    unsigned char out[4096];
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      deflate(&z, flush);
      packed.append(reinterpret_cast<const char*>(out), sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  };
  for (const TPass& pass : interlaced ? std::vector<TPass>(std::begin(kAdam7), std::end(kAdam7))
                                      : std::vector<TPass>(std::begin(kWhole), std::end(kWhole))) {
    if (pass.X0 >= width) continue;  // an empty pass has no lines
    for (uint32_t y = pass.Y0; y < height; y += pass.DY) {
      line.assign(1, '\0');
      for (uint32_t x = pass.X0; x < width; x += pass.DX)
        line.push_back(static_cast<char>(LevelAt(x, y)));
      deflateLine(Z_NO_FLUSH);
    }
  }
  line.clear();
  deflateLine(Z_FINISH);
  deflateEnd(&z);

  std::string file("\x89PNG\r\n\x1a\n", 8);
  const auto put32 = [&file](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>(v >> shift));
  };
  const auto chunk = [&](const char* kind, const std::string& data) {
    put32(static_cast<uint32_t>(data.size()));
    const std::string body = kind + data;
    file += body;
    put32(static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  };
  std::string header;
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<char>(v >> shift));
  header += std::string("\x08\x00\x00\x00", 4) + (interlaced ? '\x01' : '\x00');
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", "");
  return file;
}

void LoadFrom(TBitmap& b, const std::string& file) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  stream.SetPosition(0);
  b.LoadFromStream(stream);
}

// The width is bounded so that libpng's two working rows stay small beside any picture: a
// picture of the widest width reads, one point wider is refused before any row is made.
TEST(Png, PicturesUpToAMillionPointsWideRead) {
  TBitmap b;
  LoadFrom(b, GreyPng(1000000, 1, false));
  EXPECT_EQ(b.Width(), 1000000);
  EXPECT_EQ(b.Canvas().Pixel(999999, 0),
            vcl::RGB(LevelAt(999999, 0), LevelAt(999999, 0), LevelAt(999999, 0)));
  try {
    LoadFrom(b, GreyPng(1000001, 1, false));
    FAIL() << "a picture of 1000001 points wide was read";
  } catch (const rtl::EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "PNG image is not valid: image too large");
  }
  EXPECT_EQ(b.Width(), 1000000);
}

// Every pass of an interlaced file puts its points in their places, at sizes where passes are
// empty (narrower or shorter than 8) and where they end inside a block.
TEST(Png, InterlacedAndPlainFilesOfEverySizeDecodeToThePicture) {
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {1, 9},   {9, 1}, {3, 2},
                                                 {8, 8}, {13, 17}, {33, 5}};
  for (const auto& [width, height] : sizes)
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) +
                   (interlaced ? " interlaced" : ""));
      TBitmap b;
      LoadFrom(b, GreyPng(width, height, interlaced));
      ASSERT_EQ(b.Width(), static_cast<int>(width));
      ASSERT_EQ(b.Height(), static_cast<int>(height));
      int wrong = 0;
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t v = LevelAt(x, y);
          wrong += b.Canvas().Pixel(static_cast<int>(x), static_cast<int>(y)) != vcl::RGB(v, v, v);
        }
      EXPECT_EQ(wrong, 0);
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KT_TEST_SHADOW_MEMORY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KT_TEST_SHADOW_MEMORY 1
#endif

// The address space of this process in bytes.
int64_t AddressSpace() {
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return int64_t{pages} * sysconf(_SC_PAGESIZE);
}

// Decodes the file with no more address space than the process has and extra bytes: 0 when
// the picture is there (its last point right), 1 when the decoder raised.
int DecodeWithin(const std::string& file, int64_t extra) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  stream.SetPosition(0);
  TBitmap b;
  const auto limit = static_cast<rlim_t>(AddressSpace() + extra);
  const rlimit cap{limit, limit};
  if (setrlimit(RLIMIT_AS, &cap) != 0) return 2;
  try {
    b.LoadFromStream(stream);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  const int last = b.Height() - 1;
  const uint8_t v = LevelAt(0, static_cast<uint32_t>(last));
  std::fprintf(stderr, "decoded %d x %d\n", b.Width(), b.Height());
  return b.Canvas().Pixel(0, last) == vcl::RGB(v, v, v) ? 0 : 3;
}

// A tall picture (4 Mi rows of one point, 16 MiB of colours, 20 KB of file) is decoded in an
// address space held to what the process has, its colours and 12 MiB: one pointer a row
// (32 MiB) or a second copy of the picture does not fit. Interlaced too, whose passes all go
// through the same rows. In a process of its own, whose limit no other test shares.
TEST(PngDeathTest, ATallPictureCostsItsPointsAndNoMemoryPerRow) {
#if defined(KT_TEST_SHADOW_MEMORY)
  GTEST_SKIP() << "the sanitizers reserve address space far beyond any limit";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr uint32_t kRows = uint32_t{1} << 22;
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "plain");
    const std::string file = GreyPng(1, kRows, interlaced);
    ASSERT_LT(file.size(), 64u << 10);
    EXPECT_EXIT(std::_Exit(DecodeWithin(file, int64_t{kRows} * 4 + (int64_t{12} << 20))),
                testing::ExitedWithCode(0), "decoded 1 x 4194304");
  }
}

// A written PNG reads back to the same points, from the stream's position, and the read
// stops at the file's end.
TEST(Png, WritesAndReadsBackFromTheStreamPosition) {
  TBitmap b;
  b.SetSize(37, 11);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 37; ++x)
      b.Canvas().SetPixel(x, y,
                          vcl::RGB(static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 23),
                                   static_cast<uint8_t>(x * y)));
  rtl::TMemoryStream stream;
  stream.WriteBuffer("lead", 4);
  b.SaveToStream(stream, TImageFileFormat::ifPNG);
  const int64_t end = stream.Position();
  stream.WriteBuffer("tail", 4);
  ASSERT_EQ(std::memcmp(stream.Memory() + 4, "\x89PNG", 4), 0);

  stream.SetPosition(4);
  TBitmap back;
  back.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), end);
  EXPECT_EQ(back.FileFormat(), TImageFileFormat::ifPNG);
  ASSERT_EQ(back.Width(), 37);
  ASSERT_EQ(back.Height(), 11);
  for (int y = 0; y < 11; ++y)
    EXPECT_EQ(std::memcmp(back.ScanLine(y), b.ScanLine(y), 37 * sizeof(uint32_t)), 0) << y;

  // Saved again in the format it was read in.
  rtl::TMemoryStream again;
  back.SaveToStream(again);
  EXPECT_EQ(std::memcmp(again.Memory(), "\x89PNG", 4), 0);
}

TEST(Png, TheFileNameChoosesTheFormat) {
  EXPECT_EQ(vcl::ImageFileFormatOf(u"a.png"), TImageFileFormat::ifPNG);
  EXPECT_EQ(vcl::ImageFileFormatOf(u"A.PnG"), TImageFileFormat::ifPNG);
  EXPECT_EQ(vcl::ImageFileFormatOf(u"a.bmp"), TImageFileFormat::ifBMP);
  EXPECT_EQ(vcl::ImageFileFormatOf(u"png"), TImageFileFormat::ifBMP);

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("png-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  TBitmap b;
  b.SetSize(3, 2);
  b.Canvas().SetPixel(1, 1, vcl::clNavy);
  for (const char* name : {"out.png", "out.bmp"}) {
    const rtl::String file = rtl::Utf8ToString((dir / name).string());
    b.SaveToFile(file);
    TBitmap back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.FileFormat(), vcl::ImageFileFormatOf(file)) << name;
    EXPECT_EQ(back.Canvas().Pixel(1, 1), vcl::clNavy) << name;
  }
  // An empty bitmap raises before any file is made.
  TBitmap empty;
  EXPECT_THROW(empty.SaveToFile(rtl::Utf8ToString((dir / "empty.png").string())),
               rtl::EInvalidGraphic);
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
  std::filesystem::remove_all(dir);
}

}  // namespace
