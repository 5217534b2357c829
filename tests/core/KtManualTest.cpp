// kt's version, its manual page and its bash completion: the page and the completion are
// written from the command table when kt is built, and must list every option each
// command's tables give its scan.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <doZeraDazivod23/core/ktModule.h>
#include "kt/Commands.h"
#include "kt/Manual.h"
#include "support/KtProcess.h"

#ifndef KT_MANUAL_DIR
#error "KT_MANUAL_DIR must name the folder of kt.1 and kt.bash"
#endif

namespace {

using kttest::KtResult;
using kttest::RunKt;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// text with each '-' as roff writes it, "\-".
std::string Dashes(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

TEST(KtVersion, ThreeSpellingsPrintTheModuleVersion) {
  const std::string expected = std::string("kt ") + ktModuleVersion() + "\n";
  for (const char* spelling : {"--version", "-V", "version"}) {
    const KtResult r = RunKt({spelling});
    EXPECT_EQ(r.ExitCode, 0) << spelling;
    EXPECT_EQ(r.Out, expected) << spelling;
    EXPECT_EQ(r.Err, "") << spelling;
  }
  EXPECT_EQ(RunKt({"version", "now"}).ExitCode, 2);
}

// The built page: each command's section (".SS NAME" up to the next section) holds its
// usage text and a line for every option of its tables, with the option's value and second
// spelling.
TEST(KtManual, EveryOptionOfEveryTableIsInThePage) {
  const std::string page = ReadFile(KT_MANUAL_DIR "/kt.1");
  ASSERT_EQ(page.rfind(".TH KT 1 ", 0), 0u);
  EXPECT_NE(page.find(Dashes(std::string("\"kt ") + ktModuleVersion() + "\"")), std::string::npos);
  size_t options = 0;
  for (const kt::Command& c : kt::CommandTable()) {
    SCOPED_TRACE(c.Name);
    const size_t start = page.find("\n.SS " + c.Name + "\n");
    ASSERT_NE(start, std::string::npos);
    const size_t end = std::min(page.find("\n.SS ", start + 1), page.find("\n.SH ", start + 1));
    const std::string section = page.substr(start, end - start);
    EXPECT_NE(section.find(Dashes(c.Usage.Text)), std::string::npos);
    std::istringstream lines(section);
    std::set<std::string> listed;
    for (std::string line; std::getline(lines, line);) listed.insert(line);
    for (const kt::OptionSpelling& o : c.Usage.Options) {
      std::string line = "\\fB" + Dashes(o.Name) + "\\fR";
      if (o.Value != nullptr) line += " \\fI" + Dashes(o.Value) + "\\fR";
      if (o.Short != nullptr) line += ", \\fB" + Dashes(o.Short) + "\\fR";
      EXPECT_EQ(listed.count(line), 1u) << line;
      ++options;
    }
  }
  // A floor: options reach the page from the tables at all.
  EXPECT_GE(options, 15u);
}

// What the completion offers after the words typed ("" for the word being started), one
// line per case: bash sources the built script and calls its function as completion does.
std::vector<std::string> Offers(const std::vector<std::vector<std::string>>& cases) {
  std::string script = "shift; source '" KT_MANUAL_DIR "/kt.bash' || exit 1\n";
  for (const auto& words : cases) {
    script += "COMP_WORDS=(kt";
    for (const std::string& w : words) script += " '" + w + "'";
    script += "); COMP_CWORD=" + std::to_string(words.size()) +
              "; _kt; printf '%s\\n' \"${COMPREPLY[*]}\"\n";
  }
  const KtResult r = RunKt({}, {}, {"/bin/bash", "-c", script, "bash"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<std::string> offers;
  std::istringstream lines(r.Out);
  for (std::string line; std::getline(lines, line);) offers.push_back(line);
  EXPECT_EQ(offers.size(), cases.size());
  return offers;
}

std::set<std::string> Split(const std::string& text) {
  std::istringstream in(text);
  std::set<std::string> words;
  for (std::string w; in >> w;) words.insert(w);
  return words;
}

TEST(KtCompletion, OffersTheCommandsAndEachCommandsOptions) {
  std::vector<std::vector<std::string>> cases{{""}, {"xml", ""}, {"help", "gz"}};
  for (const kt::Command& c : kt::CommandTable()) cases.push_back({c.Name, "-"});
  const std::vector<std::string> offers = Offers(cases);
  ASSERT_EQ(offers.size(), cases.size());
  std::set<std::string> names{"help", "--help", "-h", "--version", "-V"};
  for (const kt::Command& c : kt::CommandTable()) names.insert(c.Name);
  EXPECT_EQ(Split(offers[0]), names);
  EXPECT_EQ(Split(offers[1]), (std::set<std::string>{"check", "format", "dump"}));
  EXPECT_EQ(Split(offers[2]), (std::set<std::string>{"gzip"}));
  for (size_t i = 0; i < kt::CommandTable().size(); ++i) {
    const kt::Command& c = kt::CommandTable()[i];
    std::set<std::string> expected{"--help", "-h"};
    for (const kt::OptionSpelling& o : c.Usage.Options) {
      expected.insert(o.Name);
      if (o.Short != nullptr) expected.insert(o.Short);
    }
    EXPECT_EQ(Split(offers[3 + i]), expected) << c.Name;
  }
}

}  // namespace
