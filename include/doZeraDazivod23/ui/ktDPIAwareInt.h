// The unit ktDPIAwareInt: the interface through which a form tells its controls their new
// pixel density. The library implements it nowhere; callers' controls do.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Interfaces.h>

class KT_API IktxDPIAwareControl : public rtl::IInterface {
 public:
  static constexpr rtl::TGUID IID{
      0x391B5E86, 0x16E3, 0x4935, {0xB2, 0xF9, 0x5E, 0xFC, 0x2A, 0x47, 0x07, 0x1B}};
  // The control is now shown at aNewPPI pixels per inch.
  virtual void UpdateControlPPI(int32_t aNewPPI) = 0;

 protected:
  ~IktxDPIAwareControl() = default;
};
