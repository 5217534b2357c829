// kt strings reads a resource file from standard input for "-".
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/KtProcess.h"

namespace {

kttest::KtResult RunFrom(std::vector<std::string> args, const std::string& stdinPath) {
  kttest::KtOptions options;
  options.StdinPath = stdinPath;
  return kttest::RunKt(std::move(args), options);
}

TEST(StringsStdin, DashIsStandardInput) {
  const std::string file = KT_TEST_DATA "/localization/autoindent.xml";
  const kttest::KtResult named = kttest::RunKt({"strings", file});
  ASSERT_EQ(named.ExitCode, 0) << named.Err;
  ASSERT_NE(named.Out, "");
  const kttest::KtResult piped = RunFrom({"strings", "-"}, file);
  EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
  EXPECT_EQ(piped.Out, named.Out);
  // A damaged file on standard input is reported as "-".
  const kttest::KtResult bad =
      RunFrom({"strings", "-"}, KT_TEST_DATA "/localization/mismatched-end-tag.xml");
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_NE(bad.Err.find("Invalid file format"), std::string::npos) << bad.Err;
}

}  // namespace
