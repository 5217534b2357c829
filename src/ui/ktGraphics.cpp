/*
 * Builds and reworks bitmaps for image lists: it cuts a strip into tiles, greys a tile for the
 * disabled state and enlarges a bitmap to a higher density. ktAssignImages uses one scratch tile
 * for both lists, so the greying happens in place after the normal image has been added.
 */
#include <doZeraDazivod23/ui/ktGraphics.h>

#include <algorithm>
#include <cmath>

#include "ui/ktDPIRounding.h"

TktBitmap::TktBitmap(int32_t AWidth, int32_t AHeight) {
  SetWidth(AWidth);
  SetHeight(AHeight);
}

TktBitmap::TktBitmap(const winapi::TSize& ASize) : TktBitmap(ASize.cx, ASize.cy) {}

rtl::Owned<TktBitmap> TktBitmap::CreateSize(int32_t AWidth, int32_t AHeight) {
  return rtl::New<TktBitmap>(AWidth, AHeight);
}

rtl::Owned<TktBitmap> TktBitmap::CreateSize(const winapi::TSize& ASize) {
  return rtl::New<TktBitmap>(ASize);
}

void ktMakeDisabledImage(vcl::TBitmap& ABitmap) {
  vcl::TCanvas& canvas = ABitmap.Canvas();
  for (int32_t x = 0; x < ABitmap.Width(); ++x) {
    for (int32_t y = 0; y < ABitmap.Height(); ++y) {
      const vcl::TColor c = canvas.Pixel(x, y);
      // The average is squeezed into a pale range: black gives 0 + 150 = 150 and white gives 85 +
      // 150 = 235.
      const int a = (vcl::GetRValue(c) + vcl::GetGValue(c) + vcl::GetBValue(c)) / 3;
      // a / 3 rounded to nearest; its fraction is never one half.
      const int v = std::min((a + 1) / 3 + 150, 255);
      const auto g = static_cast<uint8_t>(v);
      canvas.SetPixel(x, y, vcl::RGB(g, g, g));
    }
  }
}

void ktAssignImages(vcl::TBitmap& AImages, int32_t AWidth, int32_t AHeight,
                    vcl::TCustomImageList& AImageList, vcl::TCustomImageList* ADisabledImageList) {
  // Without a whole point per tile the walk would never move on.
  if (AWidth < 1 || AHeight < 1) return;
  auto tile = rtl::New<TktBitmap>(AWidth, AHeight);
  const winapi::TRect whole = winapi::Rect(0, 0, AWidth, AHeight);
  int32_t x = 0;
  int32_t y = 0;
  for (;;) {
    tile->Canvas().CopyRect(whole, AImages.Canvas(), winapi::Bounds(x, y, AWidth, AHeight));
    // Tested after the copy but before the add, so a tile below the bitmap is never added. A
    // partial tile at an edge does count: a width of 100 with tiles of 16 gives 7 per row, the
    // last starting at 96.
    if (y >= AImages.Height()) break;
    AImageList.AddMasked(*tile, tile->TransparentColor());
    if (ADisabledImageList != nullptr) {
      ktMakeDisabledImage(*tile);
      // The transparent colour is asked for again because the greying has changed the background
      // pixels too.
      ADisabledImageList->AddMasked(*tile, tile->TransparentColor());
    }
    x += AWidth;
    if (x >= AImages.Width()) {
      x = 0;
      y += AHeight;
    }
  }
}

void ScaleBitmap(vcl::TBitmap& ABitmap, int32_t APPI) {
  if (APPI <= ktui::kDesignPPI) return;
  const double width = ktui::ScaledBitmapSide(ABitmap.Width(), APPI);
  const double height = ktui::ScaledBitmapSide(ABitmap.Height(), APPI);
  // Checked while the sides are still doubles, since converting one beyond 32 bits to int32_t
  // would be undefined. The product is limited as well, because two acceptable sides can still
  // make too many pixels.
  if (width > INT32_MAX || height > INT32_MAX ||
      width * height > static_cast<double>(vcl::TBitmap::kMaxPixels))
    throw rtl::EInvalidGraphic(u"Invalid bitmap size");
  auto enlarged = rtl::New<TktBitmap>(static_cast<int32_t>(width), static_cast<int32_t>(height));
  enlarged->Canvas().StretchDraw(winapi::Rect(0, 0, enlarged->Width(), enlarged->Height()),
                                 ABitmap);
  ABitmap.Assign(enlarged.get());
}
