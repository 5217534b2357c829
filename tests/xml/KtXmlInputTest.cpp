// kt xml check, dump and format on standard input, and where they say reading stopped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/Files.h"
#include "support/KtProcess.h"
#include "support/Tools.h"

namespace {

namespace fs = std::filesystem;
using kttest::KtResult;

// Feeds good and broken files to kt by path and through standard input, and compares exit codes,
// output and messages between the two ways. Kt runs the command, and CheckErrorLine takes its
// error line apart and recomputes line and column from the file's own bytes, so the expected
// positions are not written into the tests. Fixtures come from the data folder, apart from one
// file with CR LF line ends that SetUp writes to the scratch folder. Exit code 1 stands for input
// that fails, 2 for a wrong command line.
const fs::path kData = fs::path(KT_TEST_DATA) / "xml";

using kttest::ReadFile;

// kt with standard input on the file at stdinPath, or on an empty pipe.
KtResult Kt(std::vector<std::string> args, const std::string& stdinPath = "") {
  // An empty path names no file, so it can serve as the mark for "no input file". Only one branch
  // runs, so args is moved from once.
  return stdinPath.empty() ? kttest::RunKt(std::move(args))
                           : kttest::RunKtFrom(std::move(args), stdinPath);
}

// The one error line of a rejected file: "kt: NAME:LINE:COLUMN: Invalid file format (byte
// OFFSET)" with LINE and COLUMN those of OFFSET in bytes, or "kt: NAME: Invalid file format"
// where the reader knows no position. Gives the offset, or -1.
long long CheckErrorLine(const std::string& err, const std::string& name,
                         const std::string& bytes) {
  // -1 cannot be mistaken for a real offset, as the pattern below takes digits without a sign.
  if (err == "kt: " + name + ": Invalid file format\n") return -1;
  static const std::regex positioned(R"(:(\d+):(\d+): Invalid file format \(byte (\d+)\)\n)");
  std::smatch m;
  // The 4 is the length of "kt: ", so rest starts at the colon after the name. The cap at
  // err.size() matters for a short or empty err, where substr would throw instead of letting the
  // checks below report it.
  const std::string rest = err.substr(std::min(err.size(), name.size() + 4));
  EXPECT_EQ(err.rfind("kt: " + name, 0), 0u) << err;
  if (!std::regex_match(rest, m, positioned)) {
    ADD_FAILURE() << "not an error line of " << name << ": " << err;
    return -1;
  }
  const long long line = std::stoll(m[1]), column = std::stoll(m[2]), offset = std::stoll(m[3]);
  // An offset equal to the size is allowed: reading may stop at the very end of a truncated file.
  EXPECT_LE(offset, static_cast<long long>(bytes.size())) << err;
  const std::string before = bytes.substr(0, static_cast<size_t>(offset));
  EXPECT_EQ(line, 1 + std::count(before.begin(), before.end(), '\n')) << err;
  const size_t lineStart = before.rfind('\n') == std::string::npos ? 0 : before.rfind('\n') + 1;
  EXPECT_EQ(column, offset - static_cast<long long>(lineStart) + 1) << err;
  return offset;
}

class XmlToolInput : public kttest::TempDirTest {
 protected:
  void SetUp() override {
    // A mismatch on the third line, after CR LF line ends.
    kttest::WriteFile(Dir / "third-line.xml",
                      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<Doc>\r\n"
                      "  <Item></Other>\r\n</Doc>\r\n");
  }
};

TEST_F(XmlToolInput, ErrorsNameTheFileAndWhereReadingStopped) {
  std::vector<fs::path> bad;
  for (const char* name : {"lt-in-tag.xml", "truncated-tag.xml", "mismatched-end-tag.xml",
                           "no-header.xml", "empty.xml", "foreign.xml"})
    bad.push_back(kData / name);
  bad.push_back(Dir / "third-line.xml");
  for (const fs::path& file : bad) {
    const std::string bytes = ReadFile(file);
    const KtResult check = Kt({"xml", "check", "--strict-reader", file.string()});
    EXPECT_EQ(check.ExitCode, 1) << file;
    EXPECT_EQ(check.Out, "") << file;
    const long long offset = CheckErrorLine(check.Err, file.string(), bytes);
    // dump reads the same way, and standard input is "-" in the message.
    const KtResult dump = Kt({"xml", "dump", file.string()});
    EXPECT_EQ(dump.ExitCode, 1) << file;
    EXPECT_EQ(dump.Out, "") << file;
    EXPECT_EQ(dump.Err, check.Err) << file;
    const KtResult piped = Kt({"xml", "check", "--strict-reader", "-"}, file.string());
    EXPECT_EQ(piped.ExitCode, 1) << file;
    // Equal offsets show that piping does not shift the position. A file rejected without a
    // position gives -1 both ways, so it must lack one here too.
    EXPECT_EQ(CheckErrorLine(piped.Err, "-", bytes), offset) << file;
  }
}

TEST_F(XmlToolInput, CheckTakesManyFilesAndFailsIfOneFails) {
  const std::string good = (kData / "good.xml").string();
  const std::string bad = (kData / "no-header.xml").string();
  // The bad file goes first, so exit code 1 also shows that good files after it do not reset the
  // result.
  const KtResult both = Kt({"xml", "check", "--strict-reader", bad, good, "-"}, good);
  EXPECT_EQ(both.ExitCode, 1);
  EXPECT_EQ(both.Err.rfind("kt: " + bad + ":", 0), 0u) << both.Err;
  // A single line end means that the good file and standard input added no message of their own.
  EXPECT_EQ(std::count(both.Err.begin(), both.Err.end(), '\n'), 1) << both.Err;
  EXPECT_EQ(Kt({"xml", "check", "--strict-reader", good, "-"}, good).ExitCode, 0);
}

TEST_F(XmlToolInput, DashReadsStandardInputEverywhere) {
  const std::string good = (kData / "good.xml").string();
  const std::string foreign = (kData / "foreign.xml").string();
  EXPECT_EQ(Kt({"xml", "check", "-"}, good).ExitCode, 0);
  const KtResult dump = Kt({"xml", "dump", "-"}, good);
  ASSERT_EQ(dump.ExitCode, 0) << dump.Err;
  EXPECT_EQ(dump.Out, Kt({"xml", "dump", good}).Out);
  const KtResult tolerant = Kt({"xml", "dump", "--tolerant", "-"}, foreign);
  ASSERT_EQ(tolerant.ExitCode, 0) << tolerant.Err;
  EXPECT_EQ(tolerant.Out, Kt({"xml", "dump", "--tolerant", foreign}).Out);
  // (good.xml's comment would be lost by formatting: a file without one.)
  const std::string library = (kData / "wellformed" / "good" / "library-format.xml").string();
  // The first dash is standard input as IN, the second standard output as OUT.
  const KtResult format = Kt({"xml", "format", "--indent", "-", "-"}, library);
  ASSERT_EQ(format.ExitCode, 0) << format.Err;
  EXPECT_EQ(format.Out, Kt({"xml", "format", "--indent", library, "-"}).Out);
  EXPECT_NE(format.Out.find("<Doc"), std::string::npos);
  const KtResult refused = Kt({"xml", "format", "-", "-"}, good);
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_EQ(refused.Out, "");
  EXPECT_EQ(refused.Err, "kt: -:2:1: content would change\n");

  // Standard input that cannot be read is an error of "-", not an empty document.
  const KtResult folder = Kt({"xml", "check", "-"}, "/");
  // The root folder serves as input that fails on reading, because a directory cannot be read as a
  // stream of bytes.
  EXPECT_EQ(folder.ExitCode, 1);
  EXPECT_EQ(folder.Err.rfind("kt: -: cannot read standard input", 0), 0u) << folder.Err;
}

TEST_F(XmlToolInput, NoCopyOfStandardInputIsLeftBehind) {
  const fs::path temp = Dir / "temp";
  fs::create_directory(temp);
  const char* saved = std::getenv("TMPDIR");
  // Copied before setenv runs, since changing the variable may invalidate the pointer that getenv
  // gave.
  const std::string restore = saved == nullptr ? "" : saved;
  ::setenv("TMPDIR", temp.c_str(), 1);
  // Three ways for a run to end: success, a rejected document, and input that cannot be read. Each
  // must clean up after itself.
  const KtResult good = Kt({"xml", "dump", "--tolerant", "-"}, (kData / "foreign.xml").string());
  const KtResult bad = Kt({"xml", "check", "-"}, (kData / "truncated-tag.xml").string());
  const KtResult unreadable = Kt({"xml", "check", "-"}, "/");
  // A variable that was not set is removed again, not set to an empty string, so later tests see
  // the environment as it was.
  if (saved == nullptr) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", restore.c_str(), 1);
  }
  EXPECT_EQ(good.ExitCode, 0) << good.Err;
  EXPECT_EQ(bad.ExitCode, 1) << bad.Err;
  EXPECT_EQ(unreadable.ExitCode, 1) << unreadable.Err;
  EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(XmlToolInput, UsageErrors) {
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  for (const Case& c : {
           Case{{"xml"}, "needs a subcommand: check, format or dump"},
           Case{{"xml", "lint", "a.xml"}, "unknown subcommand 'lint'"},
           Case{{"xml", "check"}, "check needs a FILE"},
           Case{{"xml", "dump", "--indent", "a.xml"}, "unknown option '--indent'"},
           Case{{"xml", "format", "a.xml"}, "format takes IN and OUT"},
       }) {
    // This fixture never creates a.xml, yet the expected errors are about usage: arguments are
    // judged before a file is opened.
    const KtResult r = Kt(c.Args);
    EXPECT_EQ(r.ExitCode, 2) << c.Message;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "kt: xml: " + c.Message + "\nTry 'kt xml --help'.\n");
  }
}

}  // namespace
