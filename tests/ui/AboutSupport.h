// A test fixture for the about dialog: the library set up as a host has it, on the default
// display, with the dialog's clock fixed in 2025; everything put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/platform/rtl/DateUtils.h>
#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/ui/ktAbout.h>

namespace kttest {

inline rtl::TDateTime In2025() {
  return rtl::EncodeDate(2025, 6, 1);
}

// Base: ::testing::Test, or TestWithParam<...> for parameterised tests.
template <class Base>
class AboutFixture : public Base {
 protected:
  void SetUp() override {
    winapi::ResetDisplaySettings();
    FSaved = ktxAboutSettings();
    ktxAboutSettings().Clock = &In2025;
    Initialize();
  }
  void TearDown() override {
    vcl::Application().ProcessMessages();
    Finalize();
    ktxAboutSettings() = FSaved;
    winapi::ResetDisplaySettings();
  }

 private:
  TktxAboutSettings FSaved;
};

}  // namespace kttest
