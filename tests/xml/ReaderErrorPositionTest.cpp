// Where the strict reader reports malformed input: the offset of the offending byte in the
// stream, and its line and column, for every kind of input it rejects, wherever the bytes
// fall against the read-ahead buffer.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include <doZeraDazivod23/xml/ktXML.h>
#include "XmlTestUtil.h"

namespace {

using xmltest::StreamOf;

constexpr std::string_view H = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

struct Position {
  int64_t Offset = -2;
  int32_t Line = 0;
  int32_t Column = 0;
};

// Line and column of offset in bytes, counted here byte by byte (from 1).
Position PositionIn(std::string_view bytes, size_t offset) {
  Position p{static_cast<int64_t>(offset), 1, 1};
  for (size_t i = 0; i < offset; ++i) {
    if (bytes[i] == '\n') {
      ++p.Line;
      p.Column = 1;
    } else {
      ++p.Column;
    }
  }
  return p;
}

// Reads header and root of bytes, expecting the format error; returns where it was raised.
Position ErrorOf(std::string_view bytes, bool readChildren) {
  auto stream = StreamOf(bytes);
  TktXMLReader reader(*stream);
  TktXMLItem root;
  try {
    reader.ReadHeader();
    reader.ReadRootItem(root, readChildren);
  } catch (const TktInvalidXMLException& e) {
    EXPECT_EQ(e.Message(), u"Invalid file format");
    return Position{e.Offset(), e.Line(), e.Column()};
  }
  ADD_FAILURE() << "no error";
  return Position{};
}

void ExpectPosition(const Position& got, const Position& want) {
  EXPECT_EQ(got.Offset, want.Offset);
  EXPECT_EQ(got.Line, want.Line);
  EXPECT_EQ(got.Column, want.Column);
}

struct BadCase {
  const char* Name;
  std::string Body;  // after the header and a line break
  bool ReadChildren;
  // The error lies at the first occurrence of this in the body; at the end when null.
  const char* At;
  friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.Name; }
};

class ReaderErrorPositionTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReaderErrorPositionTest, ReportsTheOffendingByte) {
  const BadCase& c = GetParam();
  const std::string head = std::string(H) + "\r\n";
  const size_t at = c.At == nullptr ? c.Body.size() : c.Body.find(c.At);
  ASSERT_NE(at, std::string::npos);
  // Line breaks before the root shift the error across the read-ahead buffer's edges.
  for (size_t pad : {size_t{0}, size_t{1}, size_t{7}}) {
    for (int edge = -2; edge <= 1; ++edge) {
      size_t lines = pad;
      if (pad == 1) {  // the offending byte at 65534 .. 65537, around the buffer's end
        const int64_t shift = 65536 + edge - static_cast<int64_t>(head.size() + at);
        if (shift < 0) continue;
        lines = static_cast<size_t>(shift);
      } else if (edge != 0) {
        continue;
      }
      const std::string bytes = head + std::string(lines, '\n') + c.Body;
      SCOPED_TRACE("line breaks before the root: " + std::to_string(lines));
      ExpectPosition(ErrorOf(bytes, c.ReadChildren), PositionIn(bytes, head.size() + lines + at));
    }
  }
}

const std::string kLong(5000, 'y');

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderErrorPositionTest,
    ::testing::Values(BadCase{"lt_in_tag", "<a><b<c/></a>", true, "<c"},
                      BadCase{"lt_in_tag_longer_than_the_buffer",
                              "<a><b x=\"" + kLong + "<\"/></a>", true, "<\""},
                      BadCase{"lt_in_tag_after_a_comment", "<a><!-- ok --><b<</a>", true, "<</a>"},
                      BadCase{"end_inside_tag", "<a><b/>\n<c x=\"1", true, nullptr},
                      BadCase{"end_inside_long_tag", "<a><c x=\"" + kLong, true, nullptr},
                      BadCase{"mismatched_end_tag", "<a><x/><b>\n</c></a>", true, "</c>"},
                      BadCase{"mismatched_root_end_tag", "<a><b/></z>", true, "</z>"},
                      BadCase{"mismatch_inside_swapped_subtree", "<a><b ld=\"0\"><c>\n</d></b></a>",
                              false, "</d>"},
                      BadCase{"swapped_subtree_closed_by_another_name",
                              "<a><b ld=\"0\"><c/></x></a>", false, "</x>"},
                      BadCase{"end_inside_tag_in_swapped_subtree", "<a><b ld=\"0\"><c", false,
                              nullptr}),
    xmltest::CaseName());

struct HeaderCase {
  const char* Name;
  std::string Input;
  Position Want;
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.Name; }
};

class HeaderErrorPositionTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderErrorPositionTest, ReportsWhereTheHeaderFails) {
  const HeaderCase& c = GetParam();
  ExpectPosition(ErrorOf(c.Input, true), c.Want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderErrorPositionTest,
    ::testing::Values(
        // No tag at all: the end of the input.
        HeaderCase{"empty_stream", "", {0, 1, 1}},
        HeaderCase{"only_blanks", "\r\n  \n ", {6, 3, 2}},
        // The first tag is not the header: its '<'.
        HeaderCase{"no_header", "<a/>", {0, 1, 1}},
        HeaderCase{"misspelt_after_lines", "\n\n  <xml version=\"1.0\"?><a/>", {4, 3, 3}},
        // Cut off inside the header: the end.
        HeaderCase{"end_inside_header", "<?xml version=", {14, 1, 15}},
        HeaderCase{"lt_inside_header", "\n<?xml <a/>", {7, 2, 7}}),
    xmltest::CaseName());

TEST(ReaderErrorPosition, CountsFromTheStreamsStartWhereverReadingBegan) {
  // The document reads from the stream's position; offsets and lines are the stream's.
  const std::string junk = "junk\nmore junk\n";
  const std::string bytes = junk + std::string(H) + "\n<a><b></a>";
  auto stream = StreamOf(bytes);
  stream->SetPosition(static_cast<int64_t>(junk.size()));
  TktXMLDocument doc;
  try {
    doc.LoadFromStream(stream.get(), false);
    FAIL() << "no error";
  } catch (const TktInvalidXMLException& e) {
    ExpectPosition({e.Offset(), e.Line(), e.Column()}, PositionIn(bytes, bytes.find("</a>")));
    EXPECT_EQ(e.Line(), 4);
  }
}

TEST(ReaderErrorPosition, LoadItemReportsThePositionInTheSourceStream) {
  // A partial load keeps the marked subtree in the stream; it is damaged before LoadItem.
  const std::string bytes = std::string(H) + "\r\n<a>\r\n<b ld=\"0\">\r\n<c/></b>\r\n</a>";
  auto owned = StreamOf(bytes);
  auto* memory = static_cast<rtl::TMemoryStream*>(owned.get());
  TktXMLDocument doc;
  doc.LoadFromStream(owned, true);
  ASSERT_EQ(owned.get(), nullptr);
  TktXMLItem* b = doc.Root()->GetItems(0);
  ASSERT_FALSE(b->Loaded());
  const size_t at = bytes.find("<c/>");
  memory->Memory()[at + 2] = '<';  // "<c<>"
  try {
    doc.LoadItem(b);
    FAIL() << "no error";
  } catch (const TktInvalidXMLException& e) {
    ExpectPosition({e.Offset(), e.Line(), e.Column()}, {static_cast<int64_t>(at + 2), 4, 3});
  }
  EXPECT_FALSE(b->Loaded());
  // The reader left the stream usable: once repaired, the item loads.
  memory->Memory()[at + 2] = '/';
  doc.LoadItem(b);
  EXPECT_TRUE(b->Loaded());
  EXPECT_EQ(b->Count(), 1);
}

TEST(ReaderErrorPosition, ATolerantReaderThatRaisesReportsTheBytesConsumed) {
  // The tolerant reader raises no format errors of its own; a subclass that does, here on a
  // '<' inside a tag, gets the position after the bytes read so far.
  class Refusing : public TktValuedXMLReader {
   public:
    using TktValuedXMLReader::TktValuedXMLReader;
    void HandleNestedTagStart() override { RaiseException(); }
  };
  const std::string bytes = "<?xml?>\n<a>\n  <b\n<c/></a>";
  auto stream = StreamOf(bytes);
  Refusing reader(*stream);
  TktXMLItem root;
  try {
    reader.IsReadValuedXMLRootItem(root);
    TktXMLItem item;
    reader.IsReadValuedXMLItem(item);
    FAIL() << "no error";
  } catch (const TktInvalidXMLException& e) {
    EXPECT_EQ(e.Message(), u"Invalid file format");
    ExpectPosition({e.Offset(), e.Line(), e.Column()}, PositionIn(bytes, bytes.find("<c/>") + 1));
  }
}

TEST(ReaderErrorPosition, UnknownWhenTheStreamCannotBeReadAgain) {
  // A stream that refuses to go back to its start: the offset alone is known.
  class ForwardOnly : public rtl::TMemoryStream {
   public:
    int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override {
      if (Armed && origin == rtl::TSeekOrigin::soBeginning && offset == 0)
        throw rtl::EReadError(u"no way back");
      return rtl::TMemoryStream::Seek(offset, origin);
    }
    bool Armed = false;
  } stream;
  const std::string bytes = std::string(H) + "\n<a><b<";
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  stream.Armed = true;
  TktXMLReader reader(stream);
  TktXMLItem root;
  try {
    reader.ReadHeader();
    reader.ReadRootItem(root, true);
    FAIL() << "no error";
  } catch (const TktInvalidXMLException& e) {
    ExpectPosition({e.Offset(), e.Line(), e.Column()},
                   {static_cast<int64_t>(bytes.size() - 1), 0, 0});
  }
}

}  // namespace
