// kt about, run as a user runs it: the layout at 96 PPI and, translated, at 144 PPI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/rtl/DateUtils.h>
#include "support/Files.h"
#include "support/KtProcess.h"

namespace {

using kttest::RunKt;
using Result = kttest::KtResult;

// An expected output, with YYYY standing for the current year.
std::string Expected(const char* name) {
  std::string text = kttest::ReadFile(std::string(KT_TEST_DATA "/forms/") + name);
  const std::string year = rtl::StringToUtf8(rtl::FormatDateTime(u"yyyy", rtl::Now()));
  for (size_t at = text.find("YYYY"); at != std::string::npos; at = text.find("YYYY", at))
    text.replace(at, 4, year);
  return text;
}

TEST(KtAbout, PrintsTheLayoutAndClosesWithEscape) {
  const Result at96 = RunKt({"about"});
  EXPECT_EQ(at96.ExitCode, 0);
  EXPECT_EQ(at96.Out, Expected("kt-about-96.txt"));
  const Result at144 =
      RunKt({"about", "--lang", KT_TEST_DATA "/forms/about-de.xml", "--ppi", "144"});
  EXPECT_EQ(at144.ExitCode, 0);
  EXPECT_EQ(at144.Out, Expected("kt-about-144-de.txt"));
}

// With no font at all (a font configuration that lists none) every character of a font of
// pixel height h advances 5/11 h and a line is 13/11 h high: at 96 PPI, Tahoma 8 is 5 by 13
// a character, and the labels that size themselves say so.
TEST(KtAbout, WithoutAnyFontTextTakesFixedMeasures) {
  kttest::TempDir scratch;
  const std::string config = (scratch / "fonts.conf").string();
  kttest::WriteFile(config, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  const char* before = std::getenv("FONTCONFIG_FILE");
  const std::string saved = before != nullptr ? before : "";
  ASSERT_EQ(::setenv("FONTCONFIG_FILE", config.c_str(), 1), 0);
  const Result r = RunKt({"about"});
  if (before != nullptr)
    ::setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  else
    ::unsetenv("FONTCONFIG_FILE");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, Expected("kt-about-96-no-fonts.txt"));
}

TEST(KtAbout, BadArgumentsAndMissingFiles) {
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"about", "--ppi"},
                                              {"about", "--ppi", "0"},
                                              {"about", "--ppi", "12x"},
                                              {"about", "--ppi", "70000"},
                                              {"about", "extra"}})
    EXPECT_EQ(RunKt(bad).ExitCode, 2) << bad.back();
  const Result missing = RunKt({"about", "--lang", "no-such-file.xml"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Out, "");
  // A file that is no resource file: the reader's error, exit 1.
  const Result broken = RunKt({"about", "--lang", KT_TEST_DATA "/localization/no-codepage.xml"});
  EXPECT_EQ(broken.ExitCode, 1);
}

}  // namespace
