// The unit ktDPIAwareControls: control bases that remember the pixel density they are drawn
// for and follow the platform's scaling of controls.
#pragma once

#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/vcl/Controls.h>

// A custom control that knows its density. CurrentPPI starts at 0; its owner or descendant
// sets it or calls PPIChanged.
class KT_API TktDPIAwareCustomControl : public vcl::TCustomControl {
  RTL_CLASS(TktDPIAwareCustomControl, vcl::TCustomControl)
 public:
  explicit TktDPIAwareCustomControl(rtl::TComponent* AOwner);
  ~TktDPIAwareCustomControl() override;

  // Reads and writes the density directly, without calling any hook.
  int32_t CurrentPPI() const { return FCurrentPPI; }
  void SetCurrentPPI(int32_t value) { FCurrentPPI = value; }

  // CurrentPPI / the screen's PixelsPerInch.
  float GetReleativeScale() const;
  // CurrentPPI / 96.
  float GetScale() const;
  // For a density other than CurrentPPI: DoPPIChanged(aNewPPI) while CurrentPPI still holds
  // the old one, then CurrentPPI = aNewPPI. The same density does nothing.
  void PPIChanged(int32_t aNewPPI);

 protected:
  // Hooks, empty here: the density is about to change (CurrentPPI is the old one), and the
  // platform's scaling of the control begins and ends.
  virtual void DoPPIChanged(int32_t aNewPPI);
  virtual void BeforePPIChange();
  virtual void AfterPPIChange();

  int32_t FCurrentPPI = 0;
};

// A DPI-aware control that starts at 96 PPI and moves its density with each platform scale
// change by M/D.
class KT_API TktDPIAwareBaseControl : public TktDPIAwareCustomControl {
  RTL_CLASS(TktDPIAwareBaseControl, TktDPIAwareCustomControl)
 public:
  explicit TktDPIAwareBaseControl(rtl::TComponent* AOwner);
  ~TktDPIAwareBaseControl() override;

  // BeforePPIChange; the window control's scaling by M/D; for M != D
  // PPIChanged(ktApplyPPI(CurrentPPI, M, D)); AfterPPIChange always, also when a step raised.
  void ChangeScale(int32_t M, int32_t D) override;
};
