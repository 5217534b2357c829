/*
 * Keeps the density a control is laid out for in FCurrentPPI and runs hooks when it changes.
 * ChangeScale brackets the rescaling with BeforePPIChange and AfterPPIChange, and in between
 * PPIChanged passes a new density to DoPPIChanged.
 */
#include <doZeraDazivod23/ui/ktDPIAwareControls.h>

#include <doZeraDazivod23/platform/vcl/Screen.h>
#include <doZeraDazivod23/ui/ktDPIAwareUtils.h>

#include "ui/ktDPIRounding.h"

TktDPIAwareCustomControl::TktDPIAwareCustomControl(rtl::TComponent* AOwner)
    : vcl::TCustomControl(AOwner) {}

TktDPIAwareCustomControl::~TktDPIAwareCustomControl() = default;

float TktDPIAwareCustomControl::GetReleativeScale() const {
  return static_cast<float>(FCurrentPPI) / static_cast<float>(vcl::Screen().PixelsPerInch());
}

float TktDPIAwareCustomControl::GetScale() const {
  return static_cast<float>(FCurrentPPI) / static_cast<float>(ktui::kDesignPPI);
}

void TktDPIAwareCustomControl::PPIChanged(int32_t aNewPPI) {
  if (aNewPPI == FCurrentPPI) return;
  // The hook runs before the field is stored, so an override can still read the old density from
  // FCurrentPPI.
  DoPPIChanged(aNewPPI);
  FCurrentPPI = aNewPPI;
}

void TktDPIAwareCustomControl::DoPPIChanged(int32_t) {}
void TktDPIAwareCustomControl::BeforePPIChange() {}
void TktDPIAwareCustomControl::AfterPPIChange() {}

TktDPIAwareBaseControl::TktDPIAwareBaseControl(rtl::TComponent* AOwner)
    : TktDPIAwareCustomControl(AOwner) {
  FCurrentPPI = ktui::kDesignPPI;
}

TktDPIAwareBaseControl::~TktDPIAwareBaseControl() = default;

void TktDPIAwareBaseControl::ChangeScale(int32_t M, int32_t D) {
  BeforePPIChange();
  try {
    TktDPIAwareCustomControl::ChangeScale(M, D);
    // The new density is the current one times M / D: 96 with 120 / 96 gives 120. With M equal to
    // D the density stays, yet both bracketing hooks still run.
    if (M != D) PPIChanged(ktApplyPPI(FCurrentPPI, M, D));
  } catch (...) {
    AfterPPIChange();
    throw;
  }
  AfterPPIChange();
}
