// The about dialog as a picture: its controls' frames, text and links where the layout puts
// them at every density, and one reference picture per density.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/rtl/DateUtils.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/platform/winapi/MulDiv.h>
#include <doZeraDazivod23/ui/ktAbout.h>
#include "AboutSupport.h"
#include "support/Pictures.h"

namespace {

using kttest::InkBox;
using kttest::Unlike;
using winapi::TRect;

// The library set up with a fixed clock; each test makes the dialog at a density.
class AboutPicture : public kttest::AboutFixture<::testing::TestWithParam<int32_t>> {
 protected:
  // The dialog made on a screen of the density, and its picture.
  struct TShot {
    rtl::Owned<TktxAboutForm> Form;
    std::unique_ptr<vcl::TBitmap> Picture;
  };
  static TShot Shoot(int32_t ppi) {
    winapi::DisplaySettings().PixelsPerInch = ppi;
    TShot shot{rtl::New<TktxAboutForm>(nullptr), nullptr};
    shot.Picture = shot.Form->GetFormImage();
    return shot;
  }
};

// Ink of the dialog: anything but its white background.
const auto kInk = Unlike(vcl::clWhite);

TEST_P(AboutPicture, FramesLieOnTheControlsBounds) {
  const int32_t ppi = GetParam();
  const TShot shot = Shoot(ppi);
  const vcl::TBitmap& p = *shot.Picture;
  const int32_t w = winapi::MulDiv(261, ppi, 96), h = winapi::MulDiv(265, ppi, 96);
  ASSERT_EQ(p.Width(), w);
  ASSERT_EQ(p.Height(), h);
  // The etched frame: shadow on the outer top and left edges and one point inside the
  // bottom and right edges (the highlight beside it is white on white).
  for (int32_t x = 0; x < w - 1; ++x) {
    EXPECT_EQ(p.Canvas().Pixel(x, 0), vcl::clBtnShadow) << x;
    EXPECT_EQ(p.Canvas().Pixel(x, h - 2), vcl::clBtnShadow) << x;
  }
  for (int32_t y = 0; y < h - 1; ++y) {
    EXPECT_EQ(p.Canvas().Pixel(0, y), vcl::clBtnShadow) << y;
    EXPECT_EQ(p.Canvas().Pixel(w - 2, y), vcl::clBtnShadow) << y;
  }
  // The default button: a dark frame on its bounds, the raised edges inside it, the face.
  const TRect b = shot.Form->Button1->BoundsRect();
  for (int32_t x = b.Left; x < b.Right; ++x) {
    EXPECT_EQ(p.Canvas().Pixel(x, b.Top), vcl::clWindowFrame) << x;
    EXPECT_EQ(p.Canvas().Pixel(x, b.Bottom - 1), vcl::clWindowFrame) << x;
  }
  for (int32_t y = b.Top; y < b.Bottom; ++y) {
    EXPECT_EQ(p.Canvas().Pixel(b.Left, y), vcl::clWindowFrame) << y;
    EXPECT_EQ(p.Canvas().Pixel(b.Right - 1, y), vcl::clWindowFrame) << y;
  }
  EXPECT_EQ(p.Canvas().Pixel(b.Left + 1, b.Top + 1), vcl::clBtnHighlight);
  EXPECT_EQ(p.Canvas().Pixel(b.Right - 2, b.Bottom - 2), vcl::cl3DDkShadow);
  EXPECT_EQ(p.Canvas().Pixel(b.Right - 3, b.Bottom - 3), vcl::clBtnShadow);
  EXPECT_EQ(p.Canvas().Pixel(b.Left + 3, b.Top + 3), vcl::clBtnFace);
  // The separator fills its bounds in grey, and nothing lies just above or below it.
  const TRect line = shot.Form->Shape1->BoundsRect();
  for (int32_t y = line.Top; y < line.Bottom; ++y)
    EXPECT_EQ(kttest::CountInRow(p, y, line.Left, line.Right, vcl::clGray), line.Width()) << y;
  EXPECT_EQ(InkBox(p, {line.Left, line.Top - 3, line.Right, line.Top}, kInk), TRect{});
  EXPECT_EQ(InkBox(p, {line.Left, line.Bottom, line.Right, line.Bottom + 3}, kInk), TRect{});

  // No ink anywhere but on the frame and inside the controls.
  std::vector<TRect> places;
  for (int32_t i = 0; i < shot.Form->ControlCount(); ++i)
    if (shot.Form->Controls(i) != shot.Form->Bevel2)
      places.push_back(shot.Form->Controls(i)->BoundsRect());
  int32_t stray = 0;
  for (int32_t y = 1; y < h - 2; ++y)
    for (int32_t x = 1; x < w - 2; ++x) {
      if (!kInk(p.Canvas().Pixel(x, y))) continue;
      bool inside = false;
      for (const TRect& r : places) inside = inside || winapi::PtInRect(r, {x, y});
      stray += inside ? 0 : 1;
    }
  EXPECT_EQ(stray, 0);
}

TEST_P(AboutPicture, TextFollowsEachLabelsAlignmentAndLinksAreUnderlinedInNavy) {
  const int32_t ppi = GetParam();
  const TShot shot = Shoot(ppi);
  const vcl::TBitmap& p = *shot.Picture;
  const TktxAboutForm& f = *shot.Form;
  const int32_t tolerance = winapi::MulDiv(3, ppi, 96);  // side bearings of the glyphs
  for (const vcl::TCustomLabel* label :
       {static_cast<vcl::TCustomLabel*>(f.Label1), static_cast<vcl::TCustomLabel*>(f.Label2),
        static_cast<vcl::TCustomLabel*>(f.Label3), static_cast<vcl::TCustomLabel*>(f.Label4),
        static_cast<vcl::TCustomLabel*>(f.Label6), static_cast<vcl::TCustomLabel*>(f.Label8),
        static_cast<vcl::TCustomLabel*>(f.Label5), static_cast<vcl::TCustomLabel*>(f.Label10)}) {
    SCOPED_TRACE(rtl::StringToUtf8(label->Name()));
    const TRect r = label->BoundsRect();
    const TRect ink = InkBox(p, r, kInk);
    ASSERT_GT(ink.Width(), 0);
    // Text of a line's height: at least half the label's height is ink.
    EXPECT_GE(ink.Height() * 2, std::min(r.Height(), label->Font().Height() * -1));
    switch (label->Alignment()) {
      case vcl::taLeftJustify:
        EXPECT_LE(ink.Left - r.Left, tolerance);
        break;
      case vcl::taRightJustify:
        EXPECT_LE(r.Right - ink.Right, tolerance);
        break;
      case vcl::taCenter:
        EXPECT_LE(std::abs((ink.Left + ink.Right) - (r.Left + r.Right)), 2 * tolerance);
        break;
    }
  }
  for (const vcl::TLinkLabel* link : {f.Label5, f.Label7, f.Label9}) {
    SCOPED_TRACE(rtl::StringToUtf8(link->Name()));
    const TRect ink = InkBox(p, link->BoundsRect(), kInk);
    ASSERT_GT(ink.Width(), 0);
    // Every point of the text is navy over white; one row below the letters is solid navy
    // across the text.
    int32_t underline = 0;
    for (int32_t y = ink.Top; y < ink.Bottom; ++y) {
      for (int32_t x = ink.Left; x < ink.Right; ++x) {
        const vcl::TColor c = p.Canvas().Pixel(x, y);
        EXPECT_TRUE(vcl::GetRValue(c) == vcl::GetGValue(c) &&
                    vcl::GetBValue(c) >= vcl::GetRValue(c))
            << x << "," << y << " " << std::hex << c;
      }
      if (kttest::CountInRow(p, y, ink.Left, ink.Right, vcl::clNavy) * 10 >= ink.Width() * 9)
        underline = y;
    }
    EXPECT_GT(underline, ink.Top + ink.Height() / 2);
  }
}

TEST_P(AboutPicture, TextHeightsScaleWithTheDensity) {
  const int32_t ppi = GetParam();
  const TShot at96 = Shoot(96);
  const TShot shot = Shoot(ppi);
  for (const auto& pick :
       {+[](const TktxAboutForm& f) -> const vcl::TControl& { return *f.Label1; },
        +[](const TktxAboutForm& f) -> const vcl::TControl& { return *f.Label4; },
        +[](const TktxAboutForm& f) -> const vcl::TControl& { return *f.Button1; }}) {
    const vcl::TControl& small = pick(*at96.Form);
    const vcl::TControl& large = pick(*shot.Form);
    SCOPED_TRACE(rtl::StringToUtf8(small.Name()));
    const auto isText = [&](const vcl::TBitmap& b, const vcl::TControl& c) {
      // Button text sits on the face, inside the frame; other text on white.
      const bool button = &c == at96.Form->Button1 || &c == shot.Form->Button1;
      const int32_t in = button ? 3 : 0;
      const TRect r = c.BoundsRect();
      return InkBox(b, {r.Left + in, r.Top + in, r.Right - in, r.Bottom - in},
                    Unlike(button ? vcl::clBtnFace : vcl::clWhite));
    };
    const TRect a = isText(*at96.Picture, small), b = isText(*shot.Picture, large);
    ASSERT_GT(a.Height(), 0);
    // Hinting moves each edge by up to a point.
    EXPECT_NEAR(b.Height(), winapi::MulDiv(a.Height(), ppi, 96), 2 + a.Height() * ppi / 96 / 10);
    EXPECT_NEAR(b.Width(), winapi::MulDiv(a.Width(), ppi, 96), 2 + a.Width() * ppi / 96 / 10);
  }
  // 144 PPI is one and a half times 96 PPI, to the point.
  if (ppi == 144) {
    EXPECT_EQ(shot.Picture->Width(), (at96.Picture->Width() * 3 + 1) / 2);
    EXPECT_EQ(shot.Picture->Height(), (at96.Picture->Height() * 3 + 1) / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Densities, AboutPicture, ::testing::Values(96, 120, 144, 192));

// A right-to-left dialog: the mirror image of the left-to-right one in its places, with the
// text still readable and aligned to the other side.
class TRightToLeftAbout : public TktxAboutForm {
  RTL_CLASS(TRightToLeftAbout, TktxAboutForm)
 public:
  explicit TRightToLeftAbout(rtl::TComponent* AOwner) : TktxAboutForm(AOwner) {
    SetBiDiMode(vcl::bdRightToLeft);
  }
};

TEST_F(AboutPicture, RightToLeftPaintsMirrored) {
  const TShot ltr = Shoot(96);
  auto form = rtl::New<TRightToLeftAbout>(nullptr);
  const std::unique_ptr<vcl::TBitmap> rtl = form->GetFormImage();
  const int32_t w = rtl->Width();
  const auto mirrored = [w](const TRect& r) {
    return TRect{w - r.Right, r.Top, w - r.Left, r.Bottom};
  };
  // The logo and the button at their mirrored places, point for point.
  for (const auto& pick :
       {+[](const TktxAboutForm& f) -> const vcl::TControl& { return *f.Image1; },
        +[](const TktxAboutForm& f) -> const vcl::TControl& { return *f.Button1; }}) {
    const TRect a = pick(*ltr.Form).BoundsRect(), b = pick(*form).BoundsRect();
    EXPECT_EQ(b, mirrored(a));
    EXPECT_EQ(InkBox(*rtl, b, kInk), mirrored(InkBox(*ltr.Picture, a, kInk)));
  }
  // The product name, right-aligned, now hugs its label's left edge.
  const TRect name = form->Label1->BoundsRect();
  EXPECT_LE(InkBox(*rtl, name, kInk).Left - name.Left, 3);
}

// The pictures as a person saw and approved them, in English and translated (Japanese,
// Arabic read right to left, Hindi), from the fonts of the Debian packages (DejaVu Sans
// Condensed for Tahoma, DejaVu Sans Bold for the product name's bold Verdana, and the Noto
// fallback fonts each translation names); each point may differ by a little, as another
// FreeType release may shade edges differently. Set KT_UPDATE_REFERENCE_PICTURES to write
// them anew instead.
struct TReference {
  const char* Name;      // of the picture, about-NAME-PPI.png ("" for English: about-PPI.png)
  const char* Fallback;  // the family the translation's text needs besides Tahoma's, or null
  bool RightToLeft;
  int32_t Ppi;
};

class AboutReference : public kttest::AboutFixture<::testing::TestWithParam<TReference>> {};

TEST_P(AboutReference, MatchesTheReferencePicture) {
  const TReference& c = GetParam();
  const std::string name = *c.Name == 0 ? std::string("about") : std::string("about-") + c.Name;
  if (*c.Name != 0) {
    const std::string lang = c.RightToLeft ? std::string(c.Name).substr(0, 2) : c.Name;
    ktStringResources().LoadFromFile(
        rtl::Utf8ToString(KT_TEST_DATA "/forms/about-" + lang + ".xml"));
  }
  vcl::TFont tahoma, verdana;
  tahoma.SetName(u"Tahoma");
  verdana.SetName(u"Verdana");
  verdana.SetStyle(vcl::fsBold);
  const vcl::TFontSource source = vcl::FontSource(tahoma), title = vcl::FontSource(verdana);
  if (source.Family != u"DejaVu Sans" || source.Style != u"Condensed" ||
      title.Family != u"DejaVu Sans")
    GTEST_SKIP() << "Tahoma and bold Verdana are drawn with " << rtl::StringToUtf8(source.Family)
                 << " " << rtl::StringToUtf8(source.Style) << " and "
                 << rtl::StringToUtf8(title.Family) << ", not with the packages' DejaVu Sans "
                 << "Condensed and DejaVu Sans that the reference pictures show";
  const std::vector<vcl::TFontSource> sources =
      vcl::FontSources(tahoma, ktStringResources().Get(2601));
  const rtl::String fallback = sources.size() > 1 ? sources.back().Family : u"";
  if (fallback != rtl::Utf8ToString(c.Fallback != nullptr ? c.Fallback : ""))
    GTEST_SKIP() << "the translation is drawn with " << rtl::StringToUtf8(fallback)
                 << ", not with the " << (c.Fallback != nullptr ? c.Fallback : "no fallback")
                 << " that the reference picture shows";
  winapi::DisplaySettings().PixelsPerInch = c.Ppi;
  rtl::Owned<TktxAboutForm> form =
      c.RightToLeft ? rtl::New<TRightToLeftAbout>(nullptr) : rtl::New<TktxAboutForm>(nullptr);
  const std::unique_ptr<vcl::TBitmap> picture = form->GetFormImage();
  const std::string file =
      std::string(KT_TEST_DATA) + "/ui/about/" + name + "-" + std::to_string(c.Ppi) + ".png";
  if (std::getenv("KT_UPDATE_REFERENCE_PICTURES") != nullptr) {
    picture->SaveToFile(rtl::Utf8ToString(file));
    GTEST_SKIP() << "wrote " << file;
  }
  vcl::TBitmap reference;
  reference.LoadFromFile(rtl::Utf8ToString(file));
  ASSERT_EQ(reference.Width(), picture->Width());
  ASSERT_EQ(reference.Height(), picture->Height());
  int32_t worst = 0, differing = 0;
  for (int32_t y = 0; y < reference.Height(); ++y)
    for (int32_t x = 0; x < reference.Width(); ++x) {
      const vcl::TColor a = reference.Canvas().Pixel(x, y), b = picture->Canvas().Pixel(x, y);
      const int32_t d = std::max({std::abs(vcl::GetRValue(a) - vcl::GetRValue(b)),
                                  std::abs(vcl::GetGValue(a) - vcl::GetGValue(b)),
                                  std::abs(vcl::GetBValue(a) - vcl::GetBValue(b))});
      worst = std::max(worst, d);
      differing += d > 0 ? 1 : 0;
    }
  EXPECT_LE(worst, 24) << differing << " points differ";
}

std::vector<TReference> References() {
  std::vector<TReference> out;
  for (int32_t ppi : {96, 144})
    for (const TReference& r :
         {TReference{"", nullptr, false, 0}, TReference{"ja", "Noto Sans CJK JP", false, 0},
          TReference{"ar-rtl", nullptr, true, 0},
          TReference{"hi", "Noto Sans Devanagari", false, 0}})
      out.push_back({r.Name, r.Fallback, r.RightToLeft, ppi});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Translations, AboutReference, ::testing::ValuesIn(References()),
                         [](const auto& param) {
                           std::string n = *param.param.Name == 0 ? "en" : param.param.Name;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n + "_" + std::to_string(param.param.Ppi);
                         });

}  // namespace
