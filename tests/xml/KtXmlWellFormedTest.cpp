// kt xml check's well-formedness verdict on the table in tests/data/xml/wellformed (good/
// and bad/), beside xmllint's on the same files; where its errors point; the exception the
// check raises; inputs nested far deeper than any stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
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
      {"<a/><![CDATA[x]]>", "1:5: markup after the root element\n"},
      {"<![CDATA[x]]><a/>", "1:1: no root element where one is expected\n"},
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
      // The shortest name of ISO-8859-1, a letter and a digit, is a good encoding name.
      {"<?xml version='1.0' encoding='L1'?>\n<a>\xEB\xEB</b>",
       "2:6: mismatched end tag </b>, expected </a>\n"},
      // A UTF-16 mark and nothing after it is UTF-16 text without a root.
      {"\xFF\xFE", "1:1: no root element\n"},
      // A reference in an entity value ends with ';' as one in content does.
      {"<!DOCTYPE a [<!ENTITY e \"&x y\">]><a/>",
       "1:28: ';' expected to end the entity reference\n"},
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

// The check's verdict on bytes: "" when they are well formed, else the reason and the place.
std::string Verdict(std::string_view bytes) {
  try {
    kt::CheckWellFormed(bytes);
    return "";
  } catch (const TktInvalidXMLException& e) {
    return rtl::StringToUtf8(e.Reason()) + " at " + std::to_string(e.Line()) + ":" +
           std::to_string(e.Column());
  }
}

// Each end of each range of the name characters, and the characters just outside them.
TEST(XmlWellFormedNames, StartAndInnerCharactersAreTheGrammarsRanges) {
  enum TKind { Start, Inner, None };
  const struct Case {
    const char16_t* Char;
    TKind Kind;
  } cases[] = {
      {u":", Start},      {u"_", Start},      {u"A", Start},          {u"z", Start},
      {u"\u00C0", Start}, {u"\u00D6", Start}, {u"\u00D8", Start},     {u"\u00F6", Start},
      {u"\u00F8", Start}, {u"\u02FF", Start}, {u"\u0370", Start},     {u"\u037D", Start},
      {u"\u037F", Start}, {u"\u1FFF", Start}, {u"\u200C", Start},     {u"\u200D", Start},
      {u"\u2070", Start}, {u"\u218F", Start}, {u"\u2C00", Start},     {u"\u2FEF", Start},
      {u"\u3001", Start}, {u"\uD7FF", Start}, {u"\uF900", Start},     {u"\uFDCF", Start},
      {u"\uFDF0", Start}, {u"\uFFFD", Start}, {u"\U00010000", Start}, {u"\U000EFFFF", Start},
      {u"-", Inner},      {u".", Inner},      {u"0", Inner},          {u"9", Inner},
      {u"\u00B7", Inner}, {u"\u0300", Inner}, {u"\u036F", Inner},     {u"\u203F", Inner},
      {u"\u2040", Inner}, {u"\u00BF", None},  {u"\u00D7", None},      {u"\u00F7", None},
      {u"\u037E", None},  {u"\u2000", None},  {u"\u200B", None},      {u"\u200E", None},
      {u"\u203E", None},  {u"\u2041", None},  {u"\u206F", None},      {u"\u2190", None},
      {u"\u2BFF", None},  {u"\u2FF0", None},  {u"\u3000", None},      {u"\uF8FF", None},
      {u"\uFDD0", None},  {u"\uFDEF", None},  {u"\U000F0000", None},
  };
  for (const Case& c : cases) {
    const std::string ch = rtl::StringToUtf8(c.Char);
    SCOPED_TRACE(ch);
    EXPECT_EQ(Verdict("<" + ch + "/>").empty(), c.Kind == Start);
    EXPECT_EQ(Verdict("<a" + ch + "/>").empty(), c.Kind != None);
  }
}

// A document is the bytes given and no more: every prefix of these, checked where it lies in
// the whole document, has the verdict of the same bytes copied alone (a NUL after them). The
// cuts fall in enumerations, content models and entity values, where the byte after the end
// would be the one that ends the construct.
TEST(XmlWellFormedBounds, NothingPastTheBytesGivenIsRead) {
  const std::string documents[] = {
      "<!DOCTYPE a [<!ELEMENT a (b?,(c|d)*)+><!ELEMENT b EMPTY><!ELEMENT c (#PCDATA|b)*>"
      "<!ELEMENT d (#PCDATA)*><!ATTLIST a k (x|y) 'x' n NOTATION (p) #IMPLIED>"
      "<!NOTATION p SYSTEM 'p'><!ENTITY e \"&#65;&amp;&f;\"><!ENTITY f 'z'>]>"
      "<a k=\"y\">&e;<b/><c>t<b/></c></a>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r x='&#x41;&lt;'><![CDATA[c]]><!--m--><?p "
      "d?></r>",
  };
  for (const std::string& whole : documents) {
    for (size_t n = 0; n <= whole.size(); ++n) {
      const std::string_view prefix = std::string_view(whole).substr(0, n);
      EXPECT_EQ(Verdict(prefix), Verdict(std::string(prefix))) << prefix;
    }
  }
}

}  // namespace
