// Bevels, shapes and images: controls without a window that only draw. Headless, they keep
// what they would draw.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/vcl/Controls.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>

namespace vcl {

enum TBevelShape : uint8_t {
  bsBox,
  bsFrame,
  bsTopLine,
  bsBottomLine,
  bsLeftLine,
  bsRightLine,
  bsSpacer
};
enum TBevelStyle : uint8_t { bsLowered, bsRaised };

// A bevelled box, frame or line; 50 x 50.
class KT_PLATFORM_API TBevel : public TGraphicControl {
  RTL_CLASS(TBevel, TGraphicControl)
 public:
  explicit TBevel(rtl::TComponent* AOwner);
  ~TBevel() override;

  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape value) { FShape = value; }
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle value) { FStyle = value; }

 private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

enum TShapeType : uint8_t {
  stRectangle,
  stSquare,
  stRoundRect,
  stRoundSquare,
  stEllipse,
  stCircle
};

// The outline a shape is drawn with.
struct KT_PLATFORM_API TPen {
  TColor Color = clBlack;
  int32_t Width = 1;
};

// A geometric shape filled with its brush and outlined with its pen; 65 x 65.
class KT_PLATFORM_API TShape : public TGraphicControl {
  RTL_CLASS(TShape, TGraphicControl)
 public:
  explicit TShape(rtl::TComponent* AOwner);
  ~TShape() override;

  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType value) { FShape = value; }
  TPen& Pen() { return FPen; }
  const TPen& Pen() const { return FPen; }
  TBrush& Brush() { return FBrush; }
  const TBrush& Brush() const { return FBrush; }

 private:
  TShapeType FShape = stRectangle;
  TPen FPen;
  TBrush FBrush;
};

// A picture in a box; 105 x 105. Stretch draws it to the box's size, Center centres it.
class KT_PLATFORM_API TImage : public TGraphicControl {
  RTL_CLASS(TImage, TGraphicControl)
 public:
  explicit TImage(rtl::TComponent* AOwner);
  ~TImage() override;

  TBitmap& Picture() { return FPicture; }
  const TBitmap& Picture() const { return FPicture; }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool value) { FStretch = value; }
  bool Center() const { return FCenter; }
  void SetCenter(bool value) { FCenter = value; }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value) { FTransparent = value; }

 private:
  TBitmap FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FTransparent = false;
};

}  // namespace vcl
