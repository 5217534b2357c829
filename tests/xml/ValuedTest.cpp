// The tolerant reader and document on XML of other producers.
#include <gtest/gtest.h>

#include <unistd.h>
#include <ostream>

#include <filesystem>
#include <fstream>

#include <doZeraDazivod23/xml/ktXML.h>
#include "XmlTestUtil.h"

namespace {

using xmltest::Dump;
using xmltest::StreamOf;

// The concrete reader of these tests: a '<' inside a tag is counted and dropped.
class TestReader : public TktValuedXMLReader {
 public:
  using TktValuedXMLReader::TktValuedXMLReader;
  void HandleNestedTagStart() override { ++Nested; }
  int Nested = 0;
};

// Reads the first element with its subtree; the dump of what was read.
std::string ReadElement(std::string_view bytes, bool* read = nullptr) {
  auto stream = StreamOf(bytes);
  TestReader reader(*stream);
  TktXMLItem item;
  bool ok = reader.IsReadValuedXMLItem(item);
  if (read) *read = ok;
  return Dump(item);
}

struct TolerantCase {
  const char* Name;
  std::string Input;
  std::string Tree;
  friend void PrintTo(const TolerantCase& c, std::ostream* os) { *os << c.Name; }
};

class ValuedReaderTest : public ::testing::TestWithParam<TolerantCase> {};

TEST_P(ValuedReaderTest, ReadsTheElement) {
  EXPECT_EQ(ReadElement(GetParam().Input), GetParam().Tree);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValuedReaderTest,
    ::testing::Values(
        TolerantCase{"declarations_comments_doctype_skipped",
                     "<?xml version='1.0'?>\n<!-- c -->\n<!DOCTYPE a>\n<a x='1'/>",
                     "a [x=\"1\"/]\n"},
        TolerantCase{"single_quotes_swap_roles", "<a Name='x \"y\"'/>", "a [Name=\"x 'y'\"/]\n"},
        TolerantCase{"inner_blanks_kept_ends_trimmed", "<a>  x   y  </a>", "a =x   y\n"},
        TolerantCase{"utf8_text", "<a>\xC3\xA9</a>", "a =\xC3\xA9\n"},
        TolerantCase{"end_tags_not_matched", "<a><b></c></a>", "a\n  b\n"},
        TolerantCase{"empty_element_keeps_slash", "<r><a/><b x=\"1\"/></r>",
                     "r\n  a/\n  b [x=\"1\"/]\n"},
        TolerantCase{"cdata", "<a><![CDATA[ x<y ]]></a>", "a\n  ![CDATA[ [xy ]]]\n"},
        TolerantCase{"comment_ends_at_first_gt", "<a><!-- x > y --></a>", "a =y -->\n"},
        TolerantCase{"text_before_start_tag_and_before_end_tag", "<r> one <a/> two </r>",
                     "r =two\n  a/ =one\n"},
        TolerantCase{"crlf_splits_tab_does_not", "<r><a\r\nx=\"1\"/><b\tx=\"1\"/></r>",
                     "r\n  a [\nx=\"1\"/]\n  b\tx=\"1\"/\n"},
        TolerantCase{"ends_inside_an_element", "<r><a><b>t", "r\n  a\n    b\n"},
        TolerantCase{"ends_inside_a_tag", "<r><a x=\"1", "r\n  a x=\"1\n"},
        TolerantCase{"number_sign_name_has_no_children", "<r><#x><y/></r>", "r\n  #x\n  y/\n"}),
    xmltest::CaseName());

TEST(ValuedXMLReader, NestedTagStartGoesToTheSubclassAndIsDropped) {
  auto stream = StreamOf("<a <b x=\"<\"/>");
  TestReader reader(*stream);
  TktXMLItem item;
  EXPECT_TRUE(reader.IsReadValuedXMLItem(item));
  EXPECT_EQ(reader.Nested, 2);
  EXPECT_EQ(Dump(item), "a [b x=\"\"/]\n");
}

TEST(ValuedXMLReader, RootItemReadsOnlyTheStartTagAndGetPropDecodes) {
  auto stream = StreamOf("<r a='1 &amp; 2'><c/></r>");
  TestReader reader(*stream);
  TktXMLItem root;
  EXPECT_TRUE(reader.IsReadValuedXMLRootItem(root));
  EXPECT_EQ(root.GetProp(u"a"), u"1 & 2");
  EXPECT_EQ(root.Count(), 0);
  TktXMLItem end;
  EXPECT_TRUE(reader.IsReadValuedXMLRootItem(end));
  EXPECT_EQ(end.Name(), u"c/");
  EXPECT_FALSE(reader.IsReadValuedXMLRootItem(end));
  EXPECT_EQ(end.Name(), u"/r");
  EXPECT_FALSE(reader.IsReadValuedXMLRootItem(end));
  EXPECT_EQ(end.Name(), u"");
}

TEST(ValuedXMLReader, AbstractOperationsRaise) {
  auto stream = StreamOf("<a<b/>");
  TktValuedXMLReader reader(*stream);
  TktXMLItem item;
  EXPECT_THROW(reader.IsReadValuedXMLItem(item), rtl::EAbstractError);
  TktValuedXMLDocument doc;
  EXPECT_THROW(doc.BeforeReadRoot(), rtl::EAbstractError);
  EXPECT_THROW(doc.CreateValuedReader(), rtl::EAbstractError);
}

TEST(ValuedXMLReader, ErrorInsideAnElementFreesWhatWasNotAdded) {
  class Raising : public TktValuedXMLReader {
   public:
    using TktValuedXMLReader::TktValuedXMLReader;
    void HandleNestedTagStart() override { throw rtl::EConvertError(u"nested"); }
  };
  auto stream = StreamOf("<r><a/><b><c><d/></c><e<></b></r>");
  Raising reader(*stream);
  TktXMLItem root;
  EXPECT_THROW(reader.IsReadValuedXMLItem(root), rtl::EConvertError);
  // What was complete stays; the open elements are freed.
  EXPECT_EQ(Dump(root), "r\n  a/\n");
}

TEST(ValuedXMLReader, HelpersAndAddChar) {
  EXPECT_TRUE(TktValuedXMLReader::IsFirstNumberSign(u"#t"));
  EXPECT_FALSE(TktValuedXMLReader::IsFirstNumberSign(u""));
  EXPECT_TRUE(TktValuedXMLReader::IsFirstSlash(u"/a"));
  EXPECT_TRUE(TktValuedXMLReader::IsLastSlash(u"a/"));
  EXPECT_FALSE(TktValuedXMLReader::IsLastSlash(u""));
  rtl::AnsiString buffer(2, '\0');
  int32_t count = 0;
  for (uint8_t b : {'a', 'b', 'c'}) TktValuedXMLReader::AddChar(buffer, count, b);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(buffer.size(), 4u);
  EXPECT_EQ(buffer.substr(0, 3), "abc");
}

// A concrete tolerant document: the reader drops nested '<'.
class TestDocument : public TktValuedXMLDocument {
 public:
  void BeforeReadRoot() override { ++BeforeRoot; }
  rtl::Owned<TktValuedXMLReader> CreateValuedReader() override {
    return rtl::New<TestReader>(*ValuedXMLStream());
  }
  int BeforeRoot = 0;
};

TEST(ValuedXMLDocument, ReadsOneTopLevelItemAtATime) {
  char pattern[] = "/tmp/ktxmlvalXXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path dir = pattern;
  std::filesystem::path file = dir / "in.xml";
  std::ofstream(file, std::ios::binary)
      << "<?xml version=\"1.0\"?><!-- x --><list n='2'><i k='1'><s/></i><i k='2'/></list>";
  TestDocument doc;
  doc.Root()->Add(u"stale");
  doc.InitValuedXMLFile(rtl::U(file.string()));
  EXPECT_EQ(doc.BeforeRoot, 1);
  EXPECT_EQ(Dump(*doc.Root()), "list [n=\"2\"]\n");
  std::vector<std::string> items;
  for (;;) {
    TktXMLItem item;
    if (!doc.IsReadItem(item)) break;
    items.push_back(Dump(item));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"i [k=\"1\"]\n  s/\n", "i [k=\"2\"/]\n"}));
  doc.DoneValuedXMLFile();
  doc.DoneValuedXMLFile();  // a second call does nothing
  TktXMLItem after;
  EXPECT_FALSE(doc.IsReadItem(after));
  std::filesystem::remove_all(dir);
}

// The file stays held against writers until the document drops its swap data, also when an
// item was swapped out to a temporary file while the file was being read.
TEST(ValuedXMLDocument, DoneHandsTheFileToTheDocumentAlongsideItsTemporaryFile) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/ktxmlvalXXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  fs::path dir = pattern;
  fs::path file = dir / "in.xml";
  std::ofstream(file, std::ios::binary) << "<list><i k='1'><s/></i><i k='2'/></list>";
  const rtl::String path = rtl::U(file.string());
  auto temporaryFiles = [&dir] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().rfind("kt", 0) == 0) ++n;
    return n;
  };

  TestDocument doc;
  doc.SetTempDir(rtl::U(dir.string()));
  doc.InitValuedXMLFile(path);
  auto* item = new TktXMLItem;
  doc.Root()->AddItem(item);
  ASSERT_TRUE(doc.IsReadItem(*item));
  item->SetUnloadable(true);
  doc.UnloadItem(item);
  EXPECT_EQ(temporaryFiles(), 1);
  doc.DoneValuedXMLFile();
  EXPECT_THROW(rtl::TFileStream(path, rtl::fmOpenReadWrite | rtl::fmShareExclusive),
               rtl::EFOpenError);

  // The swapped-out item still comes back from the temporary file.
  doc.LoadItem(item);
  EXPECT_EQ(Dump(*item), "i [k=\"1\"] (unloadable)\n  s/\n");

  doc.Clear();
  EXPECT_EQ(temporaryFiles(), 0);
  EXPECT_NO_THROW(rtl::TFileStream(path, rtl::fmOpenReadWrite | rtl::fmShareExclusive));
  fs::remove_all(dir);
}

// Every XML file of other producers on the machine reads without error.
TEST(ValuedXMLDocument, ReadsTheXMLFilesOfOtherProducers) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const char* top : {"/usr/share/mime", "/etc/fonts"}) {
    std::error_code ec;
    if (!fs::is_directory(top, ec)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(top, ec)) {
      std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".xml" && ext != ".conf")) continue;
      TestDocument doc;
      int items = 0;
      EXPECT_NO_THROW({
        doc.InitValuedXMLFile(rtl::U(entry.path().string()));
        for (;;) {
          TktXMLItem item;
          if (!doc.IsReadItem(item)) break;
          ++items;
        }
        doc.DoneValuedXMLFile();
      }) << entry.path();
      EXPECT_FALSE(doc.Root()->Name().empty()) << entry.path();
      if (entry.path() == "/etc/fonts/fonts.conf") {
        EXPECT_EQ(doc.Root()->Name(), u"fontconfig");
        EXPECT_GT(items, 5);
      }
      ++files;
    }
  }
  if (files == 0) GTEST_SKIP() << "no XML files of other producers found";
}

}  // namespace
