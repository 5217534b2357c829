// The localization tests run with the unit ktResources set up, as a host would have it.
#include <gtest/gtest.h>

#include <doZeraDazivod23/core/ktUnits.h>

namespace {

class ResourcesUnit : public ::testing::Environment {
 public:
  void SetUp() override { ktResources::initialization(); }
  void TearDown() override { ktResources::Finalization(); }
};

[[maybe_unused]] ::testing::Environment* const kUnit =
    ::testing::AddGlobalTestEnvironment(new ResourcesUnit);

}  // namespace
