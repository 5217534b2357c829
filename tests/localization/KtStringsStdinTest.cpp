// kt strings reads a resource file from standard input for "-".
#include <gtest/gtest.h>

#include <string>

#include "support/KtProcess.h"

namespace {

TEST(StringsStdin, DashIsStandardInput) {
  const std::string file = KT_TEST_DATA "/localization/autoindent.xml";
  const kttest::KtResult named = kttest::RunKt({"strings", file});
  ASSERT_EQ(named.ExitCode, 0) << named.Err;
  ASSERT_NE(named.Out, "");
  const kttest::KtResult piped = kttest::RunKtFrom({"strings", "-"}, file);
  EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
  EXPECT_EQ(piped.Out, named.Out);
  // A damaged file on standard input is reported as "-".
  const kttest::KtResult bad =
      kttest::RunKtFrom({"strings", "-"}, KT_TEST_DATA "/localization/mismatched-end-tag.xml");
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_NE(bad.Err.find("Invalid file format"), std::string::npos) << bad.Err;
}

}  // namespace
