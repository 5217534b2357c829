// The writer's file format, byte for byte.
#include <gtest/gtest.h>

#include <ostream>

#include <string_view>

#include <doZeraDazivod23/xml/ktXML.h>
#include "XmlTestUtil.h"

namespace {

using std::string_view;
using xmltest::Write;

// A varied tree: attributes, values, an unloadable item, non-ASCII text and nesting.
void BuildVaried(TktXMLItem& root) {
  // The writer drops a value once the item has children, so this third argument must not show up
  // in the expected bytes.
  root.SetData(u"Doc", u"v=\"2\"", u"dropped: the root has children");
  TktXMLItem* a = root.Add(u"A");
  // SetProp stores the < as &#60; in the item's text. The writer copies that text as it stands, so
  // the escaping has to happen here.
  a->SetProp(u"n", u"x<y \u00e9");
  a->SetValue(u"t\u00e9xt");
  TktXMLItem* b = root.Add(u"B");
  // The mark comes out as ld="0" after the attributes, although B's children are in memory and are
  // written in full.
  b->SetUnloadable(true);
  b->Add(u"C")->Add(u"D");
  root.Add(u"E")->SetText(u" lead=\"1\"");
}

TEST(XMLWriter, VariedTreeWithoutIndent) {
  // The length counts bytes, with é as two: 54 for the header and 82 for the document. It has to
  // change together with the literal.
  TktXMLItem root;
  BuildVaried(root);
  constexpr string_view expected{
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
      "<Doc v=\"2\"><A n=\"x&#60;y \xC3\xA9\">t\xC3\xA9xt</A><B ld=\"0\"><C><D/></C></B>"
      "<E lead=\"1\"/></Doc>",
      136};
  EXPECT_EQ(Write(root, false), expected);
}

TEST(XMLWriter, VariedTreeWithIndent) {
  TktXMLItem root;
  BuildVaried(root);
  // Indentation adds 42 bytes to the 136 of the flat form: ten CR LF pairs make 20, and the
  // leading blanks 2+2+4+6+4+2+2 make 22. A, which holds a value, stays on one line.
  constexpr string_view expected{
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
      "<Doc v=\"2\">\r\n"
      "  <A n=\"x&#60;y \xC3\xA9\">t\xC3\xA9xt</A>\r\n"
      "  <B ld=\"0\">\r\n"
      "    <C>\r\n"
      "      <D/>\r\n"
      "    </C>\r\n"
      "  </B>\r\n"
      "  <E lead=\"1\"/>\r\n"
      "</Doc>\r\n",
      178};
  EXPECT_EQ(Write(root, true), expected);
}

TEST(XMLWriter, ResourceFileLayout) {
  TktXMLItem root;
  root.SetName(u"Resources");
  root.SetProp(u"CodePage", u"1252");
  TktXMLItem* s = root.Add(u"StrRes");
  s->SetProp(u"Name", u"1");
  s->SetProp(u"Text", u"a");
  EXPECT_EQ(Write(root, true),
            (string_view{"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                         "<Resources CodePage=\"1252\">\r\n"
                         "  <StrRes Name=\"1\" Text=\"a\"/>\r\n"
                         "</Resources>\r\n",
                         130}));
  // The same tree is written a second time, so the first pass must have left it unchanged. Without
  // four line ends and one two-blank indent the length falls from 130 to 120.
  EXPECT_EQ(Write(root, false),
            (string_view{"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
                         "<Resources CodePage=\"1252\"><StrRes Name=\"1\" Text=\"a\"/></Resources>",
                         120}));
}

// One item and the tag expected for it. Name becomes part of the test's name through CaseName, so
// it must be unique and made of letters, digits and underscores. googletest finds PrintTo by
// argument-dependent lookup and then shows the name on failure.
struct ItemCase {
  const char* Name;
  rtl::String Text;
  rtl::String Value;
  bool Unloadable;
  bool Child;
  string_view Expected;
  friend void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.Name; }
};

class WriterItemTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(WriterItemTest, WritesTheStartLine) {
  const ItemCase& c = GetParam();
  TktXMLItem item;
  item.SetData(u"Item", c.Text, c.Value);
  item.SetUnloadable(c.Unloadable);
  // The child is added after the value is set, which gives the item both and lets a case show that
  // the child wins.
  if (c.Child) item.Add(u"K");
  EXPECT_EQ(Write(item, false, false), c.Expected);
}

// Text and Value go out unescaped, as "unchecked_text" and "value_unchanged" show, so callers of
// SetData must pass them already escaped. A leading blank in Text serves as the separator and is
// not doubled.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriterItemTest,
    ::testing::Values(
        ItemCase{"marker_after_attributes", u"a=\"1\"", u"", true, false,
                 "<Item a=\"1\" ld=\"0\"/>"},
        ItemCase{"marker_alone", u"", u"", true, false, "<Item ld=\"0\"/>"},
        ItemCase{"leading_blank_kept", u" a=\"1\"", u"", false, false, "<Item a=\"1\"/>"},
        ItemCase{"value_unchanged", u"", u"x &#60; y", false, false, "<Item>x &#60; y</Item>"},
        ItemCase{"value_dropped_with_children", u"", u"v", false, true, "<Item><K/></Item>"},
        ItemCase{"marker_with_value", u"", u"v", true, false, "<Item ld=\"0\">v</Item>"},
        ItemCase{"unchecked_text", u"<&", u"", false, false, "<Item <&/>"}),
    xmltest::CaseName());

// The empty name leaves nothing between "<" and "/>", which gives "</>".
TEST(XMLWriter, NewRootIsAnEmptyTag) {
  TktXMLItem root;
  EXPECT_EQ(Write(root, false), std::string(xmltest::kHeader) + "</>");
}

// Records every Write that reaches the stream.
class RecordingStream : public rtl::TMemoryStream {
 public:
  // Copies the bytes before passing them on, so the record does not depend on the caller's buffer,
  // and the base stream still ends up with the full output.
  int64_t Write(const void* buffer, int64_t count) override {
    Writes.emplace_back(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return rtl::TMemoryStream::Write(buffer, count);
  }
  std::vector<std::string> Writes;
};

TEST(XMLWriter, ReachesTheStreamInPiecesOfJustOver4096Bytes) {
  TktXMLItem root;
  root.SetName(u"R");
  // Each item becomes a line of 26 bytes, so 500 of them make 13000. That is enough for three
  // pieces of just over 4096 bytes and a remainder.
  for (int i = 0; i < 500; ++i) root.Add(u"Item")->SetProp(u"n", rtl::String(10, u'x'));
  RecordingStream out;
  {
    TktXMLWriter writer(out);
    writer.SetAutoIndent(true);
    writer.WriteHeader();
    // The header is still held in the writer, far below the size at which a piece is sent.
    EXPECT_TRUE(out.Writes.empty());
    writer.WriteRootItem(root);
  }
  ASSERT_GT(out.Writes.size(), 3u);
  std::string joined;
  for (size_t i = 0; i < out.Writes.size(); ++i) {
    // The last piece is exempt because it carries whatever is left. The others may pass 4096 by
    // less than 40 bytes, which leaves room for one 26-byte item line.
    if (i + 1 < out.Writes.size()) {
      EXPECT_GT(out.Writes[i].size(), 4096u);
      EXPECT_LT(out.Writes[i].size(), 4096u + 40u);
    }
    joined += out.Writes[i];
  }
  EXPECT_EQ(joined, Write(root, true));
  EXPECT_EQ(xmltest::BytesOf(out), joined);
}

TEST(XMLWriter, HeaderAloneIsLostWithTheWriter) {
  RecordingStream out;
  {
    TktXMLWriter writer(out);
    // The header waits in the writer's buffer and the destructor does not send it. Output needs a
    // WriteRootItem call to reach the stream.
    writer.WriteHeader();
  }
  EXPECT_TRUE(out.Writes.empty());
}

TEST(XMLWriter, ReadsSwappedOutSubtreeBackFromTheTempStreamAndSwapsItOutAgain) {
  // The temp stream holds B's subtree at offset 5, behind some unrelated bytes.
  auto temp = xmltest::StreamOf("junk><B x=\"1\" ld=\"0\"><C>c</C><D/></B>");
  TktXMLItem root;
  root.SetName(u"R");
  TktXMLItem* b = root.Add(u"B");
  b->SetText(u"x=\"2\"");  // changed in memory since the swap: the memory wins
  b->SetUnloadable(true);
  b->Clear();
  // "junk>" takes bytes 0 to 4, so 5 is the "<" of B's own tag. Marked, emptied and given this
  // offset, b stands for a subtree that was swapped out.
  b->SetOffset(5);
  rtl::TMemoryStream out;
  TktXMLWriter w(out);
  w.SetTempStream(temp.get());
  w.WriteRootItem(root);
  // The stream is complete while the writer still exists, so WriteRootItem itself sends the
  // remainder. C and D come from the temp stream, x="2" from memory.
  EXPECT_EQ(xmltest::BytesOf(out), "<R><B x=\"2\" ld=\"0\"><C>c</C><D/></B></R>");
  // The children read for writing are released again, so saving does not leave the swapped subtree
  // in memory.
  EXPECT_FALSE(b->Loaded());
  EXPECT_EQ(b->Count(), 0);
  // Without a temp stream the item is written as it stands in memory.
  EXPECT_EQ(Write(root, false, false), "<R><B x=\"2\" ld=\"0\"/></R>");
}

}  // namespace
