// kt md5 -c and kt crc32 -c run as a user runs them, beside md5sum where it is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kt/HashCheck.h"
#include "support/Files.h"
#include "support/KtProcess.h"
#include "support/Tools.h"

namespace {

using kttest::KtResult;
using kttest::Quote;
using kttest::WriteFile;

KtResult Kt(std::vector<std::string> args, const std::string& input = "") {
  return kttest::RunKtWithInput(std::move(args), input);
}

const char kMd5Abc[] = "900150983cd24fb0d6963f7d28e17f72";

class HashCheckTool : public kttest::TempDirTest {
 protected:
  void SetUp() override {
    WriteFile(Dir / "abc", "abc");
    WriteFile(Dir / "back\\slash", "x\n");
  }

  std::string P(const char* name) const { return (Dir / name).string(); }

  // One line of every kind that md5sum tells apart, and what it prints for each.
  std::string MixedSums() const {
    const std::string abc = P("abc");
    return std::string(kMd5Abc) + "  " + abc + "\n" +           // OK
           "\n# a comment\n" +                                  // skipped
           "not a sum line\n" +                                 // improperly formatted
           kMd5Abc + "  " + abc + "\r\n" +                      // OK: CR LF
           kMd5Abc + " *" + abc + "\n" +                        // OK: binary mark
           "900150983CD24FB0D6963F7D28E17F72  " + abc + "\n" +  // OK: upper case
           kMd5Abc + " " + abc + "\n" +                         // one space: improperly formatted
           std::string(32, '0') + "  " + abc + "\n" +           // FAILED
           std::string(32, '0') + "  " + P("missing") + "\n";   // FAILED open or read
  }
  std::string MixedOut() const {
    const std::string abc = P("abc");
    return abc + ": OK\n" + abc + ": OK\n" + abc + ": OK\n" + abc + ": OK\n" + abc + ": FAILED\n" +
           P("missing") + ": FAILED open or read\n";
  }
};

TEST_F(HashCheckTool, ReportsEachLineAsMd5sumDoes) {
  WriteFile(Dir / "SUMS", MixedSums());
  const KtResult r = Kt({"md5", "-c", P("SUMS")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, MixedOut());
  EXPECT_EQ(r.Err.rfind("kt md5: " + P("missing") + ": No such file or directory\n", 0), 0u)
      << r.Err;
  EXPECT_NE(r.Err.find("\nkt md5: WARNING: 2 lines are improperly formatted\n"
                       "kt md5: WARNING: 1 listed file could not be read\n"
                       "kt md5: WARNING: 1 computed checksum did NOT match\n"),
            std::string::npos)
      << r.Err;

  KT_REQUIRE_TOOL("md5sum");
  std::string theirs;
  const int status = kttest::Run("md5sum -c " + Quote(P("SUMS")) + " 2>/dev/null", &theirs);
  EXPECT_EQ(r.Out, theirs);
  EXPECT_EQ(status, r.ExitCode);
}

TEST_F(HashCheckTool, QuietStatusWarnAndStrict) {
  WriteFile(Dir / "SUMS", MixedSums());
  const std::string sums = P("SUMS");
  const KtResult quiet = Kt({"md5", "--quiet", "-c", sums});
  EXPECT_EQ(quiet.ExitCode, 1);
  EXPECT_EQ(quiet.Out, P("abc") + ": FAILED\n" + P("missing") + ": FAILED open or read\n");

  // --status: nothing but the exit code, and the unreadable file's error.
  const KtResult status = Kt({"md5", "-c", "--status", sums});
  EXPECT_EQ(status.ExitCode, 1);
  EXPECT_EQ(status.Out, "");
  EXPECT_EQ(status.Err.find("WARNING"), std::string::npos) << status.Err;
  EXPECT_EQ(status.Err.rfind("kt md5: " + P("missing") + ": ", 0), 0u) << status.Err;

  const KtResult warn = Kt({"md5", "-c", "--warn", sums});
  EXPECT_NE(warn.Err.find("kt md5: " + sums + ": 4: improperly formatted MD5 checksum line\n"),
            std::string::npos)
      << warn.Err;
  EXPECT_NE(warn.Err.find("kt md5: " + sums + ": 8: improperly formatted MD5 checksum line\n"),
            std::string::npos)
      << warn.Err;

  // Only good sums and a bad line: exit 0, unless --strict.
  WriteFile(Dir / "GOOD", std::string(kMd5Abc) + "  " + P("abc") + "\nbad line\n");
  EXPECT_EQ(Kt({"md5", "-c", "--status", P("GOOD")}).ExitCode, 0);
  EXPECT_EQ(Kt({"md5", "-c", "--status", "--strict", P("GOOD")}).ExitCode, 1);
}

TEST_F(HashCheckTool, RoundTripsItsOwnOutputWithEscapesAndStandardInput) {
  for (const char* command : {"md5", "crc32"}) {
    const KtResult sums = Kt({command, P("abc"), P("back\\slash"), "-"}, "from stdin");
    ASSERT_EQ(sums.ExitCode, 0) << sums.Err;
    // A name with a backslash is escaped and its line marked, as md5sum writes it.
    EXPECT_NE(sums.Out.find("\n\\"), std::string::npos) << sums.Out;
    EXPECT_NE(sums.Out.find("back\\\\slash\n"), std::string::npos) << sums.Out;
    // The sums come from standard input ("-"), and "-" in them is standard input too: the
    // rest of it, which is empty here, so that line fails.
    const KtResult check = Kt({command, "-c", "-"}, sums.Out);
    EXPECT_EQ(check.ExitCode, 1) << command;
    // As md5sum, the OK lines escape a name only when it holds a line feed.
    EXPECT_EQ(check.Out, P("abc") + ": OK\n" + P("back\\slash") + ": OK\n-: FAILED\n") << command;
    // A file whose content changed fails; the others stay OK.
    WriteFile(Dir / "SUMS", sums.Out.substr(0, sums.Out.rfind('\n', sums.Out.size() - 2) + 1));
    EXPECT_EQ(Kt({command, "-c", P("SUMS")}).ExitCode, 0) << command;
    WriteFile(Dir / "abc", "abd");
    EXPECT_EQ(Kt({command, "-c", "--quiet", P("SUMS")}).Out, P("abc") + ": FAILED\n");
    WriteFile(Dir / "abc", "abc");
  }
  KT_REQUIRE_TOOL("md5sum");
  const KtResult ours = Kt({"md5", P("back\\slash")});
  std::string theirs;
  ASSERT_EQ(kttest::Run("md5sum " + Quote(P("back\\slash")), &theirs), 0);
  EXPECT_EQ(ours.Out, theirs);
}

// Entries naming standard input take it in the list's order, however many files are read
// side by side: the first gets the bytes, a later one what is left, nothing.
TEST_F(HashCheckTool, StandardInputGoesToTheFirstEntryNamingIt) {
  const KtResult piped = Kt({"md5", "-"}, "from stdin");
  ASSERT_EQ(piped.ExitCode, 0);
  std::string sums;
  for (int i = 0; i < 20; ++i) sums += std::string(kMd5Abc) + "  " + P("abc") + "\n" + piped.Out;
  WriteFile(Dir / "SUMS", sums);
  const KtResult check = Kt({"md5", "-c", P("SUMS")}, "from stdin");
  EXPECT_EQ(check.ExitCode, 1);
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += P("abc") + ": OK\n-: " + (i == 0 ? "OK\n" : "FAILED\n");
  EXPECT_EQ(check.Out, expected);
  // Sums read from standard input: the entry "-" takes the rest of it, lines that look like
  // sums included, and the check ends there.
  const std::string abcLine = std::string(kMd5Abc) + "  " + P("abc") + "\n";
  std::string rest;
  for (int i = 0; i < 50; ++i) rest += abcLine;
  const std::string restSum = Kt({"md5", "-"}, rest).Out.substr(0, 32);
  const KtResult fromStdin = Kt({"md5", "-c"}, abcLine + restSum + "  -\n" + rest);
  EXPECT_EQ(fromStdin.ExitCode, 0) << fromStdin.Err;
  EXPECT_EQ(fromStdin.Out, P("abc") + ": OK\n-: OK\n");
}

// A line is read up to kMaxSumsLine bytes before its line feed (leading blanks make the
// length here); a longer one is a bad line, named whatever --warn says and failing under
// --strict, and the lines after it are still checked.
TEST_F(HashCheckTool, LinesPastTheBoundAreBadLines) {
  const std::string entry = std::string(kMd5Abc) + "  " + P("abc");
  const std::string ok = P("abc") + ": OK\n";
  for (const size_t length : {kt::kMaxSumsLine - 1, kt::kMaxSumsLine, kt::kMaxSumsLine + 1}) {
    SCOPED_TRACE(length);
    const bool read = length <= kt::kMaxSumsLine;
    WriteFile(Dir / "SUMS", std::string(length - entry.size(), ' ') + entry + "\n" + entry + "\n");
    const KtResult r = Kt({"md5", "-c", P("SUMS")});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, read ? ok + ok : ok);
    EXPECT_EQ(r.Err,
              read ? ""
                   : "kt md5: " + P("SUMS") + ": 1: line longer than " +
                         std::to_string(kt::kMaxSumsLine) +
                         " bytes, not read\nkt md5: WARNING: 1 line is improperly formatted\n");
    EXPECT_EQ(Kt({"md5", "-c", "--strict", P("SUMS")}).ExitCode, read ? 0 : 1);
    const KtResult status = Kt({"md5", "-c", "--status", P("SUMS")});
    EXPECT_EQ(status.ExitCode, 0);
    EXPECT_EQ(status.Err, "");
  }
}

TEST_F(HashCheckTool, FilesThatHoldNoSumsAndBadUse) {
  WriteFile(Dir / "EMPTY", "# nothing\n\n");
  const KtResult empty = Kt({"crc32", "-c", P("EMPTY"), P("NONE")});
  EXPECT_EQ(empty.ExitCode, 1);
  EXPECT_EQ(empty.Out, "");
  EXPECT_EQ(empty.Err, "kt crc32: " + P("EMPTY") +
                           ": no properly formatted checksum lines found\n"
                           "kt crc32: " +
                           P("NONE") + ": No such file or directory\n");
  // An MD5 line is no CRC-32 line.
  WriteFile(Dir / "MD5", std::string(kMd5Abc) + "  " + P("abc") + "\n");
  EXPECT_EQ(Kt({"crc32", "-c", P("MD5")}).ExitCode, 1);

  const KtResult quiet = Kt({"md5", "--quiet", P("abc")});
  EXPECT_EQ(quiet.ExitCode, 2);
  EXPECT_EQ(quiet.Err,
            "kt: md5: --quiet, --status, --warn, --strict and --ignore-missing go with -c\n"
            "Try 'kt md5 --help'.\n");
  // After "--", "-c" is a file name.
  const KtResult named = Kt({"md5", "--", "-c"});
  EXPECT_EQ(named.ExitCode, 1);
  EXPECT_EQ(named.Err, "kt md5: -c: No such file or directory\n");
}

// kt md5 beside md5sum on the same files (or another sum command beside its peer): the lines
// each form writes, and the check of a table of sums files, compared byte for byte on both
// outputs ("md5sum:" read as "kt md5:") and by exit code.
class Md5sumSideBySide : public HashCheckTool {
 protected:
  void SetUp() override {
    HashCheckTool::SetUp();
    for (const std::string& name : Names()) WriteFile(Dir / name, "abc");
  }
  static std::vector<std::string> Names() {
    return {"plain",      "back\\slash",        "new\nline",   "cr\rx",
            "both\\\n\r", "\xff\xfe bad utf-8", "par (en) = x"};
  }
  // The peer's outputs and exit code for args, its name in messages read as kt's.
  KtResult Peer(const std::vector<std::string>& args, const std::string& input = "") {
    WriteFile(Dir / ".in", input);
    std::string command = FPeer;
    for (const std::string& a : args) command += " " + Quote(a);
    command += " < " + Quote(P(".in")) + " > " + Quote(P(".out")) + " 2> " + Quote(P(".err"));
    KtResult r;
    r.ExitCode = kttest::Run(command);
    r.Out = kttest::ReadFile(Dir / ".out");
    std::string err = kttest::ReadFile(Dir / ".err");
    const std::string theirs = FPeer + ": ", ours = "kt " + FCommand + ": ";
    for (size_t at = 0; (at = err.find(theirs, at)) != std::string::npos; at += ours.size())
      err.replace(at, theirs.size(), ours);
    r.Err = err;
    return r;
  }
  // kt md5 ARGS and md5sum ARGS (or the command and peer set) give the same outputs and
  // exit code.
  void ExpectAsMd5sum(const std::vector<std::string>& args) {
    std::vector<std::string> command = args;
    command.insert(command.begin(), FCommand);
    const KtResult ours = Kt(command);
    const KtResult theirs = Peer(args);
    EXPECT_EQ(ours.Out, theirs.Out);
    EXPECT_EQ(ours.Err, theirs.Err);
    EXPECT_EQ(ours.ExitCode, theirs.ExitCode);
  }
  std::string FCommand = "md5", FPeer = "md5sum";
};

TEST_F(Md5sumSideBySide, WritesTheLinesOfEachForm) {
  KT_REQUIRE_TOOL("md5sum");
  for (const std::vector<std::string>& style :
       {std::vector<std::string>{}, {"--tag"}, {"-b"}, {"-t"}, {"-z"}, {"--tag", "-z"}, {"-bz"}}) {
    std::vector<std::string> args = style;
    for (const std::string& name : Names()) args.push_back(P(name.c_str()));
    args.push_back(P("missing"));
    SCOPED_TRACE(testing::PrintToString(style));
    ExpectAsMd5sum(args);
  }
}

// A sums file that opens but cannot be read (a folder) is a read error, before and after
// another sums file.
TEST_F(Md5sumSideBySide, AFolderForASumsFileIsAReadError) {
  KT_REQUIRE_TOOL("md5sum");
  std::filesystem::create_directory(Dir / "folder");
  WriteFile(Dir / "SUMS", "900150983cd24fb0d6963f7d28e17f72  " + P("plain") + "\n");
  ExpectAsMd5sum({"-c", P("folder")});
  ExpectAsMd5sum({"-c", P("SUMS"), P("folder"), P("SUMS")});
}

// kt sha256 and kt sha1 beside sha256sum and sha1sum: the lines of each form, then the check
// of what they wrote, with a changed sum, a bad line, another tag and a missing file.
TEST_F(Md5sumSideBySide, ShaCommandsWriteAndCheckAsTheirPeers) {
  for (const auto& [command, peer] : {std::pair{"sha256", "sha256sum"}, {"sha1", "sha1sum"}}) {
    if (!kttest::HaveTool(peer)) {
      GTEST_SKIP() << peer << " is not installed";
    }
    SCOPED_TRACE(command);
    FCommand = command;
    FPeer = peer;
    std::vector<std::string> names;
    for (const std::string& name : Names()) names.push_back(P(name.c_str()));
    for (const std::vector<std::string>& style :
         {std::vector<std::string>{}, {"--tag"}, {"-b"}, {"-z"}}) {
      std::vector<std::string> args = style;
      args.insert(args.end(), names.begin(), names.end());
      ExpectAsMd5sum(args);
    }
    const KtResult tagged = Kt({command, "--tag", P("plain"), P("abc")});
    const KtResult plain = Kt({command, P("abc"), P("missing")});
    std::string changed = tagged.Out;
    changed[changed.size() - 2] = changed[changed.size() - 2] == '0' ? '1' : '0';
    WriteFile(Dir / "SUMS", tagged.Out + plain.Out + changed + "junk\nMD5 (" + P("abc") + ") = " +
                                kMd5Abc + "\n" + std::string(changed.size() - 1, 'f') + "\n");
    ExpectAsMd5sum({"-cw", P("SUMS")});
    ExpectAsMd5sum({"-c", "--quiet", P("SUMS")});
    ExpectAsMd5sum({"--status", "-c", "--strict", P("SUMS")});
  }
}

// The listed files are hashed side by side: a long list, its first file far larger than the
// others, with changed sums, a missing file and bad lines among the entries, past the
// number of lines the check takes in one run of its pool. Lines, line numbers and the
// summary come in the file's order, as md5sum prints them.
TEST_F(Md5sumSideBySide, ChecksALongListInItsOrder) {
  KT_REQUIRE_TOOL("md5sum");
  WriteFile(Dir / "f0", std::string(256 << 10, 'x'));
  for (int i = 1; i < 60; ++i) WriteFile(Dir / ("f" + std::to_string(i)), std::to_string(i));
  const KtResult listed = Kt({"md5", P("f0"), P("f1"), P("f2"), P("f3")});
  ASSERT_EQ(listed.ExitCode, 0);
  std::vector<std::string> good;  // their sum lines, line ends kept
  for (size_t at = 0, end; (end = listed.Out.find('\n', at)) != std::string::npos; at = end + 1)
    good.push_back(listed.Out.substr(at, end + 1 - at));
  ASSERT_EQ(good.size(), 4u);
  std::string sums;
  for (int line = 0; line < 4500; ++line) {
    const int file = line / 10 % 60;
    if (line % 10 == 0) {
      sums += std::string(kMd5Abc) + "  " + P(("f" + std::to_string(file)).c_str()) + "\n";
    } else if (line % 10 == 3) {
      sums += good[line / 10 % 4];
    } else if (line % 97 == 5) {
      sums += std::string(kMd5Abc) + "  " + P("missing") + "\n";
    } else if (line % 10 == 6) {
      sums += "junk " + std::to_string(line) + "\n";
    } else {
      sums += "# comment\n";
    }
  }
  WriteFile(Dir / "SUMS", sums);
  ExpectAsMd5sum({"-cw", P("SUMS")});
  ExpectAsMd5sum({"-c", "--quiet", P("SUMS"), P("SUMS")});
}

struct SumsCase {
  const char* Path;
  std::vector<std::string> Options;
  // The sums file; "@NAME@" stands for the scratch folder's path of NAME.
  std::string Sums;
};

// kt crc32 writes and reads the same forms, with its own tag and name in messages.
TEST_F(HashCheckTool, Crc32TagLinesZeroEndsAndMessages) {
  const KtResult tag = Kt({"crc32", "--tag", P("abc"), P("back\\slash")});
  ASSERT_EQ(tag.ExitCode, 0) << tag.Err;
  EXPECT_EQ(tag.Out, "CRC32 (" + P("abc") + ") = 352441c2\n\\CRC32 (" + P("back\\\\slash") +
                         ") = " + tag.Out.substr(tag.Out.size() - 9));
  WriteFile(Dir / "SUMS", tag.Out + "MD5 (" + P("abc") + ") = 352441c2\n");
  const KtResult check = Kt({"crc32", "-cw", P("SUMS")});
  EXPECT_EQ(check.ExitCode, 0);
  EXPECT_EQ(check.Out, P("abc") + ": OK\n" + P("back\\slash") + ": OK\n");
  EXPECT_EQ(check.Err, "kt crc32: " + P("SUMS") +
                           ": 3: improperly formatted CRC-32 checksum line\n"
                           "kt crc32: WARNING: 1 line is improperly formatted\n");
  EXPECT_EQ(Kt({"crc32", "-bz", P("abc")}).Out, std::string("352441c2 *" + P("abc") + '\0'));
  const KtResult zeroCheck = Kt({"crc32", "-cz", P("SUMS")});
  EXPECT_EQ(zeroCheck.ExitCode, 2);
  EXPECT_EQ(zeroCheck.Err,
            "kt: crc32: the --zero option is not supported when verifying checksums\n"
            "Try 'kt crc32 --help'.\n");
}

// A row as test output names it.
void PrintTo(const SumsCase& c, std::ostream* os) {
  *os << c.Path;
}

class Md5sumCheckTable : public Md5sumSideBySide, public testing::WithParamInterface<SumsCase> {};

TEST_P(Md5sumCheckTable, ChecksAsMd5sumDoes) {
  KT_REQUIRE_TOOL("md5sum");
  const SumsCase& c = GetParam();
  std::string sums = c.Sums;
  for (size_t at; (at = sums.find('@')) != std::string::npos;) {
    const size_t end = sums.find('@', at + 1);
    sums.replace(at, end - at + 1, P(sums.substr(at + 1, end - at - 1).c_str()));
  }
  WriteFile(Dir / "SUMS", sums);
  std::vector<std::string> args = c.Options;
  args.push_back(P("SUMS"));
  ExpectAsMd5sum(args);
}

const std::string kAbc = "900150983cd24fb0d6963f7d28e17f72";
const std::string kZero(32, '0');

INSTANTIATE_TEST_SUITE_P(
    Sums, Md5sumCheckTable,
    testing::Values(
        SumsCase{"plain", {"-c"}, kAbc + "  @plain@\n" + kAbc + " *@abc@\n"},
        SumsCase{"backslash_escaped", {"-c"}, "\\" + kAbc + "  @back\\\\slash@\n"},
        SumsCase{"backslash_unescaped", {"-c"}, kAbc + "  @back\\slash@\n"},
        SumsCase{"newline_and_cr",
                 {"-c"},
                 "\\" + kAbc + "  @new\\nline@\n\\" + kAbc + "  @cr\\rx@\n\\" + kAbc +
                     "  @both\\\\\\n\\r@\n"},
        SumsCase{"invalid_utf8", {"-c"}, kAbc + "  @\xff\xfe bad utf-8@\n"},
        SumsCase{"tag_lines",
                 {"-c"},
                 "MD5 (@plain@) = " + kAbc + "\n\\MD5 (@back\\\\slash@) = " + kAbc +
                     "\n\\MD5 (@new\\nline@) = " + kAbc + "\nMD5 (@par (en) = x@) = " + kAbc +
                     "\nSHA1 (@plain@) = " + kAbc + "\n"},
        SumsCase{
            "tag_and_plain_mixed_warned",
            {"-cw"},
            "MD5 (@plain@) = " + kZero + "\n" + kAbc + "  @abc@\nMD5 (@plain) = " + kAbc + "\n"},
        SumsCase{"missing_reported", {"-c"}, kAbc + "  @plain@\n" + kAbc + "  @missing@\n"},
        SumsCase{"missing_ignored",
                 {"-c", "--ignore-missing"},
                 kAbc + "  @plain@\n" + kAbc + "  @missing@\n"},
        SumsCase{"nothing_verified", {"--ignore-missing", "-c"}, kAbc + "  @missing@\n"},
        SumsCase{"nothing_verified_quiet",
                 {"-c", "--quiet", "--ignore-missing"},
                 "MD5 (@missing@) = " + kAbc + "\n"},
        SumsCase{"mismatch_quiet", {"-c", "--quiet"}, kZero + "  @plain@\n" + kAbc + "  @abc@\n"},
        SumsCase{"bad_lines_strict", {"-cw", "--strict"}, "junk\n" + kAbc + "  @plain@\n"},
        SumsCase{"status", {"--status", "-c"}, "junk\n" + kZero + "  @plain@\n"},
        SumsCase{"no_sum_lines", {"-c"}, "# only\njunk\n"},
        SumsCase{"folder_listed", {"-c"}, kAbc + "  " + "@.@\n"}),
    [](const testing::TestParamInfo<SumsCase>& row) { return std::string(row.param.Path); });

}  // namespace
