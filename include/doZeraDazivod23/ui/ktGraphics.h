// The unit ktGraphics: a bitmap with size constructors, the greyed "disabled" look of an
// image, cutting image strips into image lists, and enlarging bitmaps for higher densities.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>
#include <doZeraDazivod23/platform/vcl/ImgList.h>
#include <doZeraDazivod23/platform/winapi/Geometry.h>

class KT_API TktBitmap : public vcl::TBitmap {
  RTL_CLASS(TktBitmap, vcl::TBitmap)
 public:
  TktBitmap() = default;
  // CreateSize: an empty bitmap, then Width = AWidth, then Height = AHeight (white points).
  // A negative or oversized dimension raises the platform's EInvalidGraphic.
  TktBitmap(int32_t AWidth, int32_t AHeight);
  explicit TktBitmap(const winapi::TSize& ASize);

  static rtl::Owned<TktBitmap> CreateSize(int32_t AWidth, int32_t AHeight);
  static rtl::Owned<TktBitmap> CreateSize(const winapi::TSize& ASize);
};

// Greys every point in place: with a the mean of its three channels (integer division),
// each channel becomes min(255, round(a / 3) + 150), so black gives 150 and white 235. The
// transparent colour is greyed like any other.
KT_API void ktMakeDisabledImage(vcl::TBitmap& ABitmap);

// Cuts the strip into AWidth x AHeight tiles, row by row and left to right, and appends each
// to AImageList with AddMasked and the tile's TransparentColor (its bottom-left point). With
// ADisabledImageList, each tile is then greyed (ktMakeDisabledImage) and appended there too,
// masked by its greyed transparent colour. A last column or row that the strip only partly
// covers still gives tiles; their uncovered points are black. A tile size below 1 cuts
// nothing. The lists are not cleared; the working tile is released on every path.
KT_API void ktAssignImages(vcl::TBitmap& AImages, int32_t AWidth, int32_t AHeight,
                           vcl::TCustomImageList& AImageList,
                           vcl::TCustomImageList* ADisabledImageList);

// Enlarges a bitmap drawn for 96 PPI to APPI: each side becomes round(side * APPI / 96),
// halves to even, drawn with the canvas's nearest-pixel StretchDraw. APPI <= 96 leaves the
// bitmap untouched. The bitmap takes over the enlarged picture (Assign). The products are
// taken in 64 bits; a size beyond the bitmap limit raises EInvalidGraphic and leaves the
// bitmap as it was.
KT_API void ScaleBitmap(vcl::TBitmap& ABitmap, int32_t APPI);
