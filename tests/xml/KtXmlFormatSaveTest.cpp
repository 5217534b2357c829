// kt xml format put through the checks every save must pass, also when OUT is IN.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/KtProcess.h"
#include "support/SafeSaves.h"

namespace {

namespace fs = std::filesystem;
namespace saves = kttest::safe_saves;

const std::string kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><a k=\"1\"><b/></a><c>text</c></r>";

class KtXmlFormat : public ::testing::Test {
 protected:
  void SetUp() override { saves::Write(In / "in.xml", kDocument); }
  saves::Folder In;
};

TEST_F(KtXmlFormat, SavesSafelyWhateverStandsInTheFolder) {
  const fs::path in = In / "in.xml";
  const saves::SaveTo format = [in](const fs::path& target) {
    return kttest::RunKt({"xml", "format", "--indent", in.string(), target.string()}).ExitCode == 0;
  };
  saves::ExpectSafeSaves(format);
  saves::ExpectFullDiskKeepsTheOldFile(format);
}

TEST_F(KtXmlFormat, FormatsAFileInPlace) {
  for (const char* mode : {"--indent", "--tolerant"}) {
    SCOPED_TRACE(mode);
    const fs::path file = In / "in.xml";
    saves::Write(file, kDocument);
    const kttest::KtResult r = kttest::RunKt({"xml", "format", mode, file.string(), file.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    const std::string formatted = saves::Read(file);
    EXPECT_NE(formatted, kDocument);
    EXPECT_NE(formatted.find("<c>text</c>"), std::string::npos) << formatted;
    EXPECT_EQ(saves::Names(In.Path()), std::set<std::string>{"in.xml"});
  }
}

TEST_F(KtXmlFormat, InPlaceOnAFullDiskKeepsTheSource) {
  saves::Folder dir;
  saves::SmallDisk disk(dir / "disk", "256k");
  if (!disk.Ok()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path file = dir / "disk" / "doc.xml";
  saves::Write(file, kDocument);
  disk.Fill("filler");
  const kttest::KtResult r =
      kttest::RunKt({"xml", "format", "--indent", file.string(), file.string()});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("No space left on device"), std::string::npos) << r.Err;
  EXPECT_EQ(saves::Read(file), kDocument);
  EXPECT_EQ(saves::Names(dir / "disk"), (std::set<std::string>{"doc.xml", "filler"}));
}

TEST_F(KtXmlFormat, AKilledFormatLeavesTheOldOutputOrTheNewOne) {
  std::string big = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>";
  for (int i = 0; big.size() < (6u << 20); ++i)
    big += "<item n=\"" + std::to_string(i) + "\"><v>value &amp; more</v></item>";
  big += "</r>";
  saves::Write(In / "big.xml", big);
  saves::Folder out;
  saves::ExpectKillsLeaveAWholeFile(
      {KT_BINARY, "xml", "format", "--indent", (In / "big.xml").string(), (out / "o.xml").string()},
      out / "o.xml", 25);
}

}  // namespace
