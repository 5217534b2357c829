// kt about --picture, run as a user runs it: the dialog's client area as PNG or BMP at the
// density asked for, or as PNG on standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>
#include <doZeraDazivod23/platform/winapi/MulDiv.h>
#include "support/Files.h"
#include "support/KtProcess.h"
#include "support/Streams.h"

namespace {

namespace fs = std::filesystem;
using kttest::RunKt;

TEST(KtAboutPicture, WritesTheClientAreaInTheFormatTheNameAsksFor) {
  const kttest::TempDir dir;
  for (const auto& [ppi, name] :
       {std::pair<int, const char*>{96, "about.png"}, {144, "about.bmp"}, {192, "ABOUT.PNG"}}) {
    SCOPED_TRACE(name);
    const std::string file = (dir / name).string();
    const kttest::KtResult r = RunKt({"about", "--ppi", std::to_string(ppi), "--picture", file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("modal result: 2 (Cancel)"), std::string::npos);  // layout as before
    vcl::TBitmap picture;
    picture.LoadFromFile(rtl::Utf8ToString(file));
    EXPECT_EQ(picture.FileFormat(), vcl::ImageFileFormatOf(rtl::Utf8ToString(name)));
    EXPECT_EQ(picture.Width(), winapi::MulDiv(261, ppi, 96));
    EXPECT_EQ(picture.Height(), winapi::MulDiv(265, ppi, 96));
    EXPECT_EQ(picture.Canvas().Pixel(0, 0), vcl::clBtnShadow);  // the bevel's frame
  }
  // "-": the PNG alone on standard output.
  const kttest::KtResult out = RunKt({"about", "--picture", "-"});
  ASSERT_EQ(out.ExitCode, 0);
  rtl::TMemoryStream bytes;
  kttest::Fill(bytes, out.Out);
  vcl::TBitmap piped;
  piped.LoadFromStream(bytes);
  EXPECT_EQ(piped.FileFormat(), vcl::TImageFileFormat::ifPNG);
  EXPECT_EQ(piped.Width(), 261);
  // Densities whose picture nobody wants, and a folder that is not there.
  EXPECT_EQ(RunKt({"about", "--ppi", "5000", "--picture", (dir / "x.png").string()}).ExitCode, 2);
  EXPECT_EQ(RunKt({"about", "--picture"}).ExitCode, 2);
  EXPECT_EQ(RunKt({"about", "--picture", (dir / "no" / "x.png").string()}).ExitCode, 1);
}

TEST(KtAboutPicture, FontsNamesTheFilesOfTheDialogsFonts) {
  const kttest::KtResult r = RunKt({"about", "--fonts"});
  ASSERT_EQ(r.ExitCode, 0);
  for (const char* font : {"font Tahoma -11 regular -> ", "font Verdana -24 bold -> ",
                           "font Tahoma -11 underline -> "})
    EXPECT_NE(r.Out.find(font), std::string::npos) << font;
  EXPECT_EQ(r.Out.find("(none)"), std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.find(" fallback -> "), std::string::npos) << r.Out;  // DejaVu has English
}

// A translation whose script Tahoma's font lacks lists the fallback font it is drawn with.
TEST(KtAboutPicture, FontsNamesTheFallbackFontsOfATranslation) {
  const kttest::KtResult r =
      RunKt({"about", "--lang", KT_TEST_DATA "/forms/about-ja.xml", "--fonts"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const size_t at = r.Out.find("font Tahoma -11 regular fallback -> \"");
  ASSERT_NE(at, std::string::npos) << r.Out;
  const std::string line = r.Out.substr(at, r.Out.find('\n', at) - at);
  const std::string file = line.substr(line.rfind(' ') + 1);
  EXPECT_TRUE(fs::exists(file)) << line;
  EXPECT_EQ(r.Out.find("DejaVuSansCondensed.ttf", at), std::string::npos) << line;
}

// --right-to-left shows the dialog as a right-to-left form: its controls mirrored, and the
// picture of the mirrored dialog.
TEST(KtAboutPicture, RightToLeftMirrorsTheDialog) {
  const kttest::TempDir dir;
  const std::string file = (dir / "rtl.png").string();
  const kttest::KtResult r = RunKt({"about", "--right-to-left", "--picture", file});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // The logo, 48 wide at 16 from the left, now 16 from the right of the 261-wide dialog.
  EXPECT_NE(r.Out.find("Image1        TImage           197    16    48    48"), std::string::npos)
      << r.Out;
  vcl::TBitmap picture;
  picture.LoadFromFile(rtl::Utf8ToString(file));
  EXPECT_EQ(picture.Width(), 261);
  const kttest::KtResult ltr = RunKt({"about"});
  EXPECT_NE(ltr.Out.find("Image1        TImage            16    16    48    48"),
            std::string::npos);
}

}  // namespace
