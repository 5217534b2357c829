// kt xml format put through the checks every save must pass, also when OUT is IN.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/KtProcess.h"
#include "support/SafeSaves.h"

namespace {

namespace fs = std::filesystem;
namespace saves = kttest::safe_saves;

// Runs kt over one small document and hands the shared save checks a callable that formats it into
// whatever target they choose. SetUp writes the input afresh for each test, so a test may
// overwrite it. The two refusal checks get callables of their own, which compare the exit code and
// the whole error line. The in-place tests pass one path as both IN and OUT, then judge by the
// file's bytes and the names left in its folder.
const std::string kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><a k=\"1\"><b/></a><c>text</c></r>";

class KtXmlFormat : public ::testing::Test {
 protected:
  void SetUp() override { kttest::WriteFile(In / "in.xml", kDocument); }
  // kt xml format --indent IN TARGET.
  saves::SaveTo Format() const {
    const fs::path in = In / "in.xml";
    // The path is captured by value, so the callable holds no reference to the fixture.
    return [in](const fs::path& target) {
      return kttest::RunKt({"xml", "format", "--indent", in.string(), target.string()}).ExitCode ==
             0;
    };
  }
  kttest::TempDir In;
};

TEST_F(KtXmlFormat, SavesSafelyWhateverStandsInTheFolder) {
  saves::ExpectSafeSaves(Format());
}

TEST_F(KtXmlFormat, AReadOnlyTargetIsRefusedAndKept) {
  fs::permissions(In.Path(), fs::perms(0755));  // the input, for a user who is not root
  const fs::path in = In / "in.xml";
  // True means refused here: exit code 1 and exactly this message, which names the target twice.
  saves::ExpectReadOnlyTargetRefused([in](const fs::path& target) {
    const kttest::KtResult r =
        kttest::RunKt({"xml", "format", "--indent", in.string(), target.string()});
    return r.ExitCode == 1 && r.Err == "kt: " + target.string() + ": Cannot create file \"" +
                                           target.string() + "\". Permission denied\n";
  });
}

TEST_F(KtXmlFormat, AnotherUsersFolderLinkIsRefused) {
  const fs::path in = In / "in.xml";
  saves::ExpectForeignFolderLinkRefused(Format(), [in](const fs::path& target) {
    const kttest::KtResult r =
        kttest::RunKt({"xml", "format", "--indent", in.string(), target.string()});
    return r.ExitCode == 1 && r.Err == "kt: " + target.string() + ": Cannot create file \"" +
                                           target.string() + "\". Permission denied\n";
  });
}

TEST_F(KtXmlFormat, AFullDiskKeepsTheOldOutput) {
  saves::ExpectFullDiskKeepsTheOldFile(Format());
}

TEST_F(KtXmlFormat, FormatsAFileInPlace) {
  for (const char* mode : {"--indent", "--tolerant"}) {
    SCOPED_TRACE(mode);
    const fs::path file = In / "in.xml";
    // Written again in each round, or --tolerant would start from what --indent left behind.
    kttest::WriteFile(file, kDocument);
    const kttest::KtResult r = kttest::RunKt({"xml", "format", mode, file.string(), file.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const std::string formatted = kttest::ReadFile(file);
    EXPECT_NE(formatted, kDocument);
    EXPECT_NE(formatted.find("<c>text</c>"), std::string::npos) << formatted;
    // Nothing but the file itself may be in the folder, so a leftover temporary file fails the
    // test.
    EXPECT_EQ(saves::Names(In.Path()), std::set<std::string>{"in.xml"});
  }
}

TEST_F(KtXmlFormat, InPlaceOnAFullDiskKeepsTheSource) {
  kttest::TempDir dir;
  // disk is declared after dir and is therefore destroyed first, while the folder it stands in
  // still exists.
  saves::SmallDisk disk(dir / "disk", "256k");
  if (!disk.Ok()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path file = dir / "disk" / "doc.xml";
  kttest::WriteFile(file, kDocument);
  // Filling has to wait until the document is written, since that needs room on the same disk.
  disk.Fill("filler");
  const kttest::KtResult r =
      kttest::RunKt({"xml", "format", "--indent", file.string(), file.string()});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("No space left on device"), std::string::npos) << r.Err;
  EXPECT_EQ(kttest::ReadFile(file), kDocument);
  EXPECT_EQ(saves::Names(dir / "disk"), (std::set<std::string>{"doc.xml", "filler"}));
}

TEST_F(KtXmlFormat, AKilledFormatLeavesTheOldOutputOrTheNewOne) {
  // The loop tests the size before it adds an item, so the text ends just past 2 MiB (2097152
  // bytes), at some 47,900 items.
  std::string big = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>";
  // Large enough that kills land while it runs, small enough for the sanitizer builds: under
  // ThreadSanitizer the format (read, write and the walk of both) takes over a second a MiB,
  // and the test runs it some thirteen times over.
  for (int i = 0; big.size() < (2u << 20); ++i)
    big += "<item n=\"" + std::to_string(i) + "\"><v>value&amp;more</v></item>";
  big += "</r>";
  kttest::WriteFile(In / "big.xml", big);
  kttest::TempDir out;
  saves::ExpectKillsLeaveAWholeFile(
      {KT_BINARY, "xml", "format", "--indent", (In / "big.xml").string(), (out / "o.xml").string()},
      out / "o.xml", 25);
}

}  // namespace
