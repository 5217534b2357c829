/*
 * Checks how image lists are made, shared and filled from gzip-packed picture strips at different
 * densities. CheckImageList puts a list into the caller's variable and loads the strip enlarged
 * for ImagesPPI; a callback then hands the strip to AssignImages, which cuts it into tiles. Sizes
 * are given for 96 PPI and scaled by the density asked for, where 0 stands for ImagesPPI. Some
 * tests load the module's own strips, while the error tests register a module of broken ones and
 * take it away again afterwards.
 */
#include <doZeraDazivod23/ui/ktImageResources.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doZeraDazivod23/compression/ktGZip.h>
#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>

namespace {

using vcl::TCustomImageList;

// Counts the ClearFields calls, which is how the test sees whether SetImagesPPI took a new density
// or kept the old one.
class TCountingResources : public TktImageResources {
 public:
  int Cleared = 0;

 protected:
  void ClearFields() override { ++Cleared; }
};

// A callback that cuts the strip into 16 x 16 tiles for the list and a greyed list.
struct Cutter {
  // Must stay the first member: the tests write Cutter cut{r} and leave the rest at their
  // defaults.
  TktImageResources& Resources;
  TCustomImageList* List = nullptr;
  TCustomImageList* Disabled = nullptr;
  int Calls = 0;
  int StripWidth = 0;
  TktImageResourcesAssignProc Proc() {
    // The callback captures this, so the Cutter has to outlive every use of it. List and Disabled
    // are read when it runs, not when Proc() is called, so a test may set them in between.
    return [this](vcl::TBitmap& strip, bool clear) {
      ++Calls;
      StripWidth = strip.Width();
      // With List still null this cuts nothing, and only Calls and StripWidth are recorded.
      Resources.AssignImages(strip, 16, 16, List, Disabled, clear, 0);
    };
  }
};

vcl::TColor PointOf(const TCustomImageList& list, int index, int x, int y) {
  vcl::TBitmap b;
  list.GetBitmap(index, b);
  return b.Canvas().Pixel(x, y);
}

// Reads the mask rather than the picture: a white mask pixel is one that is not drawn.
bool IsTransparent(const TCustomImageList& list, int index, int x, int y) {
  vcl::TBitmap m;
  list.GetMask(index, m);
  return m.Canvas().Pixel(x, y) == vcl::clWhite;
}

const vcl::TColor kNavy = vcl::RGB(0, 0, 128);  // the disk of the "save" icon (index 2)

TEST(ImageResources, ImagesPPIRoundsDownToMultiplesOf24) {
  TCountingResources r;
  EXPECT_EQ(r.ImagesPPI(), 96);
  struct Case {
    int Set, Stored, Cleared;
  };
  // The rows build on each other, as one object goes through them all and Cleared is a running
  // total. 100 becomes 96, which is already stored, so nothing is cleared; 150 becomes 144 and
  // clears once; 144 again changes nothing. -30 is stored as it is, not rounded to a multiple of
  // 24.
  const Case cases[] = {{100, 96, 0}, {150, 144, 1}, {144, 144, 1}, {120, 120, 2},
                        {96, 96, 3},  {0, 0, 4},     {-30, -30, 5}};
  for (const Case& c : cases) {
    r.SetImagesPPI(c.Set);
    EXPECT_EQ(r.ImagesPPI(), c.Stored) << c.Set;
    EXPECT_EQ(r.Cleared, c.Cleared) << c.Set;
  }
}

TEST(ImageResources, GetImagesSharesOneListPerNameAndDensity) {
  TktImageResources r;
  TCustomImageList* a = r.GetImages(u"Main", 144, 16, 16);
  EXPECT_EQ(r.GetImages(u"Main", 144, 16, 16), a);
  EXPECT_EQ(r.GetImages(u"MAIN", 144, 16, 16), a);
  // 16 x 144 / 96 = 24.
  EXPECT_EQ(a->Width(), 24);
  EXPECT_EQ(a->Height(), 24);
  TCustomImageList* b = r.GetImages(u"Main", 96, 16, 16);
  EXPECT_NE(b, a);
  EXPECT_EQ(b->Width(), 16);
  EXPECT_EQ(r.GetImages(u"Main", 0, 16, 16), b);  // 0 is ImagesPPI
  // A list that holds images keeps its size; an empty one takes the new size.
  vcl::TBitmap icon;
  icon.SetSize(24, 24);
  a->AddMasked(icon, vcl::clNone);
  EXPECT_EQ(r.GetImages(u"Main", 144, 32, 32)->Width(), 24);
  EXPECT_EQ(r.GetImages(u"Main", 96, 32, 8)->Width(), 32);
  // b was fetched before the 32 x 8 request, so its new height shows that the shared list itself
  // was resized, not replaced.
  EXPECT_EQ(b->Height(), 8);
  EXPECT_THROW(r.GetImages(u"Tiny", 96, 0, 16), rtl::EInvalidOperation);
}

TEST(ImageResources, CheckImageListLoadsTheToolbarStripFromTheModule) {
  TktImageResources r;
  Cutter cut{r};
  vcl::TImageList disabled;
  cut.Disabled = &disabled;
  TCustomImageList* list = nullptr;
  // The callback cuts into the list that CheckImageList has just stored in the variable.
  auto proc = [&](vcl::TBitmap& strip, bool clear) {
    // list is captured by reference and read only here, because it is still null when the lambda
    // is made.
    cut.List = list;
    cut.Proc()(strip, clear);
  };
  TCustomImageList* got =
      r.CheckImageList(ktModuleHandle(), list, u"Toolbar", KTX_RES_TOOLBAR16, proc, 0);
  ASSERT_EQ(got, list);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(cut.Calls, 1);
  ASSERT_EQ(list->Count(), 6);
  ASSERT_EQ(disabled.Count(), 6);
  EXPECT_EQ(list->Width(), 16);
  EXPECT_EQ(PointOf(*list, 2, 2, 10), kNavy);
  EXPECT_EQ(PointOf(*list, 2, 5, 3), vcl::clWhite);
  EXPECT_TRUE(IsTransparent(*list, 2, 0, 0));
  EXPECT_EQ(PointOf(disabled, 2, 2, 10), vcl::RGB(164, 164, 164));
  EXPECT_TRUE(IsTransparent(disabled, 2, 0, 0));

  // A list already at hand is returned as it is; nothing is loaded.
  EXPECT_EQ(r.CheckImageList(ktModuleHandle(), list, u"Other", u"NO_SUCH", proc, 0), got);
  EXPECT_EQ(cut.Calls, 1);
}

TEST(ImageResources, AtAHigherImagesPPITheStripIsEnlargedAndCutLarger) {
  TktImageResources r;
  r.SetImagesPPI(144);
  Cutter cut{r};
  TCustomImageList* list = nullptr;
  // Fetched beforehand under the same name and density, so CheckImageList must come to this same
  // list; the cutter can then fill it without the wrapper used in the test above.
  cut.List = r.GetImages(u"Toolbar", 144, 16, 16);
  r.CheckImageList(ktModuleHandle(), list, u"Toolbar", KTX_RES_TOOLBAR16, cut.Proc(), 0);
  // Six tiles of 16 make a strip of 96, enlarged by 144 / 96 to 144, which is again six tiles of
  // 24.
  EXPECT_EQ(cut.StripWidth, 144);
  ASSERT_EQ(list, cut.List);
  EXPECT_EQ(list->Width(), 24);
  ASSERT_EQ(list->Count(), 6);
  // Point (3, 15) of a 24-point tile comes from point (2, 10) of the 16-point one.
  EXPECT_EQ(PointOf(*list, 2, 3, 15), kNavy);
  EXPECT_TRUE(IsTransparent(*list, 2, 0, 0));
}

TEST(ImageResources, TheStripIsEnlargedForImagesPPINotForThePPIArgument) {
  TktImageResources r;
  Cutter cut{r};
  TCustomImageList* list = nullptr;
  // The cutter has no list here, so it only notes the strip's width. The list is 48 x 144 / 96 =
  // 72 wide.
  r.CheckImageList(ktModuleHandle(), list, u"Logo", KTX_RES_ABOUTLOGO, cut.Proc(), 48, 48, 144);
  EXPECT_EQ(list->Width(), 72);   // the list is made for the argument
  EXPECT_EQ(cut.StripWidth, 48);  // the strip is loaded for ImagesPPI (96)
}

TEST(ImageResources, EmptyResourceNameGivesAnEmptyListOfTheRightSize) {
  TktImageResources r;
  TCustomImageList* list = nullptr;
  // The list is made and sized even though there is no callback to fill it: 16 x 120 / 96 = 20.
  r.CheckImageList(0, list, u"Blank", u"", nullptr, 120);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->Width(), 20);
  EXPECT_EQ(list->Height(), 20);
}

// A module of broken strips, registered for the tests below.
class BrokenStrips : public ::testing::Test {
 protected:
  // Packs a payload as a gzip member. The result is built from pointer and size, since packed data
  // may contain zero bytes.
  static std::string Member(const std::string& payload) {
    rtl::TMemoryStream src, dst;
    src.WriteBuffer(payload.data(), static_cast<int64_t>(payload.size()));
    ktCompressStream(src, dst, gzMax, u"strip.bmp");
    return std::string(reinterpret_cast<const char*>(dst.Memory()),
                       static_cast<size_t>(dst.Size()));
  }
  void SetUp() override {
    // Only the headers of a 24-bit BMP, 14 + 40 bytes, with no pixels behind them. The claimed
    // size would need about 2 x 10^14 bytes, so the loader has to refuse it from the header
    // instead of allocating.
    std::string hugeBmp(54, '\0');
    hugeBmp[0] = 'B', hugeBmp[1] = 'M', hugeBmp[10] = 54, hugeBmp[14] = 40;
    hugeBmp[18] = hugeBmp[19] = hugeBmp[20] = '\x7f';  // width 0x007f7f7f
    hugeBmp[22] = hugeBmp[23] = hugeBmp[24] = '\x7f';  // height too
    hugeBmp[26] = 1, hugeBmp[28] = 24;
    // Each blob fails one stage later than the one before: at unpacking, at recognising a picture,
    // at the picture's size. The order must match names below.
    FBlobs = {"not a gzip member at all", Member("plain text, not a picture"), Member(hugeBmp)};
    winapi::TModuleInfo info;
    info.Name = u"broken-strips";
    const char16_t* names[] = {u"NOT_GZIP", u"NOT_BMP", u"HUGE_BMP"};
    // The module gets pointers into the strings of FBlobs, so FBlobs must not be changed while the
    // module is registered.
    for (size_t i = 0; i < FBlobs.size(); ++i)
      info.Resources.push_back({winapi::RT_RCDATA, names[i],
                                reinterpret_cast<const unsigned char*>(FBlobs[i].data()),
                                FBlobs[i].size()});
    FModule = winapi::RegisterModule(std::move(info));
  }
  // Runs before the fixture's members are destroyed, so the module is gone before the bytes it
  // points to.
  void TearDown() override { winapi::UnregisterModule(FModule); }
  std::vector<std::string> FBlobs;
  winapi::HMODULE FModule = 0;
};

TEST_F(BrokenStrips, EachFaultRaisesItsErrorAndAFailedListIsNotLoadedAgain) {
  TktImageResources r;
  int calls = 0;
  auto proc = [&](vcl::TBitmap&, bool) { ++calls; };
  TCustomImageList* list = nullptr;
  EXPECT_THROW(r.CheckImageList(FModule, list, u"A", u"MISSING", proc, 0), rtl::EResNotFound);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 0);
  TCustomImageList* first = list;
  // The failed call has already stored its empty list, so this one finds a list at hand and
  // returns it without trying the resource again. That is why list is set back to null before each
  // further fault.
  EXPECT_EQ(r.CheckImageList(FModule, list, u"A", u"MISSING", proc, 0), first);

  list = nullptr;
  EXPECT_THROW(r.CheckImageList(FModule, list, u"B", u"NOT_GZIP", proc, 0),
               rtl::EZDecompressionError);
  list = nullptr;
  EXPECT_THROW(r.CheckImageList(FModule, list, u"C", u"NOT_BMP", proc, 0), rtl::EInvalidGraphic);
  EXPECT_THROW(r.LoadFromResourceName(FModule, u"HUGE_BMP", winapi::RT_RCDATA, proc, 0),
               rtl::EInvalidGraphic);
  // NOT_BMP is registered as RT_RCDATA only; asked for as RT_BITMAP it is not found, so the type
  // counts in the lookup as well as the name.
  EXPECT_THROW(r.LoadFromResourceName(FModule, u"NOT_BMP", winapi::RT_BITMAP, proc, 0),
               rtl::EResNotFound);
  EXPECT_EQ(calls, 0);
}

TEST(ImageResources, AssignImagesScalesTheTileSizeAndMayClear) {
  TktImageResources r;
  vcl::TBitmap strip;
  strip.SetSize(48, 24);
  vcl::TImageList list, disabled;
  list.SetSize(24, 24);
  disabled.SetSize(24, 24);
  r.AssignImages(strip, 16, 16, nullptr, &disabled, true, 144);  // no list: nothing at all
  r.AssignImages(strip, 16, 16, &list, &disabled, false, 144);
  EXPECT_EQ(list.Count(), 2);  // 24 x 24 tiles
  EXPECT_EQ(disabled.Count(), 2);
  // Without clearing, both lists would now hold 4.
  r.AssignImages(strip, 16, 16, &list, &disabled, true, 144);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(disabled.Count(), 2);
  // Adds to the 2 images already there. The strip of 48 x 24 gives three tiles across and two
  // rows, as the half row left at the bottom counts too.
  r.AssignImages(strip, 16, 16, &list, nullptr, false, 0);  // ImagesPPI 96: 16 x 16 tiles
  EXPECT_EQ(list.Count(), 2 + 3 * 2);
  // 3 x 3 at 144 PPI is 4.5, which rounds to the even 4: a strip of 20 x 4 gives 5 tiles
  // (4 if they were 5 x 5).
  vcl::TBitmap narrow;
  narrow.SetSize(20, 4);
  vcl::TImageList small;
  small.SetSize(4, 4);
  r.AssignImages(narrow, 3, 3, &small, nullptr, false, 144);
  EXPECT_EQ(small.Count(), 5);
}

TEST(ImageResources, SpeedButtonGlyphHasTheNormalAndTheDisabledFrame) {
  TktImageResources r;
  vcl::TImageList list, disabled;
  vcl::TBitmap icon;
  for (vcl::TImageList* l : {&list, &disabled}) {
    icon.SetSize(16, 16);
    icon.Canvas().Brush().SetColor(vcl::clFuchsia);
    icon.Canvas().FillRect(winapi::Rect(0, 0, 16, 16));
    // The one pixel that differs between the lists, so that the glyph shows which list each frame
    // came from.
    icon.Canvas().SetPixel(4, 5, l == &list ? vcl::clRed : vcl::clGray);
    l->AddMasked(icon, vcl::clFuchsia);
  }
  vcl::TSpeedButton button(nullptr);
  r.SetSpeedButtonGlyphFromImageList(button, 0, list, disabled, 0);
  const vcl::TBitmap& glyph = button.Glyph();
  ASSERT_EQ(glyph.Width(), 32);
  ASSERT_EQ(glyph.Height(), 16);
  EXPECT_EQ(button.NumGlyphs(), 2);
  // The fuchsia background was masked out on adding, so the glyph's own olive shows through there.
  EXPECT_EQ(glyph.TransparentColor(), vcl::clOlive);
  EXPECT_EQ(glyph.Canvas().Pixel(4, 5), vcl::clRed);
  // The disabled frame starts at x = 16, so the icon's x = 4 lies at 20.
  EXPECT_EQ(glyph.Canvas().Pixel(20, 5), vcl::clGray);
  EXPECT_EQ(glyph.Canvas().Pixel(0, 0), vcl::clOlive);
  EXPECT_EQ(glyph.Canvas().Pixel(31, 15), vcl::clOlive);

  r.SetSpeedButtonGlyphFromImageList(button, 0, list, disabled, 144);
  EXPECT_EQ(button.Glyph().Width(), 48);
  EXPECT_EQ(button.Glyph().Height(), 24);
  // The frames grow to 24 but the icon is not stretched: its pixel is still at (4, 5) within the
  // second frame.
  EXPECT_EQ(button.Glyph().Canvas().Pixel(24 + 4, 5), vcl::clGray);
  // At 99 PPI the glyph is 33 x 16.5, and the half rounds to the even 16.
  r.SetSpeedButtonGlyphFromImageList(button, 0, list, disabled, 99);
  // 32 x 99 / 96 = 33: the width of both frames is scaled as one. Scaling each frame to 16.5 and
  // rounding to 16 would give 32.
  EXPECT_EQ(button.Glyph().Width(), 33);
  EXPECT_EQ(button.Glyph().Height(), 16);
}

}  // namespace
