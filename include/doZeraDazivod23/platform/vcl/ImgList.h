// Image lists: equal-sized images, each with a mask of transparent points, drawn by index.
#pragma once

#include <cstdint>
#include <vector>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Components.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

namespace vcl {

class KT_PLATFORM_API TCustomImageList : public rtl::TComponent {
  RTL_CLASS(TCustomImageList, rtl::TComponent)
 public:
  // An empty list of 16 x 16 images.
  explicit TCustomImageList(rtl::TComponent* AOwner = nullptr);
  ~TCustomImageList() override;

  // The size of every image. Setting another size drops all images, as images of the old
  // size cannot be kept. Sizes below 1 raise EInvalidOperation.
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetWidth(int32_t value) { SetSize(value, FHeight); }
  void SetHeight(int32_t value) { SetSize(FWidth, value); }
  void SetSize(int32_t width, int32_t height);
  int32_t Count() const { return static_cast<int32_t>(FImages.size()); }

  // Adds the picture cut into Width-wide images from its left (at least one; points beyond
  // the picture are transparent), with every point of maskColor transparent (none for
  // clNone); transparent points are stored black. Returns the first new index, or -1 for an
  // empty picture.
  int32_t AddMasked(const TBitmap& image, TColor maskColor);
  // The same, with transparency taken from mask: its white points are transparent.
  int32_t Add(const TBitmap& image, const TBitmap* mask);
  void Delete(int32_t index);
  void Clear();

  // Draws image index with its top-left corner at (x, y); transparent points leave the
  // surface as it is. Disabled, the image's shape (its opaque points that are not white) is
  // drawn embossed: in clBtnHighlight one point right and down, then in clBtnShadow in place.
  // An index outside the list draws nothing.
  void Draw(TCanvas& canvas, int32_t x, int32_t y, int32_t index, bool enabled = true) const;
  // The image's colours (transparent points black) and its mask (white where transparent,
  // black elsewhere), as Width x Height bitmaps. EListError for an index outside the list.
  void GetBitmap(int32_t index, TBitmap& image) const;
  void GetMask(int32_t index, TBitmap& mask) const;

 private:
  struct Image {
    std::vector<uint32_t> Colors;
    std::vector<bool> Transparent;
  };
  int32_t AddCells(const TBitmap& image, const TBitmap* mask, bool useColor, TColor maskColor);
  const Image& At(int32_t index) const;

  int32_t FWidth = 16;
  int32_t FHeight = 16;
  std::vector<Image> FImages;
};

class KT_PLATFORM_API TImageList : public TCustomImageList {
  RTL_CLASS(TImageList, TCustomImageList)
 public:
  using TCustomImageList::TCustomImageList;
};

}  // namespace vcl
