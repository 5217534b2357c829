// The tolerant reader and document on XML of other producers.
#include <gtest/gtest.h>

#include <unistd.h>
#include <ostream>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

TEST(ValuedXMLReader, SingleQuotesSwapRolesAtAnyPlaceOfTheText) {
  // A single-quoted value after 0 to 40 units of other attributes (as many as 7 of them not
  // ASCII), so that its quotes fall at every place of the vector pieces; the same text with
  // double quotes stays as it is.
  for (size_t length = 0; length <= 40; ++length) {
    std::string filler;
    for (size_t i = 0; i < length; ++i)
      filler += i % 6 == 5 ? ' ' : static_cast<char>('a' + i % 26);
    for (bool wide : {false, true}) {
      const std::string before = filler + (wide ? "\xC3\xA9=\"\xE2\x82\xAC\" " : "");
      EXPECT_EQ(ReadElement("<a " + before + "k='x \"y\"'/>"), "a [" + before + "k=\"x 'y'\"/]\n")
          << length << " " << wide;
      EXPECT_EQ(ReadElement("<a " + before + "k=\"x y\"/>"), "a [" + before + "k=\"x y\"/]\n")
          << length << " " << wide;
    }
  }
}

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

// ReadValuedItem to the end of the input: value|name|text of each call, with "<" for each
// nested '<' dropped.
std::string ReadPieces(const std::string& bytes) {
  class Pieces : public TktValuedXMLReader {
   public:
    using TktValuedXMLReader::TktValuedXMLReader;
    void HandleNestedTagStart() override { Out += "<"; }
    std::string Out;
  };
  auto stream = StreamOf(bytes);
  Pieces reader(*stream);
  rtl::String name = u"stale", value = u"stale", text = u"stale";
  do {
    reader.ReadValuedItem(name, value, text);
    reader.Out += rtl::StringToUtf8(value) + "|" + rtl::StringToUtf8(name) + "|" +
                  rtl::StringToUtf8(text) + "\n";
  } while (!reader.EndOfStream());
  return reader.Out;
}

TEST(ValuedXMLReader, ReadValuedItemSplitsEveryKindOfTag) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "||\n"},
      {" v <a b='1' c>", " v |a|b='1' c\n"},
      {"<a\r\nb><a\rb c><a\r>", "|a|\nb\n|a\rb|c\n|a\r|\n"},
      {"<a  b>", "|a| b\n"},
      {"<!---->x<!-- y -->", "|!--|--\nx|!--| y --\n"},
      {"<!--><!-><!>", "|!--|\n|!-|\n|!|\n"},
      {"<!<-- x><a<b>", "<|!--| x\n<|ab|\n"},
      {"<a b='<' c>", "<|a|b='' c\n"},
      {"t<a b", "t|a b|\n"},
      {"\xC3\xA9<\xE2\x82\xAC \xF0\x9F\x98\x80>", "\xC3\xA9|\xE2\x82\xAC|\xF0\x9F\x98\x80\n"},
      {"\xC3<\xED\xA0\x80 \xE0\x80\xAF\xFF>",
       "\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|"
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n"},
      {"<a 0123456789abcdef\xD0\x96xyz>", "|a|0123456789abcdef\xD0\x96xyz\n"},
  };
  for (const auto& [input, pieces] : cases) EXPECT_EQ(ReadPieces(input), pieces) << input;
}

// A tag, a text and a sequence of UTF-8 each come whole when they run across the end of the
// read-ahead buffer (64 KiB for an input this long), wherever they are cut.
TEST(ValuedXMLReader, PiecesComeWholeAcrossTheEndOfTheBuffer) {
  for (size_t cut = 65500; cut < 65540; ++cut) {
    const std::string filler(cut - 6, 'x');
    std::string input = "<r><a>" + filler + "</a><b c='1' d=\"\xC3\xA9\">\xE2\x82\xACy</b></r>";
    input.resize(70000, ' ');
    const std::string tree = ReadElement(input);
    const std::string expected =
        "r\n  a =" + filler + "\n  b [c=\"1\" d=\"\xC3\xA9\"] =\xE2\x82\xACy\n";
    EXPECT_TRUE(tree == expected) << "cut at " << cut << ": " << tree.substr(cut - 6);
  }
}

// The items a reader makes: its own (the default CreateItem), items of the base class made
// on the heap, or items of a subclass, which get their texts through SetData. All three must
// come out the same.
enum class Made { Default, BaseClass, Subclass };

class SubclassItem : public TktXMLItem {};

class MadeReader : public TktValuedXMLReader {
 public:
  MadeReader(rtl::TStream& stream, Made made, int raiseAt = -1)
      : TktValuedXMLReader(stream), FMade(made), FRaiseAt(raiseAt) {}
  void HandleNestedTagStart() override {
    Log += "<@" + std::to_string(Position()) + " ";
    if (FRaiseAt >= 0 && FNested++ == FRaiseAt) throw rtl::EConvertError(u"nested");
  }
  TktXMLItem* CreateItem() override {
    if (FMade == Made::BaseClass) return new TktXMLItem;
    if (FMade == Made::Subclass) return new SubclassItem;
    return TktValuedXMLReader::CreateItem();
  }
  std::string Log;

 private:
  Made FMade;
  int FRaiseAt, FNested = 0;
};

// Reads bytes as a document does, element after element to the end, and tells what was read:
// each element's tree, result and position, and where nested '<' came. A raise ends it.
std::string ReadAll(const std::string& bytes, Made made, int raiseAt = -1) {
  auto stream = StreamOf(bytes);
  MadeReader reader(*stream, made, raiseAt);
  std::string out;
  TktXMLItem root;
  try {
    out += "root " + std::to_string(reader.IsReadValuedXMLRootItem(root)) + "\n" + Dump(root);
    while (!reader.EndOfStream()) {
      TktXMLItem item;
      const bool read = reader.IsReadValuedXMLItem(item);
      out += std::to_string(read) + " @" + std::to_string(reader.Position()) + "\n" + Dump(item);
    }
  } catch (const rtl::EConvertError&) {
    out += "raised @" + std::to_string(reader.Position()) + "\n";
  }
  return out + reader.Log;
}

// Markup of every kind the reader meets, at random, about size bytes: long enough inputs
// put tags across the ends of the read-ahead buffer.
std::string MixedMarkup(size_t size, uint32_t seed) {
  static const char* const kPieces[] = {"<a x='1' y=\"2\">",
                                        "</a>",
                                        "<b>",
                                        "</b>",
                                        "<c\r\nk='v \"q\"'>",
                                        "</c>",
                                        "<e/>",
                                        "<f g=\"h\"/>",
                                        "<#t>",
                                        "<![CDATA[ x ]]>",
                                        "<!-- note -->",
                                        "<?xml v='1'?>",
                                        "<!DOCTYPE d>",
                                        "text",
                                        "  ",
                                        "\r\n    ",
                                        "\xC3\xA9t\xC3\xA9",
                                        "\xE2\x82\xAC",
                                        "\xF0\x9F\x98\x80",
                                        "\xC3",
                                        "\xED\xA0\x80",
                                        "<d\t1>",
                                        "<n <m>",
                                        "</>",
                                        "<>",
                                        "<p q='a' r='b' s=\"c\">",
                                        "</p>",
                                        "<!---->",
                                        "<x y='\xD0\x96'/>"};
  std::string out;
  while (out.size() < size) {
    seed = seed * 1664525u + 1013904223u;
    out += kPieces[(seed >> 8) % (sizeof kPieces / sizeof kPieces[0])];
  }
  return out;
}

TEST(ValuedXMLReader, ItemsOfEveryMakerReadTheSame) {
  std::vector<std::string> inputs;
  for (const char* c :
       {"<?xml version='1.0'?>\n<!-- c -->\n<!DOCTYPE a>\n<r><a x='1'/></r>",
        "<r> one <a>two</a> <b><c>three</c></b> four </r>", "<r><a><b>t", "<r><a x=\"1",
        "<r><!-- x > y --><a <b x=\"<\"/></r>", "<r>\xC3\xA9\xFF\xE2\x82</r><s>\xF0\x9F\x98"})
    inputs.push_back(c);
  for (uint32_t seed = 1; seed <= 4; ++seed) inputs.push_back(MixedMarkup(seed * 47000, seed));
  for (const std::string& input : inputs) {
    const std::string own = ReadAll(input, Made::Default);
    EXPECT_EQ(ReadAll(input, Made::BaseClass), own) << input.substr(0, 80);
    EXPECT_EQ(ReadAll(input, Made::Subclass), own) << input.substr(0, 80);
  }
}

// A raise from HandleNestedTagStart anywhere leaves the same complete elements behind (and,
// under the sanitizers, nothing unfreed), whoever made the items.
TEST(ValuedXMLReader, ARaiseAnywhereLeavesTheSameForEveryMaker) {
  const std::string input =
      "<r><a><b>1</b><c><d/><e>2</e><f <g/></c><h>3</h><i <j><k/></j></a><l m <n/></r>" +
      MixedMarkup(70000, 9);
  for (int raiseAt = 0; raiseAt < 40; ++raiseAt) {
    const std::string own = ReadAll(input, Made::Default, raiseAt);
    EXPECT_EQ(ReadAll(input, Made::BaseClass, raiseAt), own) << raiseAt;
    EXPECT_EQ(ReadAll(input, Made::Subclass, raiseAt), own) << raiseAt;
  }
}

// Items of a subclass see SetData, AddItem and their freeing element by element, in the order
// of the elements.
TEST(ValuedXMLReader, SubclassItemsSeeEveryCallInOrder) {
  static std::vector<std::string> log;
  auto utf8 = [](std::u16string_view s) { return rtl::StringToUtf8(s); };
  class LoggedItem : public TktXMLItem {
   public:
    void SetData(const rtl::String& n, const rtl::String& t, const rtl::String& v) override {
      log.push_back("SetData " + rtl::StringToUtf8(n) + "|" + rtl::StringToUtf8(t) + "|" +
                    rtl::StringToUtf8(v));
      TktXMLItem::SetData(n, t, v);
    }
    void AddItem(TktXMLItem* item) override {
      log.push_back("AddItem " + rtl::StringToUtf8(item->NameView()) + " to " +
                    rtl::StringToUtf8(NameView()));
      TktXMLItem::AddItem(item);
    }
    void BeforeDestruction() override { log.push_back("Free " + rtl::StringToUtf8(NameView())); }
  };
  class LoggingReader : public TktValuedXMLReader {
   public:
    using TktValuedXMLReader::TktValuedXMLReader;
    void HandleNestedTagStart() override {}
    TktXMLItem* CreateItem() override {
      log.push_back("Create");
      return new LoggedItem;
    }
  };
  log.clear();
  auto stream = StreamOf("<r a='1'><!-- c --><x>t<y/></x> v </r><z/>");
  LoggingReader reader(*stream);
  LoggedItem root;
  EXPECT_TRUE(reader.IsReadValuedXMLItem(root));
  EXPECT_EQ(log, (std::vector<std::string>{"SetData r|a=\"1\"|", "Create", "SetData x||", "Create",
                                           "SetData y/||t", "AddItem y/ to x", "Create",
                                           "SetData /x||", "Free /x", "AddItem x to r", "Create",
                                           "SetData /r||v", "Free /r"}));
  EXPECT_EQ(utf8(root.ValueView()), "v");
  EXPECT_EQ(reader.Position(), 38);
}

// The items read keep their texts after the reader is gone, take new ones of any length, and
// live on when moved out of the tree that is then freed.
TEST(ValuedXMLReader, ReadItemsOutliveTheReader) {
  std::string input = "<r>";
  for (int i = 0; i < 3000; ++i)
    input += "<i n='" + std::to_string(i) + "'><v>value " + std::to_string(i) + "</v></i>";
  input += "</r>";
  auto root = std::make_unique<TktXMLItem>();
  {
    auto stream = StreamOf(input);
    TestReader reader(*stream);
    ASSERT_TRUE(reader.IsReadValuedXMLItem(*root));
  }
  ASSERT_EQ(root->Count(), 3000);
  TktXMLItem* first = root->Items(0);
  TktXMLItem* last = root->Items(2999);
  first->SetName(u"a much longer name than the one read");
  first->SetProp(u"added", u"yes");
  first->Items(0)->SetValue(u"v");
  TktXMLItem keeper;
  keeper.AddItem(last);
  root.reset();
  EXPECT_EQ(Dump(keeper), "\n  i [n=\"2999\"]\n    v =value 2999\n");
  EXPECT_EQ(last->GetProp(u"n"), u"2999");
}

// An item of a strict read can take a tolerant read: the strict read's tree is then no longer
// as it made it, and freeing the document frees what the tolerant read gave the item too
// (under the sanitizers, nothing is left unfreed).
TEST(ValuedXMLReader, AnItemOfAStrictReadTakesATolerantRead) {
  auto strict = StreamOf(std::string(xmltest::kHeader) + "<r><a/><b/></r>");
  auto doc = std::make_unique<TktXMLDocument>();
  doc->LoadFromStream(strict.get(), false);
  ASSERT_EQ(doc->Root()->Count(), 2);
  auto stream = StreamOf("<x k='1'><y>v</y></x>");
  TestReader reader(*stream);
  EXPECT_TRUE(reader.IsReadValuedXMLItem(*doc->Root()->Items(0)));
  EXPECT_EQ(Dump(*doc->Root()), "r\n  x [k=\"1\"]\n    y =v\n  b\n");
  doc.reset();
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
