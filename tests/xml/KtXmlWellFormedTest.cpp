// kt xml check's well-formedness verdict on the table in tests/data/xml/wellformed (good/
// and bad/), beside xmllint's on the same files; where its errors point; the exception the
// check raises; inputs nested far deeper than any stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <doZeraDazivod23/core/ktCoreExceptions.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include "kt/XmlWellFormed.h"
#include "support/Files.h"
#include "support/KtProcess.h"
#include "support/Tools.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTable = fs::path(KT_TEST_DATA) / "xml" / "wellformed";

struct TableFile {
  fs::path Path;
  bool WellFormed;
};

void PrintTo(const TableFile& file, std::ostream* out) {
  *out << file.Path.filename().string();
}

std::vector<TableFile> Table() {
  std::vector<TableFile> files;
  for (const char* folder : {"good", "bad"})
    for (const auto& entry : fs::directory_iterator(kTable / folder))
      files.push_back({entry.path(), folder[0] == 'g'});
  std::sort(files.begin(), files.end(),
            [](const TableFile& a, const TableFile& b) { return a.Path < b.Path; });
  return files;
}

std::string CaseName(const testing::TestParamInfo<TableFile>& info) {
  std::string name =
      info.param.Path.parent_path().filename().string() + "_" + info.param.Path.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class WellFormedTable : public testing::TestWithParam<TableFile> {};

TEST_P(WellFormedTable, KtVerdict) {
  const TableFile& file = GetParam();
  const kttest::KtResult r = kttest::RunKt({"xml", "check", file.Path.string()});
  EXPECT_EQ(r.ExitCode, file.WellFormed ? 0 : 1) << r.Err;
  EXPECT_EQ(r.Out, "");
  if (file.WellFormed) {
    EXPECT_EQ(r.Err, "");
  } else {
    // kt: FILE:LINE:COLUMN: REASON, one line.
    const std::string head = "kt: " + file.Path.string() + ":";
    ASSERT_EQ(r.Err.rfind(head, 0), 0u) << r.Err;
    const std::string rest = r.Err.substr(head.size());
    size_t used = 0;
    EXPECT_GE(std::stoi(rest, &used), 1) << r.Err;
    ASSERT_EQ(rest[used], ':') << r.Err;
    EXPECT_GE(std::stoi(rest.substr(used + 1)), 1) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(r.Err.find("Invalid file format"), std::string::npos) << r.Err;
  }
}

TEST_P(WellFormedTable, XmllintAgrees) {
  if (!kttest::HaveTool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  const TableFile& file = GetParam();
  const int status =
      kttest::Run("xmllint --noout " + kttest::Quote(file.Path.string()) + " >/dev/null 2>&1");
  EXPECT_EQ(status == 0, file.WellFormed) << "xmllint exit " << status;
}

INSTANTIATE_TEST_SUITE_P(Files, WellFormedTable, testing::ValuesIn(Table()), CaseName);

class XmlCheckTest : public kttest::TempDirTest {
 protected:
  // kt xml check on bytes written to a file of the scratch folder: its error line, with
  // "kt: FILE:" taken off, or "" when the check passes.
  std::string Check(const std::string& bytes) {
    const fs::path file = Dir / "in.xml";
    kttest::WriteFile(file, bytes);
    const kttest::KtResult r = kttest::RunKt({"xml", "check", file.string()});
    if (r.ExitCode == 0) return r.Err;
    EXPECT_EQ(r.ExitCode, 1);
    const std::string head = "kt: " + file.string() + ":";
    EXPECT_EQ(r.Err.rfind(head, 0), 0u) << r.Err;
    return r.Err.substr(std::min(head.size(), r.Err.size()));
  }
};

TEST_F(XmlCheckTest, ErrorsSayWhereAndWhat) {
  struct Case {
    std::string Bytes;
    const char* Error;
  };
  const Case cases[] = {
      {"<a><b></b></c>", "1:11: mismatched end tag </c>, expected </a>\n"},
      {"<a>\n  <b>\r\n</a>", "3:1: mismatched end tag </a>, expected </b>\n"},
      {"<a x='1' y='2' x='3'/>", "1:16: duplicate attribute x\n"},
      {"<a>\n&nope;</a>", "2:1: undefined entity &nope;\n"},
      {"<a>Zo\xC3\xAB \xC3</a>", "1:8: invalid UTF-8\n"},
      {"<a><b/>", "1:8: end of file in element <a>\n"},
      {"<a/><b/>", "1:5: a second root element\n"},
      {"<a/>x", "1:5: text after the root element\n"},
      {"<1a/>", "1:2: a name is expected for an element\n"},
      {"<a><!-- x -- y --></a>", "1:11: '--' inside a comment\n"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>",
       "1:1: unsupported encoding windows-1252\n"},
      {"<?xml version=\"1.0\" encoding=\"EBCDIC-US\"?><a/>",
       "1:1: unsupported encoding EBCDIC-US\n"},
      // Columns count characters, whatever the bytes: here UTF-16 and ISO-8859-1.
      {std::string("\xFF\xFE<\0a\0>\0\xEB\0<\0/\0b\0>\0", 18),
       "1:5: mismatched end tag </b>, expected </a>\n"},
      {"<?xml version='1.0' encoding='latin1'?>\n<a>\xEB\xEB</b>",
       "2:6: mismatched end tag </b>, expected </a>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(c.Bytes), c.Error) << c.Bytes;
}

TEST_F(XmlCheckTest, NestingFarDeeperThanAStackIsChecked) {
  constexpr int kDepth = 1000000;
  std::string open, close;
  for (int i = 0; i < kDepth; ++i) open += "<d>";
  for (int i = 0; i < kDepth; ++i) close += "</d>";
  EXPECT_EQ(Check(open + close), "");
  EXPECT_EQ(Check(open), "1:" + std::to_string(3 * kDepth + 1) + ": end of file in element <d>\n");
  EXPECT_EQ(Check(open + "</e>" + close),
            "1:" + std::to_string(3 * kDepth + 1) + ": mismatched end tag </e>, expected </d>\n");
  // A content model's groups nest as deep.
  const std::string groups(kDepth, '(');
  EXPECT_EQ(
      Check("<!DOCTYPE a [<!ELEMENT a " + groups + "b" + std::string(kDepth, ')') + ">]><a/>"), "");
  EXPECT_EQ(Check("<!DOCTYPE a [<!ELEMENT a " + groups + "b>]><a/>"),
            "1:" + std::to_string(kDepth + 27) + ": ',', '|' or ')' expected in a content model\n");
}

TEST_F(XmlCheckTest, EveryFileIsCheckedAndStandardInputIsDash) {
  const std::string good = (kTable / "good" / "cdata.xml").string();
  const std::string bad = (kTable / "bad" / "two-roots.xml").string();
  const kttest::KtResult r = kttest::RunKt({"xml", "check", good, bad, "-"},
                                           {.Input = "", .StdinPath = good, .StdoutPath = ""});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err, "kt: " + bad + ":1:5: a second root element\n");
  const kttest::KtResult piped =
      kttest::RunKt({"xml", "check", "-"}, {.Input = "", .StdinPath = bad, .StdoutPath = ""});
  EXPECT_EQ(piped.Err, "kt: -:1:5: a second root element\n");
}

TEST_F(XmlCheckTest, StrictReaderKeepsTheLibraryReadersVerdict) {
  // Well-formed, but not the library's own format (no XML declaration).
  const std::string foreign = (kTable / "good" / "no-declaration.xml").string();
  EXPECT_EQ(kttest::RunKt({"xml", "check", foreign}).ExitCode, 0);
  const kttest::KtResult strict = kttest::RunKt({"xml", "check", "--strict-reader", foreign});
  EXPECT_EQ(strict.ExitCode, 1);
  EXPECT_NE(strict.Err.find(": Invalid file format (byte "), std::string::npos) << strict.Err;
}

TEST(XmlWellFormedException, CarriesTheReasonBesideThePosition) {
  try {
    kt::CheckWellFormed("\xEF\xBB\xBF<a>\n <b></a>");
    FAIL() << "no exception";
  } catch (const TktInvalidXMLException& e) {
    EXPECT_STREQ(e.what(), "Invalid file format");
    EXPECT_EQ(rtl::StringToUtf8(e.Reason()), "mismatched end tag </a>, expected </b>");
    EXPECT_EQ(e.Line(), 2);
    EXPECT_EQ(e.Column(), 5);
    EXPECT_EQ(e.Offset(), 11);  // in the file, the byte-order mark counted
  }
}

}  // namespace
