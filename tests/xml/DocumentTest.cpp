// The document: files, partial loading, swapping to the temporary file and saving.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <doZeraDazivod23/core/ktCore.h>
#include <doZeraDazivod23/xml/ktXML.h>
#include "XmlTestUtil.h"

namespace {

namespace fs = std::filesystem;
using xmltest::Dump;

// Takes a document through save, load, swap-out and clear, and compares the resulting tree with an
// indented dump of it. Build makes the tree that many of the tests share, in which b and e are
// unloadable: a save to a file or a partial load leaves them swapped out, and LoadItem brings each
// back from the stream that holds it, either the source file or the temporary file. The fixture
// gives each test its own folder, so that temporary files can be counted there. Streams that count
// their own destruction show who owns the source after a load.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

rtl::String Str(const fs::path& path) {
  return rtl::U(path.string());
}

// Builds r(a(x, y=1), b*(c(d)), e*="v") where * marks unloadable items.
void Build(TktXMLItem& root) {
  // The tests reach the children by index, a at 0, b at 1 and e at 2, so anything added to this
  // tree has to come after e.
  root.SetName(u"r");
  TktXMLItem* a = root.Add(u"a");
  a->Add(u"x");
  a->Add(u"y")->SetProp(u"k", u"1");
  TktXMLItem* b = root.Add(u"b");
  b->SetUnloadable(true);
  b->Add(u"c")->Add(u"d");
  TktXMLItem* e = root.Add(u"e");
  e->SetUnloadable(true);
  e->SetValue(u"v");
}

// The dump of Build's tree with everything loaded. A swapped-out item shows "(swapped)" in place
// of "(unloadable)" and has no children below it.
constexpr const char* kBuilt =
    "r\n  a\n    x\n    y [k=\"1\"]\n  b (unloadable)\n    c\n      d\n  e =v (unloadable)\n";

class XMLDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ktxmltestXXXXXX";
    // mkdtemp writes the final name over the X characters in place, so the pattern has to be a
    // writable array and Dir can be set only after the call.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Files in the folder whose names begin with "kt" (the document's temporary files).
  int TempFiles() const {
    int n = 0;
    // rfind with position 0 can match only at the start of the name, so this is a prefix test. The
    // doc.xml that some tests save in the same folder is not counted.
    for (const auto& entry : fs::directory_iterator(Dir))
      if (entry.path().filename().string().rfind("kt", 0) == 0) ++n;
    return n;
  }

  fs::path Dir;
};

TEST_F(XMLDocumentTest, SaveToFileAndLoadFromFileKeepTheTreeWithMarkedItemsSwappedOut) {
  fs::path file = Dir / "doc.xml";
  TktXMLDocument doc;
  Build(*doc.Root());
  doc.SetAutoIndent(true);
  doc.SaveToFile(Str(file));
  EXPECT_FALSE(fs::exists(Dir / "doc.xml.tmp"));
  // No UnloadItem was called: the save itself swaps b and e out, because the document can now read
  // them from the file it has just written. The value of e still shows, only b's children are
  // gone.
  EXPECT_EQ(Dump(*doc.Root()), "r\n  a\n    x\n    y [k=\"1\"]\n  b (swapped)\n  e =v (swapped)\n");

  TktXMLDocument other;
  other.LoadFromFile(Str(file));
  // LoadFromFile loads partially, so a freshly opened document is in the same state as the one
  // that saved it.
  EXPECT_EQ(Dump(*other.Root()), Dump(*doc.Root()));
  other.LoadItem(other.Root()->GetItems(1));
  other.LoadItem(other.Root()->GetItems(2));
  EXPECT_EQ(Dump(*other.Root()), kBuilt);
  EXPECT_FALSE(other.OldVersion());
}

TEST_F(XMLDocumentTest, UnloadItemSwapsToAKtFileAndLoadItemBringsItBack) {
  TktXMLDocument doc;
  doc.SetTempDir(Str(Dir));
  Build(*doc.Root());
  TktXMLItem* b = doc.Root()->GetItems(1);
  TktXMLItem* e = doc.Root()->GetItems(2);
  doc.UnloadItem(b);
  doc.UnloadItem(e);
  doc.UnloadItem(doc.Root()->GetItems(0));  // not unloadable: nothing happens
  // Both items went into one temporary file, and the call for a made no second one.
  EXPECT_EQ(TempFiles(), 1);
  EXPECT_EQ(fs::path(rtl::StringToUtf8(doc.TempFile())).parent_path(), Dir);
  EXPECT_EQ(Dump(*doc.Root()), "r\n  a\n    x\n    y [k=\"1\"]\n  b (swapped)\n  e =v (swapped)\n");
  // e was unloaded after b and is appended behind it in that file, hence the greater offset.
  EXPECT_GT(e->GetOffset(), b->GetOffset());

  // Changes made while swapped out survive; the value comes from the swap.
  b->SetName(u"B");
  b->SetProp(u"n", u"2");
  e->SetValue(u"changed");
  doc.LoadItem(b);
  doc.LoadItem(e);
  doc.LoadItem(e);  // already loaded: nothing happens
  EXPECT_EQ(Dump(*doc.Root()),
            "r\n  a\n    x\n    y [k=\"1\"]\n  B [n=\"2\"] (unloadable)\n    c\n      d\n"
            "  e =v (unloadable)\n");

  // Swapping out again appends; Clear deletes the file.
  int64_t before = b->GetOffset();
  doc.UnloadItem(b);
  EXPECT_GT(b->GetOffset(), before);
  doc.Clear();
  EXPECT_EQ(TempFiles(), 0);
  EXPECT_EQ(doc.Root()->Count(), 0);
}

TEST_F(XMLDocumentTest, TempFileGoesToTheSystemsFolderWithoutTempDir) {
  TktXMLDocument doc;
  doc.SetTempDir(Str(Dir / "missing"));
  Build(*doc.Root());
  doc.UnloadItem(doc.Root()->GetItems(1));
  fs::path temp = rtl::StringToUtf8(doc.TempFile());
  // The temporary folder's name ends in a separator, and parent_path strips it: "/tmp/" becomes
  // "/tmp", which is what the parent of the file's own path looks like. Without the separator the
  // right side would be the folder above.
  EXPECT_EQ(temp.parent_path(), fs::path(rtl::StringToUtf8(ktGetTemporaryFolder())).parent_path());
  EXPECT_EQ(temp.filename().string().rfind("kt", 0), 0u);
  EXPECT_TRUE(fs::exists(temp));
  doc.Clear();
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(XMLDocumentTest, TempFileIsDeletedWithTheDocument) {
  {
    // The inner block ends the document's life before the last count. Clear is not called, so it
    // is the destructor that has to delete the file.
    TktXMLDocument doc;
    doc.SetTempDir(Str(Dir));
    Build(*doc.Root());
    doc.UnloadItem(doc.Root()->GetItems(1));
    EXPECT_EQ(TempFiles(), 1);
  }
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(XMLDocumentTest, SaveToStreamWritesSwappedOutSubtreesInFullAndLeavesThemSwappedOut) {
  TktXMLDocument doc;
  doc.SetTempDir(Str(Dir));
  Build(*doc.Root());
  // Written while everything is still loaded, this is the reference that the save with two
  // swapped-out items must match byte for byte.
  std::string full = xmltest::Write(*doc.Root(), false);
  doc.UnloadItem(doc.Root()->GetItems(1));
  doc.UnloadItem(doc.Root()->GetItems(2));
  std::string swapped = Dump(*doc.Root());
  rtl::TMemoryStream out;
  doc.SaveToStream(out);
  EXPECT_EQ(xmltest::BytesOf(out), full);
  // The save has to read b and e back to write them, yet the tree must look the same afterwards.
  // Otherwise each save would bring into memory what had been swapped out.
  EXPECT_EQ(Dump(*doc.Root()), swapped);
}

TEST_F(XMLDocumentTest, UnloadItemKeepsSwappedOutItemsBelowIt) {
  TktXMLDocument doc;
  doc.SetTempDir(Str(Dir));
  Build(*doc.Root());
  TktXMLItem* outer = doc.Root()->Add(u"outer");
  outer->SetUnloadable(true);
  TktXMLItem* inner = outer->Add(u"inner");
  inner->SetUnloadable(true);
  inner->Add(u"leaf")->SetProp(u"q", u"1");
  doc.UnloadItem(inner);
  // inner is already swapped out when outer follows, so the save below can reach leaf only if
  // unloading outer kept what inner had in the temporary file.
  doc.UnloadItem(outer);
  rtl::TMemoryStream out;
  doc.SaveToStream(out);
  // Read back with its children, inner loses its marker, as every subtree read back does.
  std::string bytes = xmltest::BytesOf(out);
  EXPECT_NE(bytes.find("<outer ld=\"0\"><inner><leaf q=\"1\"/></inner></outer>"), std::string::npos)
      << bytes;
}

// Counts the streams that are freed.
int gFreed = 0;
// Reports its destruction through a global because the test can't ask a stream that is gone. The
// tests that read gFreed set it to 0 first, so counts from an earlier test don't carry over.
class CountedStream : public rtl::TMemoryStream {
 public:
  ~CountedStream() override { ++gFreed; }
};

rtl::Owned<rtl::TStream> CountedOf(std::string_view bytes) {
  auto stream = rtl::New<CountedStream>();
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing leaves the position at the end, and a load reads from the current position.
  stream->SetPosition(0);
  return stream;
}

TEST_F(XMLDocumentTest, PartialLoadTakesTheStreamOverAndClearFreesIt) {
  TktXMLItem tree;
  Build(tree);
  // The extra text after the root shows that a load stops at the end of the root element and does
  // not object to what follows.
  std::string bytes = xmltest::Write(tree, false) + "trailing";
  gFreed = 0;
  TktXMLDocument doc;
  auto stream = CountedOf(bytes);
  doc.LoadFromStream(stream, true);
  // The stream is passed by reference and moved into the document, which needs it later to read b
  // and e.
  EXPECT_EQ(stream, nullptr);
  doc.LoadItem(doc.Root()->GetItems(1));
  EXPECT_EQ(Dump(*doc.Root()),
            "r\n  a\n    x\n    y [k=\"1\"]\n  b (unloadable)\n    c\n      d\n"
            "  e =v (swapped)\n");
  // Loading b does not end the need for the stream, since e is still swapped out in it.
  EXPECT_EQ(gFreed, 0);
  doc.Clear();
  EXPECT_EQ(gFreed, 1);

  // Without partial loading the caller keeps the stream, standing after the root.
  auto kept = CountedOf(bytes);
  doc.LoadFromStream(kept, false);
  ASSERT_NE(kept, nullptr);
  // "trailing" has 8 characters, so the position just behind the root is the size less 8.
  EXPECT_EQ(kept->Position(), static_cast<int64_t>(bytes.size() - 8));
  // A full load reads b and e at once and leaves them without the unloadable mark, unlike the
  // partial load above.
  EXPECT_EQ(Dump(*doc.Root()), "r\n  a\n    x\n    y [k=\"1\"]\n  b\n    c\n      d\n  e =v\n");
}

TEST_F(XMLDocumentTest, FailedLoadLeavesTheStreamWithTheCallerAndThePartialTree) {
  TktXMLDocument doc;
  // The closing tag of c does not match the open b, so the load fails after a is complete and
  // before b is.
  std::string bytes = std::string(xmltest::kHeader) + "<r><a/><b></c></r>";
  gFreed = 0;
  auto stream = CountedOf(bytes);
  EXPECT_THROW(doc.LoadFromStream(stream, true), TktInvalidXMLException);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(gFreed, 0);
  EXPECT_EQ(Dump(*doc.Root()), "r\n  a\n");
}

TEST_F(XMLDocumentTest, LoadReplacesTheWholeRoot) {
  TktXMLDocument doc;
  doc.Root()->SetData(u"old", u"o=\"1\"", u"old value");
  doc.Root()->SetUnloadable(true);
  auto stream = xmltest::StreamOf(std::string(xmltest::kHeader) + "<new/>");
  doc.LoadFromStream(stream.get(), false);
  // Name, attributes, value and the unloadable mark of the old root must all be gone, though the
  // new root supplies only a name.
  EXPECT_EQ(Dump(*doc.Root()), "new\n");
}

TEST_F(XMLDocumentTest, PartiallyLoadedDocumentSwapsToATempFileAndKeepsBothApart) {
  fs::path file = Dir / "doc.xml";
  {
    TktXMLDocument writer;
    Build(*writer.Root());
    TktXMLItem* f = writer.Root()->Add(u"f");
    f->SetUnloadable(true);
    f->Add(u"g");
    // The writer goes out of scope after this and lets go of the file, which it would otherwise
    // keep open to read its swapped-out items.
    writer.SaveToFile(Str(file));
  }
  TktXMLDocument doc;
  doc.SetTempDir(Str(Dir));
  doc.LoadFromFile(Str(file));
  // b stays in the file; f is read from the file and swapped out again to the temp file.
  TktXMLItem* f = doc.Root()->GetItems(3);
  doc.LoadItem(f);
  // h never gets into doc.xml, so finding it in the saved result proves that f was read from the
  // temporary file, while b and e came from doc.xml.
  f->Add(u"h");
  doc.UnloadItem(f);
  EXPECT_EQ(TempFiles(), 1);

  rtl::TMemoryStream out;
  doc.SaveToStream(out);
  out.SetPosition(0);
  TktXMLDocument check;
  check.LoadFromStream(&out, false);
  EXPECT_EQ(Dump(*check.Root()),
            "r\n  a\n    x\n    y [k=\"1\"]\n  b\n    c\n      d\n  e =v\n  f\n    g\n    h\n");

  // The save has just read from both streams. Loading b and f now shows that their offsets still
  // lead to the right places.
  doc.LoadItem(doc.Root()->GetItems(1));
  doc.LoadItem(f);
  EXPECT_EQ(doc.Root()->GetItems(1)->GetItems(0)->Name(), u"c");
  EXPECT_EQ(f->Count(), 2);
  doc.Clear();
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(XMLDocumentTest, SaveToFileOverItsOwnSourceReplacesItAndReloads) {
  fs::path file = Dir / "doc.xml";
  TktXMLDocument doc;
  Build(*doc.Root());
  doc.SaveToFile(Str(file));
  doc.Root()->Add(u"z");
  // This save reads b and e from the very file it replaces, so the old content has to stay
  // readable until the new file is complete.
  doc.SaveToFile(Str(file));
  EXPECT_EQ(doc.Root()->Count(), 4);
  // b is now read from the new file; an offset kept from the old one could point to the wrong
  // place.
  doc.LoadItem(doc.Root()->GetItems(1));
  EXPECT_EQ(doc.Root()->GetItems(1)->Count(), 1);
  std::string bytes = ReadFile(file);
  EXPECT_NE(bytes.find("<z/>"), std::string::npos);
  EXPECT_NE(bytes.find("<b ld=\"0\"><c><d/></c></b>"), std::string::npos);
}

TEST_F(XMLDocumentTest, SaveToFileLeavesOldFileAndDocumentWhenWritingFails) {
  fs::path file = Dir / "doc.xml";
  TktXMLDocument doc;
  Build(*doc.Root());
  doc.SaveToFile(Str(file));
  std::string old = ReadFile(file);

  // The temporary file cannot be created: its folder is gone.
  fs::path gone = Dir / "gone" / "doc.xml";
  EXPECT_THROW(doc.SaveToFile(Str(gone)), rtl::EFCreateError);
  // A save that fails elsewhere must not touch the file the document came from, which still holds
  // b and e.
  EXPECT_EQ(ReadFile(file), old);

  // Whatever stands at the .tmp name is left alone: a save writes a file of another name.
  fs::create_directory(Dir / "doc.xml.tmp");
  doc.Root()->Add(u"z");
  doc.SaveToFile(Str(file));
  EXPECT_NE(ReadFile(file).find("<z/>"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(Dir / "doc.xml.tmp"));
  doc.LoadItem(doc.Root()->GetItems(1));
  EXPECT_EQ(doc.Root()->GetItems(1)->Count(), 1);
}

TEST_F(XMLDocumentTest, SaveToFileRaisesWhenTheReplaceFailsAndKeepsEverything) {
  fs::path source = Dir / "doc.xml";
  TktXMLDocument doc;
  doc.SetTempDir(Str(Dir));
  Build(*doc.Root());
  doc.SaveToFile(Str(source));
  // The save has put b and e into doc.xml. Marking and unloading a afterwards sends it to the
  // temporary file, so the failing save has two streams to preserve.
  doc.Root()->GetItems(0)->SetUnloadable(true);
  doc.UnloadItem(doc.Root()->GetItems(0));  // now both a source and a temp file
  ASSERT_FALSE(doc.TempFile().empty());

  // A folder that is not empty cannot be replaced by a file.
  fs::path target = Dir / "target";
  fs::create_directories(target / "inside");
  EXPECT_THROW(doc.SaveToFile(Str(target)), rtl::EOSError);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_FALSE(fs::exists(Dir / "target.tmp"));

  // The document still reads its swapped-out items from both streams.
  for (int i = 0; i < 3; ++i) doc.LoadItem(doc.Root()->GetItems(i));
  // a comes back from the temporary file, b and e from doc.xml.
  EXPECT_EQ(Dump(*doc.Root()),
            "r\n  a (unloadable)\n    x\n    y [k=\"1\"]\n  b (unloadable)\n"
            "    c\n      d\n  e =v (unloadable)\n");
}

TEST_F(XMLDocumentTest, LoadFromFileOfAnotherFormatRaisesAndClosesTheFile) {
  fs::path file = Dir / "bad.xml";
  // Well-formed, but without the XML header that a document needs to be accepted.
  WriteFile(file, "<root/>");
  TktXMLDocument doc;
  try {
    doc.LoadFromFile(Str(file));
    FAIL();
  } catch (const TktInvalidXMLException& e) {
    EXPECT_EQ(e.Message(), u"Invalid file format");
  }
  // An exclusive open fails while anyone still holds the file.
  EXPECT_NO_THROW(rtl::TFileStream(Str(file), rtl::fmOpenReadWrite | rtl::fmShareExclusive));
  EXPECT_THROW(doc.LoadFromFile(Str(Dir / "missing.xml")), rtl::EFOpenError);
}

TEST_F(XMLDocumentTest, PartiallyLoadedFileIsHeldAgainstWriters) {
  fs::path file = Dir / "doc.xml";
  TktXMLDocument doc;
  Build(*doc.Root());
  doc.SaveToFile(Str(file));
  // After a save the document keeps the file open, because b and e are to be read from it later.
  // Clear drops them and the file with them.
  EXPECT_THROW(rtl::TFileStream(Str(file), rtl::fmOpenReadWrite | rtl::fmShareExclusive),
               rtl::EFOpenError);
  doc.Clear();
  EXPECT_NO_THROW(rtl::TFileStream(Str(file), rtl::fmOpenReadWrite | rtl::fmShareExclusive));
}

TEST_F(XMLDocumentTest, OldVersionFollowsTheHeader) {
  TktXMLDocument doc;
  auto old = xmltest::StreamOf("<?xml version=\"1.0\"?><a/>");
  doc.LoadFromStream(old.get(), false);
  EXPECT_TRUE(doc.OldVersion());
  auto current = xmltest::StreamOf(std::string(xmltest::kHeader) + "<a/>");
  // Loading into the same document shows that the flag is set anew by each load, not kept from the
  // older header.
  doc.LoadFromStream(current.get(), false);
  EXPECT_FALSE(doc.OldVersion());
}

TEST_F(XMLDocumentTest, SavedFilesAreWellFormedForXmllint) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xmllint is not installed";
  TktXMLDocument doc;
  Build(*doc.Root());
  TktXMLItem* text = doc.Root()->Add(u"T\u00e9xt");
  // Covers markup characters, quotes, line ends, a tab, and characters of two, three and four
  // bytes in UTF-8.
  text->SetProp(u"q", u"<\"&'>\r\n\t\u00e9\u20ac\U0001F600");
  // SetProp escapes what it is given, while an item's value is stored as XML text, so here the
  // test escapes it first.
  text->SetValue(ktxStrToXML(u"a < b & \u00e9"));
  for (bool indent : {false, true}) {
    fs::path file = Dir / (indent ? "indent.xml" : "plain.xml");
    // On the second pass b and e are swapped out in plain.xml, so indent.xml is written partly
    // from that file.
    doc.SetAutoIndent(indent);
    doc.SaveToFile(Str(file));
    EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0) << indent;
  }
}

}  // namespace
