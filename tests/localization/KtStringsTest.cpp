// kt strings on the fixtures in tests/data/localization, run as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/Files.h"
#include "support/KtProcess.h"
#include "support/Tools.h"

namespace {

namespace fs = std::filesystem;
using kttest::ReadFile;

const fs::path kData = fs::path(KT_TEST_DATA) / "localization";

using Result = kttest::KtResult;

class StringsTool : public kttest::TempDirTest {
 protected:
  // Takes the arguments by value and moves them on, so a braced list at the call becomes the
  // argument vector without a second copy.
  static Result Run(std::vector<std::string> args) { return kttest::RunKt(std::move(args)); }
};

TEST_F(StringsTool, PrintsTheNamesGivenThroughGet) {
  const Result r =
      Run({"strings", (kData / "autoindent.xml").string(), "2603", "2601", "missing", "!x"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  // Names come back in the order asked, 2603 before 2601. A name the file lacks prints as itself
  // and !x prints as x, and neither changes the exit code.
  EXPECT_EQ(r.Out, "2603=Close\n2601=Fish & Chips\nmissing=missing\n!x=x\n");
}

TEST_F(StringsTool, PrintsEveryEntryInTheStoresOrderWithoutNames) {
  const Result r = Run({"strings", (kData / "autoindent.xml").string()});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  // The dictionary's order: by bucket of the name's ELF hash, not the file's order.
  EXPECT_EQ(r.Out,
            "Caption=Line 1\r\nLine 2\n2600=About\n2601=Fish & Chips\n2602=Caf\xC3\xA9\n"
            "2603=Close\n");
}

TEST_F(StringsTool, ReadsWhatKtXmlFormatWrites) {
  const fs::path oneLine = Dir / "one-line.xml";
  const fs::path indented = Dir / "indented.xml";
  // These steps use ASSERT because each later one reads the file the step before it wrote.
  ASSERT_EQ(Run({"xml", "format", (kData / "autoindent.xml").string(), oneLine.string()}).ExitCode,
            0);
  ASSERT_EQ(Run({"xml", "format", "--indent", oneLine.string(), indented.string()}).ExitCode, 0);
  // A file without line ends is indented with LF; one with CR LF keeps them.
  std::string library = ReadFile(kData / "autoindent.xml");
  // Erasing one character at the match drops the CR and leaves the LF: "a\r\nb" matches at 1 and
  // becomes "a\nb". The condition assigns at before it is read, and the loop ends when no pair is
  // left.
  for (size_t at; (at = library.find("\r\n")) != std::string::npos;) library.erase(at, 1);
  EXPECT_EQ(ReadFile(indented), library);
  const fs::path again = Dir / "again.xml";
  ASSERT_EQ(Run({"xml", "format", "--indent", (kData / "autoindent.xml").string(), again.string()})
                .ExitCode,
            0);
  // The fixture is indented already, so indenting it again must give back the same bytes, CR LF
  // included.
  EXPECT_EQ(ReadFile(again), ReadFile(kData / "autoindent.xml"));
  for (const fs::path& file : {oneLine, indented}) {
    const Result r = Run({"strings", file.string(), "2601", "Caption"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // Caption keeps its CR LF even from the indented file, whose own line ends are bare LF, so the
    // value must not depend on the file's line ends.
    EXPECT_EQ(r.Out, "2601=Fish & Chips\nCaption=Line 1\r\nLine 2\n") << file;
  }
}

TEST_F(StringsTool, ReportsBadFilesAndBadUse) {
  struct Case {
    std::vector<std::string> Args;
    int Exit;
    std::string Message;  // part of the error output
  };
  // Case is spelled out in each row because a range-for cannot deduce an element type from bare
  // nested braces. The list lives until the loop ends, so the reference stays valid.
  for (const Case& c : {
           Case{{"strings", (kData / "mismatched-end-tag.xml").string()}, 1, "Invalid file format"},
           Case{{"strings", (kData / "no-codepage.xml").string()}, 1, "not a valid integer"},
           Case{{"strings", (kData / "no-such-file.xml").string()}, 1, "no such file"},
           Case{{"strings"}, 2, "kt: strings: needs a FILE\nTry 'kt strings --help'.\n"},
       }) {
    const Result r = Run(c.Args);
    const std::string args = testing::PrintToString(c.Args);
    EXPECT_EQ(r.ExitCode, c.Exit) << args;
    // A failing run must leave standard output empty, so the message is looked for in the error
    // output alone.
    EXPECT_EQ(r.Out, "") << args;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << args << ": " << r.Err;
  }
}

}  // namespace
