// A tree nested a million levels deep is read, written, cleared and freed without recursion.
#include <gtest/gtest.h>

#include <doZeraDazivod23/xml/ktXML.h>
#include "XmlTestUtil.h"

namespace {

// Deep enough that one stack frame per level would be likely to exhaust an ordinary stack.
constexpr int kDepth = 1000000;

// Counts the levels below root by following first children, in a loop because recursion would fail
// at this depth. A root without children gives 0.
int Depth(const TktXMLItem& root) {
  int depth = 0;
  for (const TktXMLItem* item = &root; item->Count() > 0; item = item->GetItems(0)) ++depth;
  return depth;
}

TEST(XMLDeepTree, WriteReadClearAndFreeAMillionLevels) {
  rtl::TMemoryStream out;
  {
    TktXMLDocument doc;
    TktXMLItem* item = doc.Root();
    item->SetName(u"d");
    for (int i = 0; i < kDepth; ++i) item = item->Add(u"d");
    item->SetUnloadable(true);  // the deepest item carries the marker
    doc.SaveToStream(out);
  }
  // Each of the kDepth items above the deepest takes 7 bytes, <d> and </d>, so no indentation is
  // written; the remaining 11 don't depend on the depth.
  ASSERT_EQ(out.Size(), static_cast<int64_t>(xmltest::kHeader.size()) + 7LL * kDepth + 11);

  for (bool partial : {false, true}) {
    out.SetPosition(0);
    // Each round gets its own copy, since a partial load takes the stream over.
    auto copy = rtl::New<rtl::TMemoryStream>();
    copy->CopyFrom(out, 0);
    copy->SetPosition(0);
    rtl::Owned<rtl::TStream> stream(copy.release());
    TktXMLDocument doc;
    doc.LoadFromStream(stream, partial);
    EXPECT_EQ(Depth(*doc.Root()), kDepth);
    // The whole tree is freed through Clear, the partial one by the destructor, so both ways meet
    // the full depth.
    if (!partial) {
      doc.Clear();
      EXPECT_EQ(doc.Root()->Count(), 0);
    }
  }  // destruction of the partially loaded tree
}

TEST(XMLDeepTree, MissingEndTagsAndErrorsAtDepth) {
  std::string open = std::string(xmltest::kHeader);
  for (int i = 0; i < kDepth; ++i) open += "<a>";
  {
    auto stream = xmltest::StreamOf(open);
    TktXMLDocument doc;
    doc.LoadFromStream(stream.get(), false);  // the end of the stream closes every element
    // The first <a> is the root itself, which leaves kDepth - 1 levels below it.
    EXPECT_EQ(Depth(*doc.Root()), kDepth - 1);
  }
  auto bad = xmltest::StreamOf(open + "</b>");
  TktXMLDocument doc;
  EXPECT_THROW(doc.LoadFromStream(bad.get(), false), TktInvalidXMLException);
  // The failed load leaves no half-read tree behind.
  EXPECT_EQ(doc.Root()->Count(), 0);
}

TEST(XMLDeepTree, TolerantReaderReadsAMillionLevels) {
  class Reader : public TktValuedXMLReader {
   public:
    using TktValuedXMLReader::TktValuedXMLReader;
    void HandleNestedTagStart() override {}
  };
  std::string bytes;
  for (int i = 0; i < kDepth; ++i) bytes += "<a>";
  auto stream = xmltest::StreamOf(bytes);
  Reader reader(*stream);
  TktXMLItem root;
  EXPECT_TRUE(reader.IsReadValuedXMLItem(root));
  EXPECT_EQ(Depth(root), kDepth - 1);
}

}  // namespace
