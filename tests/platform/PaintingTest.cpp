// Controls painting themselves: each kind's classic look on its bounds, PaintTo's order,
// clipping and visibility, GetFormImage, and right-to-left forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <doZeraDazivod23/platform/vcl/Buttons.h>
#include <doZeraDazivod23/platform/vcl/ExtCtrls.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/vcl/StdCtrls.h>
#include "support/Pictures.h"

namespace {

using kttest::InkBox;
using kttest::Unlike;
using winapi::Bounds;
using winapi::TRect;

// A white form of 200 x 120 to put controls on.
class Painting : public ::testing::Test {
 protected:
  Painting() : Form(rtl::New<vcl::TForm>(nullptr)) {
    Form->SetColor(vcl::clWhite);
    Form->SetBounds(0, 0, 200, 120);
  }
  template <class T>
  T* Add(int32_t left, int32_t top, int32_t width, int32_t height) {
    T* c = new T(Form.get());
    c->SetParent(Form.get());
    c->SetBounds(left, top, width, height);
    return c;
  }
  vcl::TColor At(const vcl::TBitmap& b, int32_t x, int32_t y) { return b.Canvas().Pixel(x, y); }
  rtl::Owned<vcl::TForm> Form;
};

TEST_F(Painting, TheFormImageIsTheClientAreaInTheFormsColour) {
  Form->SetColor(vcl::clTeal);
  const std::unique_ptr<vcl::TBitmap> image = Form->GetFormImage();
  ASSERT_EQ(image->Width(), 200);
  ASSERT_EQ(image->Height(), 120);
  EXPECT_EQ(InkBox(*image, {0, 0, 200, 120}, Unlike(vcl::clTeal)), TRect{});
  // The new bitmap's surface is left unclipped: it may grow and be drawn on.
  image->SetSize(300, 130);
  image->Canvas().SetPixel(250, 125, vcl::clRed);
  EXPECT_EQ(At(*image, 250, 125), vcl::clRed);
}

TEST_F(Painting, BevelsDrawTheirEdgesOnTheirBounds) {
  Add<vcl::TBevel>(10, 10, 30, 20);  // a lowered box
  auto* frame = Add<vcl::TBevel>(60, 10, 30, 20);
  frame->SetShape(vcl::bsFrame);
  auto* raised = Add<vcl::TBevel>(110, 10, 30, 20);
  raised->SetStyle(vcl::bsRaised);
  auto* top = Add<vcl::TBevel>(10, 60, 30, 20);
  top->SetShape(vcl::bsTopLine);
  Form->SetColor(vcl::clBtnFace);  // so that the highlight shows
  const auto image = Form->GetFormImage();
  const vcl::TColor dark = vcl::clBtnShadow, light = vcl::clBtnHighlight;
  // Lowered box: dark top and left, light bottom and right.
  EXPECT_EQ(At(*image, 10, 15), dark);
  EXPECT_EQ(At(*image, 20, 10), dark);
  EXPECT_EQ(At(*image, 39, 15), light);
  EXPECT_EQ(At(*image, 20, 29), light);
  EXPECT_EQ(At(*image, 20, 20), vcl::clBtnFace);
  // Etched frame: dark outside, light one point in at the top-left; light outside, dark one
  // point in at the bottom-right.
  EXPECT_EQ(At(*image, 60, 15), dark);
  EXPECT_EQ(At(*image, 61, 15), light);
  EXPECT_EQ(At(*image, 89, 15), light);
  EXPECT_EQ(At(*image, 88, 15), dark);
  // Raised: the other way round.
  EXPECT_EQ(At(*image, 110, 15), light);
  EXPECT_EQ(At(*image, 139, 15), dark);
  // A top line: dark, then light, then nothing.
  EXPECT_EQ(At(*image, 20, 60), dark);
  EXPECT_EQ(At(*image, 20, 61), light);
  EXPECT_EQ(At(*image, 20, 62), vcl::clBtnFace);
  // Nothing outside the bevels.
  EXPECT_EQ(At(*image, 9, 15), vcl::clBtnFace);
  EXPECT_EQ(At(*image, 40, 15), vcl::clBtnFace);
}

TEST_F(Painting, ButtonsAreRaisedAndTheDefaultOneFramed) {
  auto* plain = Add<vcl::TButton>(10, 10, 75, 25);
  plain->SetCaption(u"Cancel");
  auto* def = Add<vcl::TButton>(100, 10, 75, 25);
  def->SetCaption(u"OK");
  def->SetDefault(true);
  const auto image = Form->GetFormImage();
  EXPECT_EQ(At(*image, 10, 10), vcl::clBtnHighlight);
  EXPECT_EQ(At(*image, 84, 34), vcl::cl3DDkShadow);
  EXPECT_EQ(At(*image, 11, 11), vcl::cl3DLight);
  EXPECT_EQ(At(*image, 83, 33), vcl::clBtnShadow);
  EXPECT_EQ(At(*image, 13, 13), vcl::clBtnFace);
  for (int32_t x = 100; x < 175; ++x) {
    EXPECT_EQ(At(*image, x, 10), vcl::clWindowFrame) << x;
    EXPECT_EQ(At(*image, x, 34), vcl::clWindowFrame) << x;
  }
  EXPECT_EQ(At(*image, 101, 11), vcl::clBtnHighlight);
  // Captions in the middle of their faces.
  for (const vcl::TButton* b : {plain, def}) {
    const TRect r = b->BoundsRect();
    const TRect ink =
        InkBox(*image, {r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3}, Unlike(vcl::clBtnFace));
    ASSERT_GT(ink.Width(), 0);
    EXPECT_LE(std::abs((ink.Left + ink.Right) - (r.Left + r.Right)), 3);
    EXPECT_LE(std::abs((ink.Top + ink.Bottom) - (r.Top + r.Bottom)), 5);
  }
  // Disabled, the caption is embossed: shades between the grey of shadows and the light of
  // highlights, nothing darker.
  plain->SetEnabled(false);
  const auto greyed = Form->GetFormImage();
  const TRect ink = InkBox(*greyed, {13, 13, 82, 32}, Unlike(vcl::clBtnFace));
  ASSERT_GT(ink.Width(), 0);
  int32_t darkest = 255;
  for (int32_t y = ink.Top; y < ink.Bottom; ++y)
    for (int32_t x = ink.Left; x < ink.Right; ++x)
      darkest = std::min(darkest, static_cast<int32_t>(vcl::GetGValue(At(*greyed, x, y))));
  EXPECT_GE(darkest, vcl::GetGValue(vcl::clBtnShadow));
  EXPECT_LT(darkest, 0xD0);
}

TEST_F(Painting, ShapesFillWithTheBrushInsideThePen) {
  auto* rect = Add<vcl::TShape>(10, 10, 40, 30);
  rect->Pen().Color = vcl::clRed;
  rect->Pen().Width = 2;
  rect->Brush().SetColor(vcl::clBlue);
  auto* circle = Add<vcl::TShape>(100, 10, 60, 40);
  circle->SetShape(vcl::stCircle);
  circle->Brush().SetColor(vcl::clLime);
  const auto image = Form->GetFormImage();
  EXPECT_EQ(InkBox(*image, {0, 0, 90, 120}, Unlike(vcl::clWhite)), Bounds(10, 10, 40, 30));
  EXPECT_EQ(At(*image, 10, 20), vcl::clRed);
  EXPECT_EQ(At(*image, 11, 20), vcl::clRed);
  EXPECT_EQ(At(*image, 12, 20), vcl::clBlue);
  EXPECT_EQ(At(*image, 49, 39), vcl::clRed);
  // The largest circle that fits, centred: 40 x 40 from x = 110.
  EXPECT_EQ(InkBox(*image, {90, 0, 200, 120}, Unlike(vcl::clWhite)), Bounds(110, 10, 40, 40));
  EXPECT_EQ(At(*image, 110, 10), vcl::clWhite);  // corners stay outside
  EXPECT_EQ(At(*image, 130, 30), vcl::clLime);
  EXPECT_EQ(At(*image, 110, 30), vcl::clBlack);  // the pen at the left edge
}

TEST_F(Painting, ImagesSitCentredStretchedOrTransparent) {
  vcl::TBitmap picture;
  picture.SetSize(4, 2);
  picture.Canvas().Brush().SetColor(vcl::clRed);
  picture.Canvas().FillRect({0, 0, 4, 2});
  picture.Canvas().SetPixel(0, 1, vcl::clLime);  // bottom-left: the transparent colour
  auto* plain = Add<vcl::TImage>(0, 0, 20, 10);
  auto* centred = Add<vcl::TImage>(40, 0, 20, 10);
  auto* stretched = Add<vcl::TImage>(80, 0, 20, 10);
  auto* clear = Add<vcl::TImage>(120, 0, 20, 10);
  for (vcl::TImage* i : {plain, centred, stretched, clear}) i->Picture().Assign(&picture);
  centred->SetCenter(true);
  stretched->SetStretch(true);
  clear->SetTransparent(true);
  const auto image = Form->GetFormImage();
  const auto ink = [&](int32_t left) {
    return InkBox(*image, {left, 0, left + 20, 10}, Unlike(vcl::clWhite));
  };
  EXPECT_EQ(ink(0), Bounds(0, 0, 4, 2));
  EXPECT_EQ(ink(40), Bounds(48, 4, 4, 2));
  EXPECT_EQ(ink(80), Bounds(80, 0, 20, 10));
  EXPECT_EQ(At(*image, 80, 9), vcl::clLime);  // stretched, not transparent
  EXPECT_EQ(At(*image, 120, 1), vcl::clWhite);
  EXPECT_EQ(At(*image, 121, 1), vcl::clRed);
}

TEST_F(Painting, SpeedButtonsShowTheirGlyphAndGreyItWhenDisabled) {
  vcl::TBitmap glyph;
  glyph.SetSize(8, 8);
  glyph.Canvas().Brush().SetColor(vcl::clFuchsia);  // the transparent colour
  glyph.Canvas().FillRect({0, 0, 8, 8});
  glyph.Canvas().Brush().SetColor(vcl::clNavy);
  glyph.Canvas().FillRect({2, 2, 6, 6});
  auto* button = Add<vcl::TSpeedButton>(10, 10, 24, 22);
  button->SetGlyph(&glyph);
  const auto image = Form->GetFormImage();
  EXPECT_EQ(At(*image, 10, 10), vcl::clBtnHighlight);  // raised
  const TRect face{13, 13, 31, 29};
  EXPECT_EQ(InkBox(*image, face, Unlike(vcl::clBtnFace)), Bounds(20, 19, 4, 4));
  EXPECT_EQ(At(*image, 21, 20), vcl::clNavy);

  button->SetEnabled(false);
  const auto greyed = Form->GetFormImage();
  EXPECT_EQ(InkBox(*greyed, face, Unlike(vcl::clBtnFace)), Bounds(20, 19, 5, 5));
  EXPECT_EQ(At(*greyed, 21, 20), vcl::clBtnShadow);
  EXPECT_EQ(At(*greyed, 24, 23), vcl::clBtnHighlight);
  // A strip with a second frame shows that frame when disabled.
  vcl::TBitmap strip;
  strip.SetSize(16, 8);
  strip.Canvas().Brush().SetColor(vcl::clFuchsia);
  strip.Canvas().FillRect({0, 0, 16, 8});
  strip.Canvas().SetPixel(12, 4, vcl::clRed);
  button->SetGlyph(&strip);
  ASSERT_EQ(button->NumGlyphs(), 2);
  const auto second = Form->GetFormImage();
  EXPECT_EQ(InkBox(*second, face, Unlike(vcl::clBtnFace)), Bounds(22, 21, 1, 1));
  EXPECT_EQ(At(*second, 22, 21), vcl::clRed);
  // Flat, there is no frame.
  button->SetFlat(true);
  button->SetEnabled(true);
  const auto flat = Form->GetFormImage();
  EXPECT_EQ(At(*flat, 10, 10), vcl::clWhite);
}

TEST_F(Painting, LabelsFillTheirBoundsUnlessTransparent) {
  auto* shape = Add<vcl::TShape>(0, 0, 200, 40);
  shape->Brush().SetColor(vcl::clYellow);
  shape->Pen().Style = vcl::psClear;
  auto* opaque = Add<vcl::TLabel>(10, 10, 0, 0);
  opaque->SetCaption(u"opaque");
  auto* clear = Add<vcl::TLabel>(100, 10, 0, 0);
  clear->SetCaption(u"clear");
  clear->SetTransparent(true);
  const auto image = Form->GetFormImage();
  // The opaque label shows the form's white behind its text, the clear one the shape.
  EXPECT_EQ(At(*image, opaque->Left(), opaque->Top()), vcl::clWhite);
  EXPECT_EQ(At(*image, clear->Left(), clear->Top()), vcl::clYellow);
  EXPECT_GT(InkBox(*image, clear->BoundsRect(), Unlike(vcl::clYellow)).Width(), 0);
}

TEST_F(Painting, PaintToPaintsWindowControlsLastAndSkipsHiddenOnes) {
  Add<vcl::TButton>(10, 10, 40, 20);
  auto* over = Add<vcl::TShape>(0, 0, 60, 40);  // added later, still painted below
  over->Brush().SetColor(vcl::clRed);
  auto* hidden = Add<vcl::TShape>(100, 0, 60, 40);
  hidden->SetVisible(false);
  // A child of a panel-like window control is clipped to it.
  auto* panel = Add<vcl::TWinControl>(100, 60, 50, 30);
  auto* inner = new vcl::TShape(Form.get());
  inner->SetParent(panel);
  inner->SetBounds(-20, -20, 200, 200);
  inner->Brush().SetColor(vcl::clBlue);
  vcl::TBitmap b;
  b.SetSize(300, 200);
  b.Canvas().SetOrigin({5, 6});
  b.Canvas().SetClipRect({0, 0, 250, 150});
  Form->PaintTo(b.Canvas(), 20, 30);
  EXPECT_EQ(b.Canvas().Origin(), winapi::Point(5, 6));
  EXPECT_EQ(b.Canvas().ClipRect(), TRect({0, 0, 250, 150}));
  b.Canvas().SetOrigin({0, 0});
  b.Canvas().ResetClip();
  // The form at (25, 36) of the bitmap.
  EXPECT_EQ(b.Canvas().Pixel(25 + 20, 36 + 20), vcl::clBtnFace);  // the button, over the shape
  EXPECT_EQ(b.Canvas().Pixel(25 + 5, 36 + 5), vcl::clRed);
  EXPECT_EQ(b.Canvas().Pixel(25 + 120, 36 + 20), vcl::clWhite);  // hidden
  EXPECT_EQ(InkBox(b, {0, 0, 300, 200}, [](vcl::TColor c) { return c == vcl::clBlue; }),
            Bounds(25 + 100, 36 + 60, 50, 30));
}

TEST_F(Painting, RightToLeftFormsMirrorTheLabelsAlignment) {
  auto* left = Add<vcl::TLabel>(0, 0, 0, 0);
  left->SetAutoSize(false);
  left->SetBounds(10, 10, 120, 20);
  left->SetCaption(u"abc");
  auto* right = Add<vcl::TLabel>(0, 0, 0, 0);
  right->SetAutoSize(false);
  right->SetBounds(10, 50, 120, 20);
  right->SetAlignment(vcl::taRightJustify);
  right->SetCaption(u"abc");
  const auto ltr = Form->GetFormImage();
  Form->SetBiDiMode(vcl::bdRightToLeft);
  const auto rtl = Form->GetFormImage();
  const auto ink = [](const vcl::TBitmap& b, const vcl::TControl& c) {
    return InkBox(b, c.BoundsRect(), Unlike(vcl::clWhite));
  };
  EXPECT_LE(ink(*ltr, *left).Left, 13);
  EXPECT_GE(ink(*rtl, *left).Right, 127);
  EXPECT_GE(ink(*ltr, *right).Right, 127);
  EXPECT_LE(ink(*rtl, *right).Left, 13);
}

// Every right-to-left mode reads the caption right to left: Latin text and Hebrew drawn as
// the reversed logical order draws on a left-to-right form; only bdRightToLeft also mirrors
// the alignment.
TEST_F(Painting, RightToLeftModesReadTheCaptionRightToLeft) {
  auto* label = Add<vcl::TLabel>(0, 0, 0, 0);
  label->SetAutoSize(false);
  label->SetBounds(10, 10, 180, 20);
  const rtl::String hebrew = u"\u05E9\u05DC\u05D5\u05DD";
  const auto picture = [&](vcl::TBiDiMode mode, const rtl::String& caption,
                           vcl::TAlignment alignment) {
    Form->SetBiDiMode(mode);
    label->SetCaption(caption);
    label->SetAlignment(alignment);
    return Form->GetFormImage();
  };
  const auto same = [](const vcl::TBitmap& a, const vcl::TBitmap& b) {
    for (int32_t y = 0; y < a.Height(); ++y)
      for (int32_t x = 0; x < a.Width(); ++x)
        if (a.Canvas().Pixel(x, y) != b.Canvas().Pixel(x, y)) return false;
    return true;
  };
  const auto reversedLeft = picture(vcl::bdLeftToRight, hebrew + u" abc", vcl::taLeftJustify);
  const auto reversedRight = picture(vcl::bdLeftToRight, hebrew + u" abc", vcl::taRightJustify);
  const auto plain = picture(vcl::bdLeftToRight, u"abc " + hebrew, vcl::taLeftJustify);
  EXPECT_FALSE(same(*plain, *reversedLeft));
  EXPECT_TRUE(
      same(*picture(vcl::bdRightToLeft, u"abc " + hebrew, vcl::taLeftJustify), *reversedRight));
  for (vcl::TBiDiMode mode : {vcl::bdRightToLeftNoAlign, vcl::bdRightToLeftReadingOnly}) {
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_TRUE(same(*picture(mode, u"abc " + hebrew, vcl::taLeftJustify), *reversedLeft));
  }
}

}  // namespace
