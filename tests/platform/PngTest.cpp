// PNG files: every colour type the reader takes, its faults, and writing by format and name.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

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
