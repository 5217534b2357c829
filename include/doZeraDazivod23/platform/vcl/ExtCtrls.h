// Bevels, shapes and images: controls without a window that only draw.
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

// A bevelled box, frame or line; 50 x 50. Lowered, the box's top and left edges are in the
// shadow colour and its bottom and right edges in the highlight (raised: the other way);
// a frame is etched (a shadow box with a highlight box one point inside, below and right);
// the lines are a shadow and a highlight line along the edge.
class KT_PLATFORM_API TBevel : public TGraphicControl {
  RTL_CLASS(TBevel, TGraphicControl)
 public:
  explicit TBevel(rtl::TComponent* AOwner);
  ~TBevel() override;

  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape value) { FShape = value; }
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle value) { FStyle = value; }

 protected:
  void PaintControl(TCanvas& Canvas) override;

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

// A geometric shape filled with its brush and outlined with its pen; 65 x 65. Squares and
// circles are the largest that fit, centred.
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

 protected:
  void PaintControl(TCanvas& Canvas) override;

 private:
  TShapeType FShape = stRectangle;
  TPen FPen;
  TBrush FBrush;
};

// A picture in a box; 105 x 105. Stretch draws it to the box's size, Center centres it,
// otherwise it sits at the top-left corner; Transparent leaves the picture's transparent
// colour out.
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

 protected:
  void PaintControl(TCanvas& Canvas) override;

 private:
  TBitmap FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FTransparent = false;
};

}  // namespace vcl
