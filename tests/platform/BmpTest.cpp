/*
 * Checks how vcl::TBitmap reads and writes BMP data, using fixture files from the ui/bmp test
 * data. The parameterized tests load one file per case: valid layouts must all give the same
 * picture with the expected pixel format, while malformed ones must raise EInvalidGraphic with an
 * exact reason. The other tests cover one-bit pixels and saving, where a bitmap goes to a memory
 * stream and is then loaded back or examined byte by byte. Saving leaves the stream positioned
 * after the picture, so a test has to move back to the picture's start before it loads.
 */
#include <gtest/gtest.h>

#include <string>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

#include "PictureFixture.h"

namespace {

using vcl::TBitmap;
using vcl::TPixelFormat;

rtl::String Fixture(const std::string& name) {
  return rtl::Utf8ToString(std::string(KT_TEST_DATA) + "/ui/bmp/" + name);
}

using kttest::ExpectPicture;

struct ValidCase {
  const char* File;
  TPixelFormat Format;
};

class BmpValid : public ::testing::TestWithParam<ValidCase> {};

// The row order, header version and palette of the file must not show in the picture; only the
// pixel format tells the cases apart.
TEST_P(BmpValid, DecodesThePicture) {
  TBitmap b;
  b.LoadFromFile(Fixture(GetParam().File));
  ExpectPicture(b);
  EXPECT_EQ(b.PixelFormat(), GetParam().Format);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpValid,
                         ::testing::Values(ValidCase{"rgb24-bottom-up.bmp", TPixelFormat::pf24bit},
                                           ValidCase{"rgb24-top-down.bmp", TPixelFormat::pf24bit},
                                           ValidCase{"rgb32.bmp", TPixelFormat::pf32bit},
                                           ValidCase{"rgb32-bitfields.bmp", TPixelFormat::pf32bit},
                                           ValidCase{"rgb32-v5-header.bmp", TPixelFormat::pf32bit},
                                           ValidCase{"pal8.bmp", TPixelFormat::pf8bit},
                                           ValidCase{"pal4.bmp", TPixelFormat::pf4bit},
                                           ValidCase{"pal4-top-down-v4-header.bmp",
                                                     TPixelFormat::pf4bit}));

// Nine one-bit pixels need two bytes, padded to four per row, so column 8 is the first bit of the
// second byte. The picture is a chequerboard: (0, 0) is black, (1, 0) is white and (8, 2), with
// the even sum 10, is black.
TEST(Bmp, DecodesOneBitRowsWithPadding) {
  TBitmap b;
  b.LoadFromFile(Fixture("pal1.bmp"));
  ASSERT_EQ(b.Width(), 9);
  ASSERT_EQ(b.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(b.Canvas().Pixel(x, y), (x + y) % 2 == 0 ? vcl::clBlack : vcl::clWhite);
}

// Reason is the text after the fixed prefix "Bitmap image is not valid: ", compared in full.
struct BadCase {
  const char* File;
  const char* Reason;
};

class BmpMalformed : public ::testing::TestWithParam<BadCase> {};

TEST_P(BmpMalformed, RaisesAndLeavesTheBitmapUnchanged) {
  TBitmap b;
  // A 2 by 1 bitmap with one red point serves as the mark: a load that changed the bitmap before
  // it failed would show in the width or the colour.
  b.SetSize(2, 1);
  b.Canvas().SetPixel(0, 0, vcl::clRed);
  try {
    b.LoadFromFile(Fixture(GetParam().File));
    // Reached only when the load did not raise. An exception of another type is not caught here
    // and fails the test through gtest.
    FAIL() << "no error for " << GetParam().File;
  } catch (const rtl::EInvalidGraphic& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string("Bitmap image is not valid: ") + GetParam().Reason);
  }
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Canvas().Pixel(0, 0), vcl::clRed);
}

// The two colour index rows share a reason but differ in the boundary: with n colours the valid
// indexes are 0 to n - 1, so an index equal to n is the first that must be refused.
INSTANTIATE_TEST_SUITE_P(
    Faults, BmpMalformed,
    ::testing::Values(
        BadCase{"bad-magic.bmp", "not a BMP file"},
        BadCase{"truncated-file-header.bmp", "truncated file header"},
        BadCase{"truncated-info-header.bmp", "truncated information header"},
        BadCase{"core-header.bmp", "unsupported information header of 12 bytes"},
        BadCase{"rle8-compressed.bmp", "compressed bitmaps are not supported"},
        BadCase{"depth-16.bmp", "unsupported depth of 16 bits per pixel"},
        BadCase{"zero-width.bmp", "width must be positive"},
        BadCase{"negative-width.bmp", "width must be positive"},
        BadCase{"zero-height.bmp", "invalid height"}, BadCase{"two-planes.bmp", "planes must be 1"},
        BadCase{"huge-dimensions.bmp", "image too large"},
        BadCase{"huge-top-down.bmp", "image too large"},
        BadCase{"truncated-pixel-data.bmp", "truncated pixel data"},
        BadCase{"large-claim-small-file.bmp", "truncated pixel data"},
        BadCase{"offset-inside-header.bmp", "pixel data overlaps the headers"},
        BadCase{"colour-table-too-large.bmp", "colour table larger than the depth allows"},
        BadCase{"index-outside-colour-table.bmp", "pixel index outside the colour table"},
        BadCase{"index-equal-to-colour-count.bmp", "pixel index outside the colour table"},
        BadCase{"bitfields-odd-masks.bmp", "unsupported bit-field masks"},
        BadCase{"bitfields-24-bit.bmp",
                "bit-field masks are supported for 32 bits per pixel only"}));

// Every format writes a file that reads back to the same picture, from the stream's position.
TEST(Bmp, EveryFormatRoundTrips) {
  TBitmap picture;
  picture.LoadFromFile(Fixture("pal8.bmp"));
  // pf1bit is left out because this picture has 8 colours and a one-bit file holds two; the mono
  // bitmap below covers it.
  for (TPixelFormat f :
       {TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    picture.SetPixelFormat(f);
    rtl::TMemoryStream stream;
    // Three bytes in front put the picture at position 3, so a loader that counted the header's
    // pixel data offset from the start of the stream would read the wrong bytes.
    stream.WriteBuffer("xyz", 3);
    picture.SaveToStream(stream);
    const int64_t end = stream.Position();
    stream.SetPosition(3);
    TBitmap back;
    back.LoadFromStream(stream);
    ExpectPicture(back);
    EXPECT_EQ(back.PixelFormat(), f);
    // Loading must consume the picture exactly, so that data following it in the same stream could
    // be read next.
    EXPECT_EQ(stream.Position(), end);
  }
  TBitmap mono;
  mono.LoadFromFile(Fixture("pal1.bmp"));
  rtl::TMemoryStream stream;
  mono.SaveToStream(stream);
  // File header 14, information header 40, two palette entries of 4 bytes and three rows padded to
  // 4 bytes: 74 in all.
  EXPECT_EQ(stream.Size(), 14 + 40 + 2 * 4 + 3 * 4);
  stream.SetPosition(0);
  TBitmap back;
  back.LoadFromStream(stream);
  // Columns 7 and 8 lie on either side of the byte boundary in a row, and row 2 is the last row,
  // so both the bit order and the row order are tested.
  EXPECT_EQ(back.Canvas().Pixel(8, 2), vcl::clBlack);
  EXPECT_EQ(back.Canvas().Pixel(7, 2), vcl::clWhite);
}

TEST(Bmp, WritesTheHeaderFieldsOtherReadersNeed) {
  TBitmap b;
  b.SetSize(3, 2);
  b.Canvas().SetPixel(0, 1, vcl::RGB(1, 2, 3));  // bottom-left: the first row in the file
  rtl::TMemoryStream s;
  b.SaveToStream(s);
  const uint8_t* p = s.Memory();
  // Three pixels of 3 bytes make 9, padded to 12 per row, 78 bytes in total. This is an ASSERT
  // because the checks below index the memory up to byte 56.
  ASSERT_EQ(s.Size(), 14 + 40 + 2 * 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 2), "BM");
  // BMP fields are little-endian and the values here are below 256, so checking the lowest byte of
  // each is enough.
  EXPECT_EQ(p[2], 14 + 40 + 24);  // file size
  EXPECT_EQ(p[10], 54);           // pixel data offset
  EXPECT_EQ(p[14], 40);           // header size
  EXPECT_EQ(p[18], 3);            // width
  EXPECT_EQ(p[22], 2);            // height, positive: bottom-up
  EXPECT_EQ(p[28], 24);           // bits per pixel
  EXPECT_EQ(p[54], 3);            // blue, green, red of the bottom-left point
  EXPECT_EQ(p[55], 2);
  EXPECT_EQ(p[56], 1);
}

TEST(Bmp, SavingRefusesWhatTheFormatCannotHold) {
  TBitmap b;
  rtl::TMemoryStream s;
  // The bitmap has been given no size yet, and an empty picture cannot be saved.
  EXPECT_THROW(b.SaveToStream(s), rtl::EInvalidGraphic);
  b.LoadFromFile(Fixture("rgb24-bottom-up.bmp"));  // 8 colours
  // Setting the format does not raise; the refusal comes on saving, when 8 colours do not fit a
  // palette of two. The colours are not lost either, since the 4-bit save below still writes 8 of
  // them.
  b.SetPixelFormat(TPixelFormat::pf1bit);
  EXPECT_THROW(b.SaveToStream(s), rtl::EInvalidGraphic);
  b.SetPixelFormat(TPixelFormat::pf4bit);
  b.SaveToStream(s);
  // The palette holds the 8 colours in use, not the 16 that 4 bits allow: 14 + 40 + 32 + 12 is 98.
  // The sum also shows that the two refused saves left no bytes in the stream.
  EXPECT_EQ(s.Size(), 14 + 40 + 8 * 4 + 3 * 4);
}

}  // namespace
