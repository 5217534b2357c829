// Controls of the visual framework. TControl heads the framework's class group.
#pragma once

#include <cstdint>

#include "platform/rtl/Components.h"

namespace vcl {

// A colour: 0x00BBGGRR, or a negative value naming a system colour.
using TColor = int32_t;

// The base of every visual control.
class TControl : public rtl::TComponent {
  RTL_CLASS(TControl, rtl::TComponent)
 public:
  explicit TControl(rtl::TComponent* AOwner);
  ~TControl() override;
};

}  // namespace vcl
