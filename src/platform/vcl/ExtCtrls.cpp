#include <doZeraDazivod23/platform/vcl/ExtCtrls.h>

namespace vcl {

TBevel::TBevel(rtl::TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 50, 50);
}

TBevel::~TBevel() = default;

TShape::TShape(rtl::TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 65, 65);
}

TShape::~TShape() = default;

TImage::TImage(rtl::TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

}  // namespace vcl
