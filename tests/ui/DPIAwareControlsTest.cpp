/*
 * Tests the two density-aware control bases: where their density starts, when it changes and which
 * hooks run around the change. A logging subclass notes the density visible in each hook, so the
 * expected strings show order and value together. ChangeScale moves bounds and density by one
 * factor, while PPIChanged reports a density directly and SetCurrentPPI sets it without a hook.
 */
#include <doZeraDazivod23/ui/ktDPIAwareControls.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/winapi/Display.h>

namespace {

// Logs each hook with the density it sees.
template <class Base>
class TLogged : public Base {
 public:
  explicit TLogged(rtl::TComponent* owner) : Base(owner) {}
  std::vector<std::string> Log;
  bool FailInDoPPIChanged = false;

 protected:
  void DoPPIChanged(int32_t aNewPPI) override {
    // The current density is still the old one here; this-> is needed because the base class
    // depends on the template parameter.
    Log.push_back("Do " + std::to_string(this->CurrentPPI()) + "->" + std::to_string(aNewPPI));
    if (FailInDoPPIChanged) throw std::runtime_error("hook failed");
  }
  void BeforePPIChange() override { Log.push_back("Before " + std::to_string(this->CurrentPPI())); }
  void AfterPPIChange() override { Log.push_back("After " + std::to_string(this->CurrentPPI())); }
};

using Log = std::vector<std::string>;

TEST(DPIAwareControls, CustomControlStartsAt0AndBaseControlAt96) {
  auto custom = rtl::New<TktDPIAwareCustomControl>(nullptr);
  auto base = rtl::New<TktDPIAwareBaseControl>(nullptr);
  EXPECT_EQ(custom->CurrentPPI(), 0);
  EXPECT_EQ(base->CurrentPPI(), 96);
  custom->SetCurrentPPI(120);
  EXPECT_EQ(custom->CurrentPPI(), 120);
}

TEST(DPIAwareControls, PPIChangedCallsTheHookOnlyForANewDensity) {
  auto c = rtl::New<TLogged<TktDPIAwareCustomControl>>(nullptr);
  // The control starts at 0, so being told 0 changes nothing.
  c->PPIChanged(0);
  EXPECT_TRUE(c->Log.empty());
  c->PPIChanged(144);
  c->PPIChanged(144);
  EXPECT_EQ(c->Log, (Log{"Do 0->144"}));
  EXPECT_EQ(c->CurrentPPI(), 144);
  c->SetCurrentPPI(96);  // no hook
  EXPECT_EQ(c->Log.size(), 1u);
}

TEST(DPIAwareControls, ChangeScaleMovesTheDensityByTheSameFactor) {
  auto c = rtl::New<TLogged<TktDPIAwareBaseControl>>(nullptr);
  c->SetBounds(10, 10, 100, 50);
  // The factor is 144 / 96 = 1.5: left 10 becomes 15, width 100 becomes 150 and 96 PPI becomes
  // 144.
  c->ChangeScale(144, 96);
  EXPECT_EQ(c->Log, (Log{"Before 96", "Do 96->144", "After 144"}));
  EXPECT_EQ(c->BoundsRect(), winapi::Bounds(15, 15, 150, 75));
  c->Log.clear();
  c->ChangeScale(96, 144);
  EXPECT_EQ(c->CurrentPPI(), 96);
  c->Log.clear();
  // A factor of 1 still runs the outer two hooks, but not DoPPIChanged.
  c->ChangeScale(120, 120);
  EXPECT_EQ(c->Log, (Log{"Before 96", "After 96"}));
  EXPECT_EQ(c->BoundsRect(), winapi::Bounds(10, 10, 100, 50));
}

TEST(DPIAwareControls, AfterPPIChangeRunsWhenTheScalingRaises) {
  auto c = rtl::New<TLogged<TktDPIAwareBaseControl>>(nullptr);
  c->FailInDoPPIChanged = true;
  EXPECT_THROW(c->ChangeScale(192, 96), std::runtime_error);
  // The raise comes before the new density is stored, so AfterPPIChange still sees 96.
  EXPECT_EQ(c->Log, (Log{"Before 96", "Do 96->192", "After 96"}));
}

TEST(DPIAwareControls, AChildFollowsItsParentsScaling) {
  auto form = rtl::New<vcl::TWinControl>(nullptr);
  auto* child = rtl::New<TktDPIAwareBaseControl>(form.get()).release();
  child->SetParent(form.get());
  form->ChangeScale(120, 96);
  EXPECT_EQ(child->CurrentPPI(), 120);
}

TEST(DPIAwareControls, ScalesAgainst96AndTheScreen) {
  auto c = rtl::New<TktDPIAwareCustomControl>(nullptr);
  c->SetCurrentPPI(144);
  EXPECT_FLOAT_EQ(c->GetScale(), 1.5f);
  EXPECT_FLOAT_EQ(c->GetReleativeScale(), 1.5f);
  winapi::DisplaySettings().PixelsPerInch = 144;
  EXPECT_FLOAT_EQ(c->GetReleativeScale(), 1.0f);
  // This test has no fixture to restore the display for the tests that follow.
  winapi::ResetDisplaySettings();
}

}  // namespace
