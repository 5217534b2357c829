// kt's argument scanner and its usage texts, called in the test's own process: the option
// rows of a table read from every position, and every option each command's help lists
// accepted by that command's scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kt/Arguments.h"
#include "kt/Commands.h"

namespace {

using kt::Args;

// What the options of the test's table set, in the order they were met.
struct Log {
  std::string Text;
};

const kt::Options<Log> kTable{
    {"--level", "-l", "N",
     [](Log& log, const std::string& v) {
       log.Text += "level=" + std::to_string(kt::ParseIntArgument(v, 1, 9, "bad level")) + ";";
     }},
    {"--name", nullptr, "NAME",
     [](Log& log, const std::string& v) { log.Text += "name=" + v + ";"; }},
    {"--check", "-c", nullptr, [](Log& log, const std::string&) { log.Text += "check;"; }},
    {"--quiet", "-q", nullptr, [](Log& log, const std::string&) { log.Text += "quiet;"; }},
};

const char* const kHelp = "(help)";

struct ScanCase {
  const char* Path;
  Args Given;
  Args Operands;
  std::string Set;    // the Log
  std::string Error;  // the UsageError's message, kHelp for a HelpRequest, "" for none
};

class KtScan : public testing::TestWithParam<ScanCase> {};

TEST_P(KtScan, ReadsTheTable) {
  const ScanCase& c = GetParam();
  Log log;
  std::string error;
  Args operands;
  try {
    operands = kt::ScanOptions(c.Given, kTable, log);
  } catch (const kt::UsageError& e) {
    error = e.Message;
  } catch (const kt::HelpRequest&) {
    error = kHelp;
  }
  EXPECT_EQ(error, c.Error);
  if (c.Error.empty()) {
    EXPECT_EQ(operands, c.Operands);
    EXPECT_EQ(log.Text, c.Set);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, KtScan,
    testing::Values(
        ScanCase{"nothing", {}, {}, "", ""},
        ScanCase{"options_around_operands",
                 {"a", "--quiet", "b", "--level", "3", "c"},
                 {"a", "b", "c"},
                 "quiet;level=3;",
                 ""},
        ScanCase{"value_after_equals", {"--level=4", "x"}, {"x"}, "level=4;", ""},
        ScanCase{"equals_inside_the_value", {"--name=a=b"}, {}, "name=a=b;", ""},
        ScanCase{"empty_value_after_equals", {"--name="}, {}, "name=;", ""},
        ScanCase{"next_argument_taken_whole", {"--name", "--quiet"}, {}, "name=--quiet;", ""},
        ScanCase{"dash_h_as_a_value", {"--name", "-h"}, {}, "name=-h;", ""},
        ScanCase{"short_spelling", {"-c", "f"}, {"f"}, "check;", ""},
        ScanCase{
            "repeated_option_set_twice", {"--level", "1", "--level=2"}, {}, "level=1;level=2;", ""},
        ScanCase{"dash_is_an_operand", {"-", "--quiet", "-"}, {"-", "-"}, "quiet;", ""},
        ScanCase{"double_dash_ends_options",
                 {"--quiet", "--", "--level", "-h", "--"},
                 {"--level", "-h", "--"},
                 "quiet;",
                 ""},
        ScanCase{"flag_given_a_value", {"--quiet=yes"}, {}, "", "--quiet takes no value"},
        ScanCase{"short_flag_with_equals_is_unknown", {"-c=1"}, {}, "", "unknown option '-c=1'"},
        ScanCase{"value_missing_at_the_end", {"a", "--level"}, {}, "", "--level needs a value"},
        ScanCase{"bad_value", {"--level=x"}, {}, "", "bad level"},
        ScanCase{"unknown_long", {"a", "--bogus"}, {}, "", "unknown option '--bogus'"},
        ScanCase{
            "unknown_with_value_named_whole", {"--bogus=1"}, {}, "", "unknown option '--bogus=1'"},
        ScanCase{"unknown_short", {"-x"}, {}, "", "unknown option '-x'"},
        ScanCase{"long_help_after_operands", {"a", "--help"}, {}, "", kHelp},
        ScanCase{"short_help_after_options", {"--level", "3", "-h"}, {}, "", kHelp},
        ScanCase{"help_before_a_bad_option", {"-h", "--bogus"}, {}, "", kHelp},
        // Short options bundled as getopt reads them.
        ScanCase{"bundled_flags", {"-cq", "f"}, {"f"}, "check;quiet;", ""},
        ScanCase{"bundle_value_from_its_rest", {"-ql4"}, {}, "quiet;level=4;", ""},
        ScanCase{"bundle_value_from_the_next", {"-cl", "5", "-q"}, {}, "check;level=5;quiet;", ""},
        ScanCase{"bundle_unknown_letter", {"-cqx"}, {}, "", "unknown option '-x' in '-cqx'"},
        ScanCase{"bundle_holding_help", {"-ch", "--bogus"}, {}, "", kHelp},
        ScanCase{"bundle_bad_value", {"-lx"}, {}, "", "bad level"},
        ScanCase{"bundle_after_double_dash", {"--", "-cq"}, {"-cq"}, "", ""}),
    [](const testing::TestParamInfo<ScanCase>& row) { return std::string(row.param.Path); });

TEST(KtUsage, RenderUsagePlacesEveryOptionOnce) {
  const kt::UsageText usage =
      kt::RenderUsage("  kt x [{--level}] [{-c}] [{--name}] [{--quiet}] F", kTable);
  EXPECT_EQ(usage.Text, "  kt x [--level N] [-c] [--name NAME] [--quiet] F");
  // The usage carries the table's options, each once though two tables hold it, for the
  // manual page and the completion.
  const kt::UsageText twice = kt::RenderUsage("{--level} {--name} {-c} {--quiet}", kTable, kTable);
  for (const kt::UsageText* u : {&usage, &twice}) {
    std::string names;
    for (const kt::OptionSpelling& o : u->Options)
      names += std::string(o.Name) + (o.Short ? std::string("/") + o.Short : "") + " ";
    EXPECT_EQ(names, "--level/-l --name --check/-c --quiet/-q ");
  }
  EXPECT_EQ(kt::OptionList(kTable), "[--level N] [--name NAME] [--check] [--quiet]");
  // A placeholder that names no option, an option left out, and a brace left open.
  EXPECT_THROW(kt::RenderUsage("{--level} {--name} {-c} {--quiet} {--loud}", kTable),
               std::logic_error);
  EXPECT_THROW(kt::RenderUsage("{--level} {--name} {-c}", kTable), std::logic_error);
  EXPECT_THROW(kt::RenderUsage("{--level} {--name} {-c} {--quiet", kTable), std::logic_error);
}

// What the scan of args says: "" when accepted, else its message.
std::string ScanError(const kt::Command& command, const Args& args) {
  try {
    command.Scan(args);
  } catch (const kt::UsageError& e) {
    return e.Message;
  } catch (const kt::HelpRequest&) {
    return kHelp;
  }
  return "";
}

// The words of a usage line "  kt NAME SUB ... [--option VALUE] ...", split at blanks.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Each option spelling in the usage ("-c", "--level"), the subcommand of the synopsis line
// it belongs to, and the value the usage shows for it ("" when none).
struct Listed {
  std::string Option;
  Args Leading;
  std::string Value;
};

std::vector<Listed> ListedOptions(const kt::Command& command) {
  static const std::regex option(R"((^|[\s\[|(])(--?[a-z][a-z0-9-]*))");
  std::vector<Listed> listed;
  Args leading;
  std::istringstream lines(command.Usage);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> words = Words(line);
    const bool synopsis = words.size() >= 2 && words[0] == "kt" && words[1] == command.Name;
    if (synopsis) {
      // The lower-case words right after the name choose a subcommand or a mode; of
      // "encode|decode|urldecode" the first.
      leading.clear();
      for (size_t i = 2; i < words.size() && std::regex_match(words[i], std::regex("[a-z|]+")); ++i)
        leading.push_back(words[i].substr(0, words[i].find('|')));
    }
    for (std::sregex_iterator m(line.begin(), line.end(), option), end; m != end; ++m) {
      Listed l{(*m)[2], leading, ""};
      // On a synopsis line, the word after an option is its value when it is a placeholder.
      const size_t after = static_cast<size_t>(m->position(2) + m->length(2));
      if (synopsis && after < line.size() && line[after] == ' ') {
        const std::string next = Words(line.substr(after)).front();
        const std::string value = next.substr(0, next.find_first_of("]"));
        if (!value.empty() && value[0] != '[' && value[0] != '-' &&
            (std::isupper(static_cast<unsigned char>(value[0])) ||
             value.find('|') != std::string::npos))
          l.Value = value;
      }
      listed.push_back(l);
    }
  }
  return listed;
}

// Every option the help of a command lists, in its synopsis or its text, is one its scan
// takes: a flag as given, an option with a value with each value the usage names (each of
// "none|fastest|..."; "1" for a placeholder such as N or FILE).
TEST(KtUsage, EveryOptionTheHelpListsIsAccepted) {
  std::set<std::string> seen;
  for (const kt::Command& command : kt::CommandTable()) {
    SCOPED_TRACE(command.Name);
    ASSERT_TRUE(command.Scan) << "no scan";
    for (const Listed& l : ListedOptions(command)) {
      Args args = l.Leading;
      args.push_back(l.Option);
      const std::string alone = ScanError(command, args);
      if (alone == l.Option + " needs a value") {
        std::string values = l.Value.find('|') != std::string::npos ? l.Value : "1";
        for (size_t start = 0; start <= values.size();) {
          const size_t bar = std::min(values.find('|', start), values.size());
          Args withValue = args;
          withValue.push_back(values.substr(start, bar - start));
          EXPECT_EQ(ScanError(command, withValue), "") << testing::PrintToString(withValue);
          start = bar + 1;
        }
      } else {
        EXPECT_EQ(alone, "") << testing::PrintToString(args);
        // A flag the synopsis shows with a value would mislead.
        EXPECT_EQ(l.Value, "") << l.Option;
      }
      seen.insert(command.Name + " " + l.Option);
    }
  }
  // The walk reached the options of every kind: a floor, so that a usage the pattern no
  // longer matches fails here rather than passing on nothing.
  for (const char* known :
       {"md5 -c", "md5 --status", "md5 --strict", "crc32 --warn", "gzip --level", "gzip --name",
        "deflate --level", "xml --indent", "xml --tolerant", "codepage --charset", "image --ppi",
        "zip --jobs", "zip --utf8", "unzip -d", "unzip -x", "unzip --jobs", "about --picture",
        "about --show"})
    EXPECT_EQ(seen.count(known), 1u) << known;
}

// Every command's scan reads its options: one that took anything would let the walk above
// pass without checking.
TEST(KtUsage, EveryScanRejectsAnUnknownOption) {
  for (const kt::Command& command : kt::CommandTable()) {
    SCOPED_TRACE(command.Name);
    const Args bogus = command.Name == "xml" ? Args{"check", "--bogus"} : Args{"--bogus"};
    EXPECT_EQ(ScanError(command, bogus), "unknown option '--bogus'");
  }
}

}  // namespace
