// kt image and kt about --lang read standard input (and kt image writes standard output)
// for "-".
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/Files.h"
#include "support/KtProcess.h"

namespace {

// Each change runs twice, once with file names and once with "-" for both ends, and the two runs
// must agree. The named run is the reference, so no expected picture is stored.
TEST(KtStdio, ImageReadsAndWritesDash) {
  const std::string in = KT_TEST_DATA "/ui/bmp/rgb24-bottom-up.bmp";
  kttest::TempDir dir;
  const std::string out = (dir.Path() / "out.bmp").string();
  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"disable"}, std::vector<std::string>{"scale", "--ppi", "192"}}) {
    std::vector<std::string> named = {"image"}, piped = {"image"};
    named.insert(named.end(), change.begin(), change.end());
    piped.insert(piped.end(), change.begin(), change.end());
    named.insert(named.end(), {in, out});
    piped.insert(piped.end(), {"-", "-"});
    const kttest::KtResult file = kttest::RunKt(named);
    // An assertion rather than an expectation: if the named run failed, out would be absent or
    // left from the change before, and the comparison below would mean nothing.
    ASSERT_EQ(file.ExitCode, 0) << file.Err;
    const kttest::KtResult pipe = kttest::RunKtFrom(piped, in);
    ASSERT_EQ(pipe.ExitCode, 0) << pipe.Err;
    EXPECT_EQ(pipe.Out, kttest::ReadFile(out)) << change[0];
    // The size line goes to standard error, out of the picture's way.
    EXPECT_EQ(file.Out.substr(file.Out.find(':')), pipe.Err.substr(pipe.Err.find(':')));
  }
  // Input that is no picture ends with exit 1, and the message has "-" where a file's name would
  // stand. rfind with position 0 tests the prefix only, so the reader's wording stays free.
  const kttest::KtResult bad =
      kttest::RunKtWithInput({"image", "disable", "-", out}, "not a picture");
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_EQ(bad.Err.rfind("kt: -: ", 0), 0u) << bad.Err;
}

// The run with the named file gives the expected layout.
TEST(KtStdio, AboutReadsItsTranslationFromDash) {
  const std::string german = KT_TEST_DATA "/forms/about-de.xml";
  const kttest::KtResult named = kttest::RunKt({"about", "--lang", german});
  ASSERT_EQ(named.ExitCode, 0) << named.Err;
  const kttest::KtResult piped = kttest::RunKtFrom({"about", "--lang", "-"}, german);
  EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
  EXPECT_EQ(piped.Out, named.Out);
  EXPECT_NE(piped.Out, kttest::RunKt({"about"}).Out);  // the translation took effect
}

}  // namespace
