// The lines of a sums file as kt md5 -c and kt crc32 -c read them, parsed in the test's own
// process: the two name marks, the escaped names, comments, line ends and bad lines; and the
// check itself where only a caller's sum function can make it fail.
#include <gtest/gtest.h>

#include <string>

#include "kt/HashCheck.h"
#include "support/Files.h"
#include "support/Tools.h"

namespace {

using Kind = kt::SumsLine::Kind;

const std::string kMd5 = "900150983cd24fb0d6963f7d28e17f72";
const std::string kMd5Upper = "900150983CD24FB0D6963F7D28E17F72";

struct LineCase {
  const char* Path;
  std::string Line;
  size_t Digits;
  Kind What;
  std::string Hex;   // for an Entry
  std::string Name;  // for an Entry
};

class KtSumsLine : public testing::TestWithParam<LineCase> {};

TEST_P(KtSumsLine, Parses) {
  const LineCase& c = GetParam();
  const kt::SumsLine line = kt::ParseSumsLine(c.Line, c.Digits);
  EXPECT_EQ(static_cast<int>(line.What), static_cast<int>(c.What));
  EXPECT_EQ(line.Hex, c.Hex);
  EXPECT_EQ(line.Name, c.Name);
}

INSTANTIATE_TEST_SUITE_P(
    SumsFile, KtSumsLine,
    testing::Values(
        LineCase{"text_mark", kMd5 + "  a.txt", 32, Kind::Entry, kMd5, "a.txt"},
        LineCase{"binary_mark", kMd5 + " *a.txt", 32, Kind::Entry, kMd5, "a.txt"},
        LineCase{"tab_then_mark", kMd5 + "\t*a", 32, Kind::Entry, kMd5, "a"},
        LineCase{"upper_case_kept", kMd5Upper + "  a", 32, Kind::Entry, kMd5Upper, "a"},
        LineCase{"leading_blanks", " \t" + kMd5 + "  a", 32, Kind::Entry, kMd5, "a"},
        LineCase{"blanks_in_the_name", kMd5 + "   my file ", 32, Kind::Entry, kMd5, " my file "},
        LineCase{"crc32_digits", "cbf43926  check", 8, Kind::Entry, "cbf43926", "check"},
        // Line ends: LF, CR LF, a CR left at the end; a CR inside the name stays.
        LineCase{"lf", kMd5 + "  a\n", 32, Kind::Entry, kMd5, "a"},
        LineCase{"cr_lf", kMd5 + "  a\r\n", 32, Kind::Entry, kMd5, "a"},
        LineCase{"last_cr", kMd5 + "  a\r", 32, Kind::Entry, kMd5, "a"},
        LineCase{"cr_inside", kMd5 + "  a\rb\n", 32, Kind::Entry, kMd5, "a\rb"},
        // A leading backslash: the name is escaped; without one a backslash is a character.
        LineCase{"escaped_backslash", "\\" + kMd5 + "  a\\\\b", 32, Kind::Entry, kMd5, "a\\b"},
        LineCase{"escaped_line_ends", "\\" + kMd5 + "  a\\nb\\r", 32, Kind::Entry, kMd5, "a\nb\r"},
        LineCase{"plain_backslash", kMd5 + "  a\\nb", 32, Kind::Entry, kMd5, "a\\nb"},
        LineCase{"unknown_escape", "\\" + kMd5 + "  a\\tb", 32, Kind::Misformatted, "", ""},
        LineCase{"escape_cut_short", "\\" + kMd5 + "  a\\", 32, Kind::Misformatted, "", ""},
        LineCase{"escaped_empty_name", "\\" + kMd5 + "  \n", 32, Kind::Misformatted, "", ""},
        // Skipped lines: empty ones and comments in the first column.
        LineCase{"empty", "", 32, Kind::Skipped, "", ""},
        LineCase{"lf_only", "\n", 32, Kind::Skipped, "", ""},
        LineCase{"cr_lf_only", "\r\n", 32, Kind::Skipped, "", ""},
        LineCase{"comment", "# " + kMd5 + "  a\n", 32, Kind::Skipped, "", ""},
        LineCase{"comment_after_a_blank", " # note", 32, Kind::Misformatted, "", ""},
        // Bad lines.
        LineCase{"blanks_only", "  \t", 32, Kind::Misformatted, "", ""},
        LineCase{"one_space", kMd5 + " a", 32, Kind::Misformatted, "", ""},
        LineCase{"no_name", kMd5 + "  \n", 32, Kind::Misformatted, "", ""},
        LineCase{"short_sum", kMd5.substr(1) + "  a", 32, Kind::Misformatted, "", ""},
        LineCase{"long_sum", kMd5 + "0  a", 32, Kind::Misformatted, "", ""},
        LineCase{"not_hex", "g" + kMd5.substr(1) + "  a", 32, Kind::Misformatted, "", ""},
        LineCase{"md5_line_read_for_crc32", kMd5 + "  a", 8, Kind::Misformatted, "", ""}),
    [](const testing::TestParamInfo<LineCase>& row) { return std::string(row.param.Path); });

class KtSumsCheck : public kttest::TempDirTest {};

// The sum of a listed "-" is taken by the task that reads its line, which may be reading ahead
// for a later line while the task of that line waits. What the sum raises must reach the
// caller from whichever task met it: the check may not end quietly, as though the sums file
// ended on the line before, with the lines it did check passing.
TEST_F(KtSumsCheck, AFailureWhileReadingALineReachesTheCaller) {
  std::string sums;
  for (int i = 0; i < 200; ++i) sums += kMd5 + (i == 8 ? "  -\n" : "  a\n");
  kttest::WriteFile(Dir / "SUMS", sums);
  kt::SumKind kind{"kt md5", "MD5", "MD5", 32, [](const std::string& name) -> std::string {
                     if (name == "-") throw 7;  // no std::exception: no line takes it for an error
                     return kMd5;
                   }};
  kt::CheckOptions options;
  options.Status = true;
  // Which task reads the line is a race that the line's own task mostly wins: many rounds.
  for (int round = 0; round < 2000; ++round)
    EXPECT_THROW(kt::CheckSums({(Dir / "SUMS").string()}, kind, options), int) << round;
}

}  // namespace
