#include "platform/vcl/Controls.h"

namespace vcl {

TControl::TControl(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}

TControl::~TControl() = default;

}  // namespace vcl
