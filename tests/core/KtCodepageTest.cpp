// The kt tool's codepage command, run as a user runs it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/KtProcess.h"

namespace {

using Result = kttest::KtResult;
using kttest::RunKt;
using kttest::RunKtWithInput;

// Each row feeds its input to the tool's standard input and compares the raw bytes on standard
// output: encode turns UTF-8 into the code page, decode turns the code page back into UTF-8.
TEST(KtCodepage, EncodeAndDecode) {
  struct Case {
    std::vector<std::string> Args;
    std::string Input;
    std::string Output;
  };
  // A hex escape takes every hex digit after it, so "\xDF" and the "e" that follows must be
  // separate literals, as must "\xF3" and "d". In the 1251 row, é has no place in the page and
  // comes out as "?", still with exit code 0. Character set 204 leads to page 1251, where C3 A9 is
  // two characters, Г and ©; set 238 leads to 1250, where ź is 9F.
  const Case cases[] = {
      {{"codepage", "encode", "1252"},
       "Grüße €",
       "Gr\xFC\xDF"
       "e \x80"},
      {{"codepage", "decode", "1252"},
       "Gr\xFC\xDF"
       "e \x80",
       "Grüße €"},
      {{"codepage", "encode", "1251"}, "Привет, é", "\xCF\xF0\xE8\xE2\xE5\xF2, ?"},
      {{"codepage", "decode", "932"}, "\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
      {{"codepage", "decode", "65001"}, "\xC3\xA9", "é"},
      // Code page 0 takes the character set's.
      {{"codepage", "decode", "0", "--charset", "204"}, "\xC3\xA9", "Г©"},
      {{"codepage", "encode", "0", "--charset", "238"},
       "Łódź",
       "\xA3\xF3"
       "d\x9F"},
      {{"codepage", "decode", "0"}, "\xE9", "é"},  // the default set: the ANSI page, 1252
      {{"codepage", "encode", "1252"}, "", ""},
  };
  for (const Case& c : cases) {
    Result r = RunKtWithInput(c.Args, c.Input);
    // The failure text reads Args[1] and Args[2], so a row here needs at least three arguments.
    EXPECT_EQ(r.ExitCode, 0) << c.Args[1] << " " << c.Args[2] << ": " << r.Err;
    EXPECT_EQ(r.Out, c.Output) << c.Args[1] << " " << c.Args[2];
  }
}

// Exit code 2 marks a command line that is wrong in itself, 1 a well-formed request for a page
// that cannot be had.
TEST(KtCodepage, BadArgumentsAndUnavailablePages) {
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    // The whole first line of standard error, line feed included.
    std::string Message;
  };
  const Case cases[] = {
      {{"codepage"}, 2, "kt: codepage: say encode or decode\n"},
      {{"codepage", "rot13", "1252"}, 2, "kt: codepage: unknown mode 'rot13'\n"},
      {{"codepage", "encode"}, 2, "kt: codepage: encode: code page missing\n"},
      {{"codepage", "encode", "abc"}, 2, "kt: codepage: code page must be a number, not 'abc'\n"},
      {{"codepage", "encode", "1252", "--charset"}, 2, "kt: codepage: --charset needs a value\n"},
      {{"codepage", "encode", "12345"}, 1, "kt: code page 12345 is not available\n"},
      {{"codepage", "decode", "0", "--charset", "3"}, 1, "kt: character set 3 has no code page\n"},
  };
  for (const Case& c : cases) {
    // The input is not empty, so the empty output checked below shows that nothing was converted
    // before the error.
    Result r = RunKtWithInput(c.Args, "x");
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
    EXPECT_EQ(r.Out, "");
    // The first line is the error; a hint at the help follows for bad arguments.
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n') + 1), c.Message);
    // Checks both directions: the hint must appear with exit code 2 and must be absent with 1.
    EXPECT_EQ(r.Err.find("Try 'kt codepage --help'.\n") != std::string::npos, c.ExitCode == 2);
  }
}

TEST(KtTool, HelpAndUnknownCommands) {
  Result help = RunKt({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(help.Out.rfind("usage: kt COMMAND", 0), 0u);
  EXPECT_NE(help.Out.find("kt codepage encode CP"), std::string::npos);
  EXPECT_EQ(help.Err, "");
  // The empty list stands for kt run with no arguments at all.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"bogus"}}) {
    Result r = RunKt(args);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Out, "");
    // Without a line feed, npos + 1 wraps to 0 and the substring is empty, so the comparison fails
    // instead of throwing.
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n') + 1),
              args.empty() ? "kt: no command given\n" : "kt: unknown command 'bogus'\n");
    EXPECT_NE(r.Err.find("Try 'kt --help'."), std::string::npos);
  }
}

TEST(KtTool, UnreadableInputAndUnwritableOutputFail) {
  // A folder as standard input cannot be read: no empty result with exit 0.
  Result folder = kttest::RunKtFrom({"codepage", "encode", "1252"}, "/");
  EXPECT_EQ(folder.ExitCode, 1);
  EXPECT_EQ(folder.Out, "");
  // Only the start is compared, which leaves the rest of the message free.
  EXPECT_EQ(folder.Err.rfind("kt: cannot read standard input", 0), 0u) << folder.Err;
  // Output that does not reach a full device is an error too.
  kttest::KtOptions toFullDisk;
  // The text encodes to five bytes, so there is something to write; empty output might never touch
  // the device.
  toFullDisk.Input = "Grüße";
  toFullDisk.StdoutPath = "/dev/full";
  Result full = RunKt({"codepage", "encode", "1252"}, toFullDisk);
  EXPECT_EQ(full.ExitCode, 1);
  EXPECT_EQ(full.Err.rfind("kt: cannot write standard output", 0), 0u) << full.Err;
}

TEST(KtTool, VersionAndTour) {
  Result version = RunKt({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  // The version is spelled out, so a new version number has to be changed here too.
  EXPECT_EQ(version.Out, "kt 1.0.0.0\n");
  Result tour = RunKt({"tour"});
  EXPECT_EQ(tour.ExitCode, 0) << tour.Out << tour.Err;
  // The unit count is part of the text: adding or removing a unit means updating it here and in
  // the tear-down line below.
  EXPECT_NE(tour.Out.find("set-up, in table order (19 units): PlatformRtl PlatformVcl "
                          "ktUnicodeUtils ktCore"),
            std::string::npos);
  EXPECT_NE(tour.Out.find("tear-down, in reverse (19 units): ktAbout ktBaseForm"),
            std::string::npos);
  // ü and ß take two bytes each in UTF-8 but one each in 1252 (FC and DF), which gives five bytes
  // for five letters.
  EXPECT_NE(tour.Out.find("Grüße -> cp1252: 47 72 FC DF 65 -> Grüße"), std::string::npos);
  // The XML step: a shelf loaded alone, changed, swapped out and in, and saved with the rest.
  EXPECT_NE(tour.Out.find("   loaded one:   Library{Shelf(out) Shelf*{Book Book} Shelf(out)}"
                          " (first title Book \"1\")\n"
                          "   swapped out:  Library{Shelf(out) Shelf(out) Shelf(out)}"
                          " (temporary file in use)\n"
                          "   swapped in:   Library{Shelf(out) Shelf*{Book Book Book} Shelf(out)}\n"
                          "   saved, reloaded and the changed shelf loaded: "
                          "Library{Shelf(out) Shelf*{Book Book Book} Shelf(out)}\n"),
            std::string::npos)
      << tour.Out;
  EXPECT_NE(tour.Out.find("removed it"), std::string::npos);
  // The hashing step's values are the well-known check values of each routine.
  EXPECT_NE(tour.Out.find("== hashing and encoding\n"
                          "   CRC-32 of \"123456789\":   cbf43926\n"
                          "   MD5 of \"abc\":            900150983cd24fb0d6963f7d28e17f72\n"
                          "   Base64 of \"foobar\":      Zm9vYmFy\n"
                          "   Base64 \"Zm9vYmFy\" back:  foobar\n"
                          "   ELF hash of \"printf\":    125371814\n"
                          "   picture map: 2 digests, \"picture one\" has number 1\n"),
            std::string::npos)
      << tour.Out;
  // The leading comma and space keep a count such as "10 failed" from matching.
  EXPECT_NE(tour.Out.find(", 0 failed"), std::string::npos);
}

}  // namespace
