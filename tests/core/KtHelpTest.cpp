// The kt tool's shared habits, for every command: --help, -h and kt help CMD; one-line usage
// errors with a hint; "--" ending the options.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/KtProcess.h"

namespace {

using kttest::KtResult;
using kttest::RunKt;

// The commands that `kt --help` lists: the NAME of every line "  kt NAME ...".
std::set<std::string> ListedCommands() {
  const KtResult help = RunKt({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  std::set<std::string> names;
  std::istringstream lines(help.Out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  kt ", 0) != 0) continue;
    const std::string name = line.substr(5, line.find(' ', 5) - 5);
    if (name[0] != '-' && name != "help") names.insert(name);
  }
  return names;
}

TEST(KtHelp, EveryCommandPrintsItsOwnUsage) {
  const std::set<std::string> names = ListedCommands();
  // The tool's commands, as a floor: a command dropped from the listing fails here.
  for (const char* known :
       {"about", "base64", "codepage", "crc32", "deflate", "elfhash", "gunzip", "gzip", "image",
        "inflate", "md5", "strings", "tour", "unzip", "xml", "zip"})
    EXPECT_EQ(names.count(known), 1u) << known;
  for (const std::string& name : names) {
    const KtResult help = RunKt({name, "--help"});
    EXPECT_EQ(help.ExitCode, 0) << name;
    EXPECT_EQ(help.Err, "") << name;
    EXPECT_EQ(help.Out.rfind("usage:\n  kt " + name + " ", 0), 0u) << help.Out;
    // Only this command's lines: no other command's usage.
    std::istringstream lines(help.Out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  kt ", 0) == 0) {
        EXPECT_EQ(line.rfind("  kt " + name + " ", 0), 0u) << line;
      }
    }
    EXPECT_EQ(RunKt({name, "-h"}).Out, help.Out) << name;
    EXPECT_EQ(RunKt({"help", name}).Out, help.Out) << name;
  }
  // Further along the line, after a subcommand or an option, too.
  const KtResult later = RunKt({"xml", "check", "--help"});
  EXPECT_EQ(later.ExitCode, 0);
  EXPECT_EQ(later.Out, RunKt({"xml", "--help"}).Out);
  EXPECT_EQ(RunKt({"gzip", "--level", "max", "-h"}).Out, RunKt({"gzip", "--help"}).Out);
}

TEST(KtHelp, UsageErrorsAreOneLineAndAHint) {
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  };
  for (const Case& c : {
           Case{{}, "kt: no command given\nTry 'kt --help'.\n"},
           Case{{"bogus"}, "kt: unknown command 'bogus'\nTry 'kt --help'.\n"},
           Case{{"help", "bogus"}, "kt: help: unknown command 'bogus'\nTry 'kt --help'.\n"},
           Case{{"md5", "-x"}, "kt: md5: unknown option '-x'\nTry 'kt md5 --help'.\n"},
           Case{{"gzip", "--level"}, "kt: gzip: --level needs a value\nTry 'kt gzip --help'.\n"},
           Case{{"gunzip", "a", "b", "c"},
                "kt: gunzip: takes at most IN and OUT\nTry 'kt gunzip --help'.\n"},
           Case{{"base64", "encode", "--wrap"},
                "kt: base64: unknown option '--wrap'\nTry 'kt base64 --help'.\n"},
           Case{{"elfhash"}, "kt: elfhash: needs at least one TEXT\nTry 'kt elfhash --help'.\n"},
           Case{{"tour", "now"}, "kt: tour: takes no arguments\nTry 'kt tour --help'.\n"},
       }) {
    const KtResult r = RunKt(c.Args);
    EXPECT_EQ(r.ExitCode, 2) << c.Err;
    EXPECT_EQ(r.Out, "") << c.Err;
    EXPECT_EQ(r.Err, c.Err);
  }
}

// The ELF hash of ASCII text, whose UTF-16 code units are its bytes.
int32_t ElfHash(const std::string& text) {
  uint32_t h = 0;
  for (unsigned char c : text) {
    h = (h << 4) + c;
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return static_cast<int32_t>(h);
}

TEST(KtHelp, DoubleDashEndsTheOptions) {
  // After "--", "-h" and "--help" are texts to hash, not requests for help.
  const KtResult r = RunKt({"elfhash", "--", "-h", "--help"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, std::to_string(ElfHash("-h")) + "\n" + std::to_string(ElfHash("--help")) + "\n");
  // Options may follow operands; "--level=max" is "--level max".
  const KtResult a =
      kttest::RunKtWithInput({"gzip", "-", "-", "--level=max", "--name", "n"}, "text");
  const KtResult b = kttest::RunKtWithInput({"gzip", "--level", "max", "--name=n"}, "text");
  EXPECT_EQ(a.ExitCode, 0) << a.Err;
  EXPECT_EQ(a.Out, b.Out);
}

}  // namespace
