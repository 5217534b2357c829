// kt strings on the fixtures in tests/data/localization, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(KT_TEST_DATA) / "localization";

// Exit is the tool's exit code, or -1 when the shell that ran it did not end normally.
struct Result {
  int Exit;
  std::string Out;
  std::string Err;
};

// Binary mode keeps CR LF as it is on disk, which the byte comparisons rely on. A file that cannot
// be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Single quotes stop the shell from splitting a path at spaces or expanding characters in it. The
// path itself must hold no single quote.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class StringsTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/ktstringstoolXXXXXX";
    // If this fails, SetUp returns with Dir still empty and the test body is skipped.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }

  // The shell sees args as written, so callers quote paths and special characters themselves. Both
  // output streams go to fixed names in Dir that the next run overwrites; the result holds copies
  // of their text, so earlier results stay usable.
  Result Run(const std::string& args) {
    const std::string command = std::string("'") + KT_TOOL + "' " + args + " >" +
                                Quoted(Dir / "out") + " 2>" + Quoted(Dir / "err");
    const int status = std::system(command.c_str());
    // system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512, and
    // WEXITSTATUS turns it back into 2.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(Dir / "out"),
            ReadFile(Dir / "err")};
  }

  fs::path Dir;
};

TEST_F(StringsTool, PrintsTheNamesGivenThroughGet) {
  // The quotes around !x are for the shell; the tool receives the two characters alone.
  const Result r = Run("strings " + Quoted(kData / "autoindent.xml") + " 2603 2601 missing '!x'");
  EXPECT_EQ(r.Exit, 0) << r.Err;
  EXPECT_EQ(r.Out, "2603=Close\n2601=Fish & Chips\nmissing=missing\n!x=x\n");
}

TEST_F(StringsTool, PrintsEveryEntryInTheStoresOrderWithoutNames) {
  const Result r = Run("strings " + Quoted(kData / "autoindent.xml"));
  EXPECT_EQ(r.Exit, 0) << r.Err;
  // The dictionary's order: by bucket of the name's ELF hash, not the file's order.
  EXPECT_EQ(r.Out,
            "Caption=Line 1\r\nLine 2\n2600=About\n2601=Fish & Chips\n2602=Caf\xC3\xA9\n"
            "2603=Close\n");
}

TEST_F(StringsTool, ReadsWhatKtXmlFormatWrites) {
  const fs::path oneLine = Dir / "one-line.xml";
  const fs::path indented = Dir / "indented.xml";
  // The order matters: the second command reads the one-line file that the first one writes.
  ASSERT_EQ(Run("xml format " + Quoted(kData / "autoindent.xml") + " " + Quoted(oneLine)).Exit, 0);
  ASSERT_EQ(Run("xml format --indent " + Quoted(oneLine) + " " + Quoted(indented)).Exit, 0);
  EXPECT_EQ(ReadFile(indented), ReadFile(kData / "autoindent.xml"));
  // Both layouts must give the same entries, so the white space that indenting adds between
  // elements must not reach the values.
  for (const fs::path& file : {oneLine, indented}) {
    const Result r = Run("strings " + Quoted(file) + " 2601 Caption");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "2601=Fish & Chips\nCaption=Line 1\r\nLine 2\n") << file;
  }
}

TEST_F(StringsTool, ReportsBadFilesAndBadUse) {
  struct Case {
    std::string Args;
    int Exit;
    std::string Message;  // part of the error output
  };
  // The first three rows name a file that cannot be used and expect 1; the last leaves the file
  // out, a usage error that expects 2.
  for (const Case& c : {
           Case{"strings " + Quoted(kData / "mismatched-end-tag.xml"), 1, "Invalid file format"},
           Case{"strings " + Quoted(kData / "no-codepage.xml"), 1, "not a valid integer"},
           Case{"strings " + Quoted(kData / "no-such-file.xml"), 1, "no such file"},
           Case{"strings", 2, "strings needs a FILE"},
       }) {
    const Result r = Run(c.Args);
    EXPECT_EQ(r.Exit, c.Exit) << c.Args;
    EXPECT_EQ(r.Out, "") << c.Args;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << c.Args << ": " << r.Err;
  }
}

}  // namespace
