/*
 * Keeps a list of equally sized pictures, each stored row by row as an array of colours beside an
 * array of transparency flags. Both ways of adding meet in AddCells, which cuts a strip into cells
 * and settles each point's transparency once. Draw, GetBitmap and GetMask then only read those
 * arrays, indexing them with the current FWidth and FHeight, so the size may not change while
 * images are held.
 */
#include <doZeraDazivod23/platform/vcl/ImgList.h>

#include <algorithm>
#include <string>

namespace vcl {

TCustomImageList::TCustomImageList(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}

TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::SetSize(int32_t width, int32_t height) {
  if (width == FWidth && height == FHeight) return;
  // The product is taken in 64 bits: 65536 by 65536 would not fit in 32. A width of at least 1
  // also keeps the division in AddCells valid.
  if (width < 1 || height < 1 || int64_t{width} * height > TBitmap::kMaxPixels)
    throw rtl::EInvalidOperation(u"Invalid image size");
  // Stored arrays have the old dimensions and would be indexed wrongly with the new ones.
  FImages.clear();
  FWidth = width;
  FHeight = height;
}

int32_t TCustomImageList::AddMasked(const TBitmap& image, TColor maskColor) {
  return AddCells(image, nullptr, maskColor != clNone, maskColor & 0xFFFFFF);
}

int32_t TCustomImageList::Add(const TBitmap& image, const TBitmap* mask) {
  return AddCells(image, mask, false, 0);
}

int32_t TCustomImageList::AddCells(const TBitmap& image, const TBitmap* mask, bool useColor,
                                   TColor maskColor) {
  if (image.Empty()) return -1;
  const int32_t first = Count();
  // Columns left over are dropped: a 70-point strip with 16-point cells gives 4 cells and loses 6
  // columns. A picture narrower than one cell still gives one.
  const int32_t cells = std::max(1, image.Width() / FWidth);
  const TCanvas& source = image.Canvas();
  for (int32_t cell = 0; cell < cells; ++cell) {
    Image img;
    img.Colors.assign(static_cast<size_t>(FWidth) * FHeight, 0);
    // Everything starts transparent, so points the picture does not cover stay that way.
    img.Transparent.assign(img.Colors.size(), true);
    for (int32_t y = 0; y < FHeight; ++y) {
      for (int32_t x = 0; x < FWidth; ++x) {
        const int32_t sx = cell * FWidth + x;
        const TColor c = source.Pixel(sx, y);
        if (c == clInvalid) continue;  // beyond the picture
        bool transparent = useColor && c == maskColor;
        // A given mask overrides the colour match; white marks transparent points.
        if (mask != nullptr) transparent = mask->Canvas().Pixel(sx, y) == clWhite;
        const size_t i = static_cast<size_t>(y) * FWidth + x;
        img.Transparent[i] = transparent;
        img.Colors[i] = transparent ? 0 : static_cast<uint32_t>(c);
      }
    }
    FImages.push_back(std::move(img));
  }
  return first;
}

void TCustomImageList::Delete(int32_t index) {
  // Called only for its range check, which throws before erase sees a bad iterator. Later images
  // move down one index.
  At(index);
  FImages.erase(FImages.begin() + index);
}

void TCustomImageList::Clear() {
  FImages.clear();
}

const TCustomImageList::Image& TCustomImageList::At(int32_t index) const {
  if (index < 0 || index >= Count())
    throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FImages[static_cast<size_t>(index)];
}

void TCustomImageList::Draw(TCanvas& canvas, int32_t x, int32_t y, int32_t index,
                            bool enabled) const {
  if (index < 0 || index >= Count()) return;
  const Image& img = FImages[static_cast<size_t>(index)];
  if (enabled) {
    for (int32_t py = 0; py < FHeight; ++py)
      for (int32_t px = 0; px < FWidth; ++px) {
        const size_t i = static_cast<size_t>(py) * FWidth + px;
        if (!img.Transparent[i])
          canvas.SetPixel(x + px, y + py, static_cast<TColor>(img.Colors[i]));
      }
    return;
  }
  auto inShape = [&](size_t i) {
    return !img.Transparent[i] && static_cast<TColor>(img.Colors[i]) != clWhite;
  };
  // The light copy goes first, one point down and right, so that the shadow copy covers it where
  // they overlap. It can reach one point past the cell.
  for (const auto& [offset, color] : {std::pair{1, clBtnHighlight}, std::pair{0, clBtnShadow}})
    for (int32_t py = 0; py < FHeight; ++py)
      for (int32_t px = 0; px < FWidth; ++px)
        if (inShape(static_cast<size_t>(py) * FWidth + px))
          canvas.SetPixel(x + px + offset, y + py + offset, color);
}

void TCustomImageList::GetBitmap(int32_t index, TBitmap& image) const {
  const Image& img = At(index);
  image.SetSize(FWidth, FHeight);
  for (int32_t y = 0; y < FHeight; ++y)
    std::copy_n(&img.Colors[static_cast<size_t>(y) * FWidth], FWidth, image.ScanLine(y));
}

void TCustomImageList::GetMask(int32_t index, TBitmap& mask) const {
  const Image& img = At(index);
  mask.SetSize(FWidth, FHeight);
  // White for transparent matches what AddCells expects of a mask.
  for (int32_t y = 0; y < FHeight; ++y)
    for (int32_t x = 0; x < FWidth; ++x)
      mask.Canvas().SetPixel(
          x, y, img.Transparent[static_cast<size_t>(y) * FWidth + x] ? clWhite : clBlack);
}

}  // namespace vcl
