// The content kt xml format keeps (kt/XmlContent.h): documents that differ in layout only,
// documents whose content differs and where the difference is placed in the first, and the
// content walk's verdict beside the well-formedness check's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <doZeraDazivod23/core/ktCoreExceptions.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include "kt/XmlContent.h"
#include "kt/XmlWellFormed.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;

// "LINE:COLUMN" in input where output's content first differs, or "same".
std::string Difference(const std::string& input, const std::string& output) {
  // The result is empty when the contents agree. Otherwise it is a place in input, never in
  // output, so swapping the arguments can change the answer.
  const std::optional<kt::XmlPosition> where = kt::XmlContent(input).FirstDifference(output);
  if (!where) return "same";
  return std::to_string(where->Line) + ":" + std::to_string(where->Column);
}

// ASCII text as UTF-16LE with its byte-order mark.
std::string Utf16Le(const std::string& ascii) {
  // The low byte comes first, so "<" becomes 3C 00. The character and its zero go in as a list
  // with a length, since a C string would end at the zero. Only ASCII may be passed, because the
  // high byte is fixed at 0.
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) bytes.append({c, '\0'});
  return bytes;
}

// One comparison, run by the suites below. Columns in Expected count characters from 1, not bytes:
// an accented letter of two UTF-8 bytes moves the column by one.
struct Pair {
  const char* Name;
  std::string Input;
  std::string Output;
  const char* Expected;  // "same", or "LINE:COLUMN" in Input
};

// GoogleTest finds this overload by the argument's type and uses it in its messages. Without it a
// failure would show the struct as raw bytes.
void PrintTo(const Pair& pair, std::ostream* out) {
  *out << pair.Name;
}

// The name becomes part of the test's name, so it must be unique within its suite and hold only
// letters, digits and underscores.
std::string PairName(const testing::TestParamInfo<Pair>& param) {
  return param.param.Name;
}

// Layout and Content below both instantiate this one fixture, so a new case needs only another
// Pair.
class XmlContentPairs : public testing::TestWithParam<Pair> {};

TEST_P(XmlContentPairs, FirstDifference) {
  EXPECT_EQ(Difference(GetParam().Input, GetParam().Output), GetParam().Expected);
}

// This prologue is 30 characters long and the one below 45. Cases that start with them count from
// there: in <a t="&e;"/> the reference is the 7th character, which gives 1:37 after this one and
// 1:52 after the other. Changing either text moves those columns.
const std::string kEntity = "<!DOCTYPE a [<!ENTITY e \"x\">]>";
const std::string kTwoEntities = "<!DOCTYPE a [<!ENTITY e \"x\"><!ENTITY f \"x\">]>";

// Pairs that are written differently but must compare as "same". Each isolates one freedom of the
// notation, so a failure names the rule that broke.
INSTANTIATE_TEST_SUITE_P(
    Layout, XmlContentPairs,
    testing::Values(
        Pair{"AttributeQuotes", "<a x='1' y=\"2\"/>", "<a x=\"1\" y='2'/>", "same"},
        Pair{"EmptyElementTag", "<a><b/></a>", "<a><b></b></a>", "same"},
        Pair{"BlanksInTags", "<a  x = \"1\" ></a >", "<a x=\"1\"/>", "same"},
        Pair{"DeclarationAndMark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>",
             "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><a/>", "same"},
        Pair{"BlankTextBetweenTags", "\n<a>\n  <b/>\t<!--c-->\n</a>\n", "<a><b/><!--c--></a>",
             "same"},
        Pair{"CharacterReferences", "<a t=\"&#233;&lt;\">caf&#xE9; &amp; &#60;</a>",
             "<a t=\"\xC3\xA9&#60;\">caf\xC3\xA9 &#38; &lt;</a>", "same"},
        Pair{"LineEnds", "<a t=\"x\r\ny\">1\r\n2\r3<!--\r\n--></a>",
             "<a t=\"x\ny\">1\n2\n3<!--\n--></a>", "same"},
        Pair{"AttributeWhiteSpace", "<a t=\"x\ty\nz\"/>", "<a t=\"x y z\"/>", "same"},
        Pair{"Latin1AndUtf8", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Zo\xEB</a>",
             "<a>Zo\xC3\xAB</a>", "same"},
        Pair{"Utf16AndUtf8", Utf16Le("<a x='1'>t</a>"), "<a x=\"1\">t</a>", "same"},
        Pair{"EntityReferencesByName", kEntity + "<a t=\"&e;\">&e;</a>",
             kEntity + "\n<a t='&e;'>&e;</a>", "same"},
        Pair{"PredefinedReferences", "<a t=\"&apos;&quot;&lt;&gt;&amp;\">&apos;&quot;</a>",
             "<a t=\"'&#34;&#60;>&#38;\">'\"</a>", "same"}),
    PairName);

// Pairs whose content differs, with the place where it starts to. For TextBlanks, <p> takes
// columns 1 to 3 and hello 4 to 8, so the lost blank is at 1:9. In AfterCrLf each CR LF ends one
// line, which puts the blank of "2 3" at 3:2. A character written as a reference is placed at its
// "&", as InAReference shows with 1:5.
INSTANTIATE_TEST_SUITE_P(
    Content, XmlContentPairs,
    testing::Values(
        // The strict reader's losses: blanks of text, bytes read one character each.
        Pair{"TextBlanks", "<p>hello world, Zo\xC3\xAB</p>", "<p>helloworld,Zo\xC3\x83\xC2\xAB</p>",
             "1:9"},
        Pair{"TextBytes", "<p>Zo\xC3\xAB</p>", "<p>Zo\xC3\x83\xC2\xAB</p>", "1:6"},
        Pair{"ColumnsInCharacters", "<a>Zo\xC3\xAB x</a>", "<a>Zo\xC3\xABx</a>", "1:7"},
        // The tolerant reader's: trimmed text, quotes turned, comments skipped.
        Pair{"TextTrimmed", "<a> x </a>", "<a>x</a>", "1:4"},
        Pair{"QuotesInAValue", "<a k='say \"hi\"'/>", "<a k=\"say 'hi'\"/>", "1:11"},
        Pair{"CommentLost", "<a><!-- c --><b/></a>", "<a><b/></a>", "1:4"},
        Pair{"CommentOutsideTheRootLost", "<!-- c -->\n<a/>", "<a/>", "1:1"},
        Pair{"CommentChanged", "<a><!-- a > b --></a>", "<a><!-- a --></a>", "1:11"},
        Pair{"CDataAsText", "<a><![CDATA[<x>]]></a>", "<a>&lt;x&gt;</a>", "1:4"},
        Pair{"CDataLastCharacter", "<a><![CDATA[xy]]></a>", "<a><![CDATA[xz]]></a>", "1:14"},
        Pair{"PiLost", "<a><?pi data?></a>", "<a/>", "1:4"},
        Pair{"PiData", "<?pi one?><a/>", "<?pi two?><a/>", "1:6"},
        Pair{"DoctypeLost", "<!DOCTYPE a>\n<a/>", "<a/>", "1:1"},
        Pair{"MixedContent", "<a>x<b/>y</a>", "<a><b>x</b>y</a>", "1:4"},
        // Blanks that are content, and places inside values.
        Pair{"BlankTextAsAReference", "<a>&#32;</a>", "<a/>", "1:4"},
        Pair{"TabAsAReferenceInAValue", "<a t=\"x&#9;y\"/>", "<a t=\"x\ty\"/>", "1:8"},
        Pair{"AfterAReference", "<a>&amp;x y</a>", "<a>&amp;xy</a>", "1:10"},
        Pair{"InAReference", "<a>x&#233;</a>", "<a>xe</a>", "1:5"},
        Pair{"AfterCrLf", "<a>\r\n<b>1\r\n2 3</b></a>", "<a><b>1\n23</b></a>", "3:2"},
        Pair{"ShorterText", "<a>xyz</a>", "<a>xy</a>", "1:6"},
        Pair{"EntityAgainstItsText", kEntity + "<a t=\"&e;\"/>", kEntity + "<a t=\"x\"/>", "1:37"},
        Pair{"OtherEntityInAValue", kTwoEntities + "<a t=\"&e;\"/>",
             kTwoEntities + "<a t=\"&f;\"/>", "1:52"},
        Pair{"TabBeforeAnEntity", kEntity + "<a>x\ty&e;</a>", kEntity + "<a>x y&e;</a>", "1:35"},
        Pair{"Utf16Input", Utf16Le("<a>x y</a>"), "<a>xy</a>", "1:5"},
        // Structure.
        Pair{"AttributeName", "<a x=\"1\" y=\"2\"/>", "<a x=\"1\" z=\"2\"/>", "1:10"},
        Pair{"AttributeOrder", "<a x=\"1\" y=\"2\"/>", "<a y=\"2\" x=\"1\"/>", "1:4"},
        Pair{"ElementRenamed", "<a><b/></a>", "<a><c/></a>", "1:4"},
        Pair{"ElementLost", "<a><b/></a>", "<a/>", "1:4"},
        Pair{"MoreAtTheEnd", "<a/>\n", "<a/><!--x-->", "1:5"},
        // An output that is not well formed differs at the first event it did not give.
        Pair{"OutputNotWellFormed", "<a><b/></a>", "<a><b//></a>", "1:6"},
        Pair{"OutputEmpty", "<a/>", "", "1:1"}),
    PairName);

// The verdict of a check: "" when it passes, else the reason and the place.
std::string Verdict(void (*check)(std::string_view), std::string_view bytes) {
  // Reason, line, column and byte offset all go into the text, so two checks give equal verdicts
  // only if they agree on all four. Other exceptions pass through and fail the test.
  try {
    check(bytes);
    return "";
  } catch (const TktInvalidXMLException& e) {
    return rtl::StringToUtf8(e.Reason()) + " at " + std::to_string(e.Line()) + ":" +
           std::to_string(e.Column()) + " byte " + std::to_string(e.Offset());
  }
}

// Gives the content walk the signature Verdict takes, which is a plain function pointer and so
// leaves no room for a capturing lambda.
void WalkCounting(std::string_view bytes) {
  struct Count : kt::XmlEvents {
    void Event(const kt::XmlEvent&) override { ++N; }
    size_t N = 0;
  } count;
  // A document that is not well formed leaves here by exception, so the count is looked at only
  // after a walk that succeeded.
  kt::WalkXml(bytes, count);
  if (count.N == 0) ADD_FAILURE() << "a well-formed document without events";
}

// The well-formedness check and the content walk judge the same bytes and must agree to the byte,
// for good files and bad. A file dropped into either folder is picked up without a change here.
TEST(XmlWalk, GivesTheChecksVerdictAndEveryGoodFileIsItsOwnContent) {
  const fs::path table = fs::path(KT_TEST_DATA) / "xml" / "wellformed";
  int files = 0;
  for (const char* folder : {"good", "bad"}) {
    for (const auto& entry : fs::directory_iterator(table / folder)) {
      const std::string bytes = kttest::ReadFile(entry.path());
      const std::string verdict = Verdict(kt::CheckWellFormed, bytes);
      EXPECT_EQ(Verdict(WalkCounting, bytes), verdict) << entry.path();
      // The folder is the expected answer: files under "good" must give an empty verdict, those
      // under "bad" a reason.
      EXPECT_EQ(verdict.empty(), folder[0] == 'g') << entry.path();
      if (verdict.empty()) {
        // Comparing a file with itself exercises the comparison on real documents, where the one
        // right answer is known without a table.
        EXPECT_EQ(Difference(bytes, bytes), "same") << entry.path();
      }
      ++files;
    }
  }
  // Two empty folders would pass the loop without checking anything; this bound makes that a
  // failure.
  EXPECT_GT(files, 50);
}

// Only the first line end decides, whatever follows it. LF before CR LF gives false, and so does a
// lone CR before CR LF; a document without line ends gives false too. In the UTF-16 case a zero
// byte stands between CR and LF, so the answer must come from characters, not from neighbouring
// bytes.
TEST(XmlContent, TellsTheFirstLineEnd) {
  EXPECT_FALSE(kt::XmlContent("<a/>").CrLf());
  EXPECT_TRUE(kt::XmlContent("<a>\r\n</a>\n").CrLf());
  EXPECT_FALSE(kt::XmlContent("<a>\n\r\n</a>").CrLf());
  EXPECT_FALSE(kt::XmlContent("<a>\r</a>\r\n").CrLf());
  EXPECT_TRUE(kt::XmlContent(Utf16Le("<a>\r\n</a>")).CrLf());
}

}  // namespace
