// The strict reader: the file format, malformed input, partial loading and positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <string_view>

#include <doZeraDazivod23/xml/ktXML.h>
#include "XmlTestUtil.h"

namespace {

using xmltest::Dump;
using xmltest::StreamOf;

constexpr std::string_view H = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

// Reads header and root of bytes; returns the dump of the tree read.
std::string ReadTree(std::string_view bytes, bool readChildren = true) {
  auto stream = StreamOf(bytes);
  TktXMLReader reader(*stream);
  reader.ReadHeader();
  TktXMLItem root;
  reader.ReadRootItem(root, readChildren);
  return Dump(root);
}

struct ReadCase {
  const char* Name;
  std::string Input;
  std::string Tree;
  bool ReadChildren = true;  // false: marked subtrees are swapped out, not read
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }
};

class ReaderTreeTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReaderTreeTest, ReadsTheTree) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(ReadTree(c.Input, c.ReadChildren), c.Tree);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderTreeTest,
    ::testing::Values(
        ReadCase{"blanks_dropped_from_text", std::string(H) + "<a>x y\r\n\tz</a>", "a =xyz\n"},
        ReadCase{"text_before_start_tag_goes_to_child", std::string(H) + "<a>x<b/>y</a>",
                 "a =y\n  b =x\n"},
        ReadCase{"comments_skipped",
                 "<!-- before -->" + std::string(H) + "<!-- x > y --><a><!--c--><b/></a>",
                 "a\n  b\n"},
        ReadCase{"three_dashes_do_not_end_a_comment",
                 std::string(H) + "<a><!-- x ---><b/> -->t</a>", "a =t\n"},
        ReadCase{"missing_end_tags_at_end_of_stream", std::string(H) + "<a><b x=\"1\"><c/>",
                 "a\n  b [x=\"1\"]\n    c\n"},
        ReadCase{"end_tag_case_ignored", std::string(H) + "<a><b></B></A>", "a\n  b\n"},
        ReadCase{"empty_elements", std::string(H) + "<a><b/><c d=\"1\"/><e d=\"1\" /></a>",
                 "a\n  b\n  c [d=\"1\"]\n  e [d=\"1\" ]\n"},
        ReadCase{"utf8_text_bytes_and_attribute", std::string(H) + "<a n=\"\xC3\xA9\">\xC3\xA9</a>",
                 "a [n=\"\xC3\xA9\"] =\xC3\x83\xC2\xA9\n"},
        ReadCase{"value_of_item_with_children_is_text_before_end_tag",
                 std::string(H) + "<a><b>1</b>2</a>", "a =2\n  b =1\n"},
        ReadCase{"rest_after_root_left_alone", std::string(H) + "<a/><b/>", "a\n"},
        ReadCase{"marker_removed_when_children_read",
                 std::string(H) + "<a><b q=\"1\" ld=\"0\"><c/></b><d LD=\"0\"/></a>",
                 "a\n  b [q=\"1\"]\n    c\n  d\n"},
        // The blank before the marker is the 16th byte after '<', the last of a vector block.
        ReadCase{"marker_after_a_block_of_the_tag",
                 std::string(H) + "<item a=\"123456\" ld=\"0\"><c/></item>",
                 "item [a=\"123456\"] (swapped)\n", false},
        // Leaves: the text between a start tag and its end tag is the value, blanks dropped,
        // however the end tag is spelt.
        ReadCase{"leaf_values",
                 std::string(H) +
                     "<a>\r\n <n> x y\t</n> <n k=\"1\">v</N><n>w</n ><n></n><n>\r\n</n></a>",
                 "a\n  n =xy\n  n [k=\"1\"] =v\n  n =w\n  n\n  n\n"},
        ReadCase{"leaf_marker_removed_and_other_l_attributes_kept",
                 std::string(H) + "<a><n lang=\"x\" Ld=\"0\" l=\"y\">v</n></a>",
                 "a\n  n [lang=\"x\" l=\"y\"] =v\n"}),
    xmltest::CaseName());

struct BadCase {
  const char* Name;
  std::string Input;
  bool ReadChildren;
  std::string TreeAfter;  // what the root holds after the error
  friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.Name; }
};

class ReaderErrorTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReaderErrorTest, RaisesInvalidFileFormat) {
  const BadCase& c = GetParam();
  auto stream = StreamOf(c.Input);
  TktXMLReader reader(*stream);
  TktXMLItem root;
  try {
    reader.ReadHeader();
    reader.ReadRootItem(root, c.ReadChildren);
    FAIL() << "no error";
  } catch (const TktInvalidXMLException& e) {
    EXPECT_EQ(e.Message(), u"Invalid file format");
  }
  EXPECT_EQ(Dump(root), c.TreeAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderErrorTest,
    ::testing::Values(
        BadCase{"empty_stream", "", true, "\n"}, BadCase{"no_header", "<a/>", true, "\n"},
        BadCase{"header_misspelt", "<xml version=\"1.0\"?><a/>", true, "\n"},
        BadCase{"end_inside_header", "<?xml version=", true, "\n"},
        BadCase{"lt_in_tag", std::string(H) + "<a<b/>", true, "\n"},
        BadCase{"end_inside_tag", std::string(H) + "<a><b/><c x=\"1", true, "a\n  b\n"},
        BadCase{"mismatched_end_tag", std::string(H) + "<a><x/><b></c></a>", true, "a\n  x\n"},
        BadCase{"mismatched_root_end_tag", std::string(H) + "<a><b/></z>", true, "a\n  b\n"},
        BadCase{"mismatch_inside_swapped_subtree",
                std::string(H) + "<a><k/><b ld=\"0\"><c></d></b></a>", false, "a\n  k\n"},
        BadCase{"end_inside_tag_in_swapped_subtree", std::string(H) + "<a><b ld=\"0\"><c", false,
                "a\n"},
        BadCase{"lt_after_comment", std::string(H) + "<a><!-- ok --><b<</a>", true, "a\n"},
        // A start tag of the units C3 A9 C3 A9 (or C3 A9), an end tag of those bytes, which
        // are two characters (or one): names of four units and more, and shorter ones.
        BadCase{"end_tag_of_the_bytes_of_the_name_units",
                std::string(H) + "<r><\xC3\x83\xC2\xA9\xC3\x83\xC2\xA9>x</\xC3\xA9\xC3\xA9></r>",
                true, "r\n"},
        BadCase{"end_tag_of_the_bytes_of_short_name_units",
                std::string(H) + "<r><\xC3\x83\xC2\xA9>x</\xC3\xA9></r>", true, "r\n"},
        BadCase{"leaf_closed_by_a_longer_name", std::string(H) + "<a><m/><n>v</nn></a>", true,
                "a\n  m\n"}),
    xmltest::CaseName());

TEST(XMLReader, StreamErrorsPassThrough) {
  // A stream whose size promises more than it delivers.
  class ShortStream : public rtl::TMemoryStream {
   public:
    int64_t Size() override { return 1000; }
  } stream;
  std::string bytes = std::string(H) + "<a>";
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TktXMLReader reader(stream);
  reader.ReadHeader();
  TktXMLItem root;
  EXPECT_THROW(reader.ReadRootItem(root, true), rtl::EReadError);
}

struct HeaderCase {
  const char* Name;
  std::string Header;
  bool OldFormat;
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.Name; }
};

class ReaderHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ReaderHeaderTest, DetectsTheOlderFormat) {
  auto stream = StreamOf(GetParam().Header + "<a/>");
  TktXMLReader reader(*stream);
  reader.ReadHeader();
  EXPECT_EQ(reader.OldFormat(), GetParam().OldFormat);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderHeaderTest,
    ::testing::Values(HeaderCase{"old", "<?xml version=\"1.0\"?>", true},
                      HeaderCase{"old_single_quotes", "<?xml version='1.0' encoding='x'?>", true},
                      HeaderCase{"current", std::string(H), false},
                      HeaderCase{"version_1_1", "<?xml version=\"1.1\"?>", false},
                      HeaderCase{"no_version", "<?xml?>", false},
                      HeaderCase{"version_cut_short", "<?xml version=?>", false}),
    xmltest::CaseName());

TEST(XMLReader, OlderFormatDecodesAttributesInTheAnsiCodePage) {
  auto stream = StreamOf("<?xml version=\"1.0\"?><a n=\"\xE9\x80\"/>");
  TktXMLReader reader(*stream);
  reader.ReadHeader();
  TktXMLItem root;
  reader.ReadRootItem(root, true);
  EXPECT_EQ(root.GetProp(u"n"), u"\u00e9\u20ac");
}

TEST(XMLReader, PartialLoadingSwapsOutMarkedItemsAtEveryDepthWithTheirOffsets) {
  std::string bytes = std::string(H) +
                      "<r><a ld=\"0\"><x/></a><b n=\"1\"><c n=\"2\" ld=\"0\">v</c>"
                      "<d ld=\"0\"/></b></r>";
  auto stream = StreamOf(bytes);
  TktXMLReader reader(*stream);
  reader.ReadHeader();
  TktXMLItem root;
  reader.ReadRootItem(root, false);
  EXPECT_EQ(Dump(root),
            "r\n  a (swapped)\n  b [n=\"1\"]\n    c [n=\"2\"] =v (swapped)\n    d (swapped)\n");
  // Each offset is the first byte after the preceding tag.
  EXPECT_EQ(root[0]->GetOffset(), static_cast<int64_t>(bytes.find("<r>") + 3));
  EXPECT_EQ(root[1]->GetItems(0)->GetOffset(), static_cast<int64_t>(bytes.find("<b n=\"1\">") + 9));
  EXPECT_EQ(root[1]->GetItems(1)->GetOffset(), static_cast<int64_t>(bytes.find("</c>") + 4));

  // SetPosition reads one subtree back; the item keeps its own name and attribute text.
  TktXMLItem* a = root[0];
  a->SetName(u"renamed");
  reader.SetPosition(a->GetOffset());
  reader.ReadRootItem(*a, true);
  EXPECT_EQ(Dump(*a), "renamed (swapped)\n  x\n");
}

TEST(XMLReader, StreamStandsAfterTheLastTagReadOnceTheReaderIsGone) {
  std::string bytes = std::string(H) + "<a><b/></a>   <tail/>";
  auto stream = StreamOf(bytes);
  {
    TktXMLReader reader(*stream);
    reader.ReadHeader();
    TktXMLItem root;
    reader.ReadRootItem(root, true);
    EXPECT_EQ(stream->Position(), static_cast<int64_t>(bytes.size()));  // read ahead
  }
  EXPECT_EQ(stream->Position(), static_cast<int64_t>(bytes.find("   <tail/>")));
}

TEST(XMLReader, ReadsBytesByteByByteAndAcrossBufferBoundaries) {
  // Tags and comments that straddle the read-ahead's end (64 KiB for a larger stream), and a
  // tag longer than the buffer.
  std::string bytes = std::string(H) + "<r>";
  while (bytes.size() < 65534) bytes += "<i/>";
  bytes += "<!-- -- --><long a=\"" + std::string(70000, 'z') + "\"/></r>";
  std::string tree = ReadTree(bytes);
  EXPECT_NE(tree.find("  long [a=\"" + std::string(70000, 'z') + "\"]\n"), std::string::npos);

  auto stream = StreamOf("ab");
  TktXMLReader reader(*stream);
  EXPECT_EQ(reader.ReadFromBuffer(), 'a');
  EXPECT_EQ(reader.Position(), 1);
  EXPECT_EQ(reader.ReadFromBuffer(), 'b');
  EXPECT_TRUE(reader.EndOfStream());
}

TEST(XMLReader, TagsReadAlikeInOneWindowAndCutIntoPieces) {
  // A memory stream is read where its bytes lie; a stream that hands out a few bytes a time
  // puts every tag shape across the ends of the read-ahead: both give the same tree, with
  // and without partial loading.
  class Trickle : public rtl::TMemoryStream {
   public:
    int64_t Read(void* buffer, int64_t count) override {
      FStep = FStep % 13 + 1;
      return TMemoryStream::Read(buffer, std::min<int64_t>(count, FStep));
    }

   private:
    int64_t FStep = 0;
  };
  std::string bytes = std::string(H) + "<r>";
  for (int i = 0; i < 40; ++i)
    bytes += "\r\n  <Rec Id=\"" + std::to_string(i) +
             "\" ld=\"0\"><n>x y</n><e/><f k=\"1\"/><g>t<h/>u</g></REC>"
             "<Rec Id=\"a\">\r\n    <n>v</n >\r\n  </Rec><!-- c --><s lang=\"e\"/>";
  bytes += "</r>";
  for (bool readChildren : {true, false}) {
    auto whole = StreamOf(bytes);
    Trickle pieces;
    pieces.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    pieces.SetPosition(0);
    std::string trees[2];
    rtl::TStream* streams[2] = {whole.get(), &pieces};
    for (int k = 0; k < 2; ++k) {
      TktXMLReader reader(*streams[k]);
      reader.ReadHeader();
      TktXMLItem root;
      reader.ReadRootItem(root, readChildren);
      trees[k] = Dump(root);
      for (int i = 0; i < root.Count(); ++i) trees[k] += std::to_string(root[i]->Offset()) + " ";
    }
    EXPECT_EQ(trees[0], trees[1]) << readChildren;
    EXPECT_NE(trees[0].find(readChildren ? "  Rec [Id=\"0\"]\n    n =xy\n"
                                         : "  Rec [Id=\"0\"] (swapped)\n"),
              std::string::npos);
  }
}

TEST(XMLReader, NamesTextsAndContentOfEveryLengthDecodeWhole) {
  // Lengths around the widths the decoder works in, with one two-byte UTF-8 letter at every
  // position or none: names and attribute text decode it, content keeps its two bytes.
  for (size_t length = 1; length <= 40; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      std::string bytes;
      rtl::String wide, latin;
      for (size_t i = 0; i < length; ++i) {
        if (i == at) {
          bytes += "\xC3\xA9";
          wide += u'\u00E9';
          latin += u"\u00C3\u00A9";
        } else {
          bytes += static_cast<char>('a' + i % 26);
          wide += static_cast<char16_t>(u'a' + i % 26);
          latin += static_cast<char16_t>(u'a' + i % 26);
        }
      }
      auto stream = StreamOf(bytes + "<" + bytes + " " + bytes + ">");
      TktXMLReader reader(*stream);
      rtl::String name, text, value;
      reader.ReadItem(name, text, value);
      ASSERT_EQ(name, wide) << length << " " << at;
      ASSERT_EQ(text, wide) << length << " " << at;
      ASSERT_EQ(value, latin) << length << " " << at;
    }
  }
}

TEST(XMLReader, ContentDropsBlanksTabsAndLineBreaksAnywhere) {
  // Blanks every step bytes, of the five kinds dropped; a form feed is content and stays.
  const char dropped[] = {' ', '\t', '\r', '\n', '\v'};
  for (size_t length = 1; length <= 40; ++length) {
    for (size_t step = 1; step <= 7; ++step) {
      std::string content;
      rtl::String expected;
      for (size_t i = 0; i < length; ++i) {
        if (i % step == step - 1) {
          content += dropped[i % 5];
        } else {
          char c = i % 11 == 3 ? '\f' : static_cast<char>('a' + i % 26);
          content += c;
          expected += static_cast<char16_t>(static_cast<unsigned char>(c));
        }
      }
      auto stream = StreamOf(content + "<a>");
      TktXMLReader reader(*stream);
      rtl::String name, text, value;
      reader.ReadItem(name, text, value);
      ASSERT_EQ(value, expected) << length << " " << step;
      ASSERT_EQ(name, u"a");
    }
  }
}

TEST(XMLReader, LeafContentAndBlanksBeforeTagsOfAnyLength) {
  // A leaf read where it stands in the buffer: its content with blanks every step bytes (none
  // for step 0), and as many blanks of the five kinds before each tag, so that each length
  // ends at every place of a 16-byte piece. A form feed is content and stays.
  const char dropped[] = {' ', '\t', '\r', '\n', '\v'};
  for (size_t length = 1; length <= 40; ++length) {
    for (size_t step : {0, 1, 2, 3, 5, 7, 17, 20, 33}) {
      std::string content, blanks;
      rtl::String expected;
      for (size_t i = 0; i < length; ++i) {
        blanks += dropped[i % 5];
        if (step != 0 && i % step == step - 1) {
          content += dropped[(i + 1) % 5];
        } else {
          const char c = i % 11 == 3 ? '\f' : static_cast<char>('a' + i % 26);
          content += c;
          expected += static_cast<char16_t>(c);
        }
      }
      const std::string bytes = std::string(H) + blanks + "<r>" + blanks + "<a>" + content +
                                "</a>" + blanks + "<b/>" + blanks + "</r>";
      auto stream = StreamOf(bytes);
      TktXMLReader reader(*stream);
      reader.ReadHeader();
      TktXMLItem root;
      reader.ReadRootItem(root, true);
      ASSERT_EQ(root.Count(), 2) << length << " " << step;
      EXPECT_EQ(root.GetItems(0)->ValueView(), std::u16string_view(expected))
          << length << " " << step;
      EXPECT_EQ(root.GetItems(1)->NameView(), u"b") << length << " " << step;
    }
    // A form feed among the blanks before an end tag is the element's value.
    const std::string blanks(length, ' ');
    EXPECT_EQ(ReadTree(std::string(H) + "<r>" + blanks + "<a/>" + blanks + "\f" + blanks + "</r>"),
              "r =\f\n  a\n")
        << length;
  }
}

TEST(XMLReader, EndTagMustSpellItsElementsName) {
  // Names of 1 to 12 letters; the end tag differs in one letter at each place (raises), in
  // its letter case only (closes the element), or not at all.
  for (size_t length = 1; length <= 12; ++length) {
    std::string name;
    for (size_t i = 0; i < length; ++i) name += static_cast<char>('a' + (i * 7) % 26);
    EXPECT_EQ(ReadTree(std::string(H) + "<r><" + name + ">1</" + name + "></r>"),
              "r\n  " + name + " =1\n");
    EXPECT_EQ(ReadTree(std::string(H) + "<r><" + name + "><x/></" + name + "></r>"),
              "r\n  " + name + "\n    x\n");
    for (size_t at = 0; at < length; ++at) {
      std::string other = name, upper = name;
      other[at] = other[at] == 'z' ? 'y' : static_cast<char>(other[at] + 1);
      upper[at] = static_cast<char>(upper[at] - 'a' + 'A');
      for (const std::string& body : {std::string(">1</"), std::string("><x/></")}) {
        auto stream = StreamOf(std::string(H) + "<r><" + name + body + other + "></r>");
        TktXMLReader reader(*stream);
        reader.ReadHeader();
        TktXMLItem root;
        EXPECT_THROW(reader.ReadRootItem(root, true), TktInvalidXMLException)
            << name << " " << other;
        EXPECT_EQ(ReadTree(std::string(H) + "<r><" + name + body + upper + "></r>").substr(0, 3),
                  "r\n ")
            << name << " " << upper;
      }
    }
  }
}

// Bytes of any kind for a tag (none of '<', '>', '\'' or the marker's '='), weighted toward
// the starts and continuations of UTF-8 sequences and the bytes that make them malformed.
std::string TagBytesOfAnyKind(uint32_t& seed, size_t length) {
  static constexpr unsigned char kBytes[] = {
      'a',  'Z',  '0',  ' ',  0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xDF,
      0xE0, 0xE1, 0xE2, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
  std::string bytes;
  for (size_t i = 0; i < length; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes += static_cast<char>(kBytes[(seed >> 16) % sizeof kBytes]);
  }
  return bytes;
}

TEST(XMLReader, NamesAndAttributeTextsDecodeAsTheUtf8RuleSays) {
  // Every malformed form (overlong, surrogate, above U+10FFFF, stray continuation, cut off)
  // among well-formed sequences of every length: the item holds what rtl::Utf8ToString makes
  // of the same bytes, one U+FFFD for each maximal malformed subpart.
  uint32_t seed = 7;
  for (int round = 0; round < 3000; ++round) {
    const std::string name = "n" + TagBytesOfAnyKind(seed, round % 13);
    // Some tags run past the read-ahead buffer and are too large for a block: the general
    // steps read them, and the item keeps its texts on the heap.
    const std::string pad = round % 50 == 0 ? std::string(20000, 'p') : std::string();
    std::string text = "x=\"" + pad + TagBytesOfAnyKind(seed, round % 41) + "\"";
    if (name.find(' ') != std::string::npos) continue;
    auto stream = StreamOf(std::string(H) + "<r><" + name + " " + text + "/></r>");
    TktXMLReader reader(*stream);
    reader.ReadHeader();
    TktXMLItem root;
    reader.ReadRootItem(root, true);
    ASSERT_EQ(root.Count(), 1) << round;
    EXPECT_EQ(root.GetItems(0)->NameView(), std::u16string_view(rtl::Utf8ToString(name))) << round;
    EXPECT_EQ(root.GetItems(0)->TextView(), std::u16string_view(rtl::Utf8ToString(text))) << round;
    // The same tag through ReadItem.
    auto single = StreamOf("<" + name + " " + text + ">");
    TktXMLReader tagReader(*single);
    rtl::String readName, readText;
    tagReader.ReadItem(readName, readText);
    EXPECT_EQ(readName, rtl::Utf8ToString(name)) << round;
    EXPECT_EQ(readText, rtl::Utf8ToString(text)) << round;
  }
}

TEST(XMLReader, WriterOutputReadsBackIntoAnEqualTree) {
  TktXMLItem root;
  root.SetData(u"Doc", u"v=\"2\"", u"");
  TktXMLItem* a = root.Add(u"A");
  a->SetProp(u"n", u"x<y \"q\" \u00e9\r\n");
  a->SetValue(u"text&#60;");
  TktXMLItem* b = root.Add(u"B");
  b->SetUnloadable(true);
  b->Add(u"C")->SetProp(u"k", u"1");
  b->Add(u"D")->SetUnloadable(true);
  root.Add(u"E");
  for (bool indent : {false, true}) {
    std::string bytes = xmltest::Write(root, indent);
    EXPECT_EQ(ReadTree(bytes),
              "Doc [v=\"2\"]\n  A [n=\"x&#60;y &#34;q&#34; \xC3\xA9&#13;&#10;\"] =text&#60;\n"
              "  B\n    C [k=\"1\"]\n    D\n  E\n")
        << indent;
    EXPECT_EQ(ReadTree(bytes, false),
              "Doc [v=\"2\"]\n  A [n=\"x&#60;y &#34;q&#34; \xC3\xA9&#13;&#10;\"] =text&#60;\n"
              "  B (swapped)\n  E\n")
        << indent;
  }
}

}  // namespace
