// Saving and loading a small document over streams that fail at every read and write, and
// saving it to files that cannot be written whole.
#include <gtest/gtest.h>

#include <set>

#include <doZeraDazivod23/xml/ktXML.h>
#include "support/FaultStream.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;
using kttest::FaultPlan;
using kttest::SweepFaults;
using kttest::TFaultStream;

// r(head, a*(b(c...)), list*(item...), tail=v) where * marks subtrees that a partial load
// leaves in the file; large enough for the writer to make several pieces.
void Build(TktXMLItem& root, int items) {
  root.SetName(u"r");
  root.SetProp(u"version", u"2");
  root.Add(u"head")->SetProp(u"title", u"faults & \"quotes\"");
  TktXMLItem* a = root.Add(u"a");
  a->SetUnloadable(true);
  a->Add(u"b")->Add(u"c")->SetValue(u"deep");
  TktXMLItem* list = root.Add(u"list");
  list->SetUnloadable(true);
  for (int i = 0; i < items; ++i) {
    TktXMLItem* item = list->Add(u"item");
    item->SetPropAsInteger(u"n", i);
    item->SetValue(u"item-" + rtl::U(std::to_string(i)));  // text content keeps no blanks
  }
  root.Add(u"tail")->SetValue(u"v");
}

std::string Saved(TktXMLDocument& doc) {
  rtl::TMemoryStream out;
  doc.SaveToStream(out);
  return {reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())};
}

rtl::String Str(const fs::path& path) {
  return rtl::U(path.string());
}

TEST(DocumentFaults, SaveToStreamRaisesEveryFailureAndKeepsTheDocument) {
  TktXMLDocument built;
  Build(*built.Root(), 400);
  const std::string expected = Saved(built);

  // The same tree partially loaded: saving reads the marked subtrees back from the source.
  FaultPlan plan;
  TktXMLDocument partial;
  {
    rtl::Owned<rtl::TStream> source = rtl::New<TFaultStream>(plan, expected);
    partial.LoadFromStream(source, true);
    ASSERT_EQ(source, nullptr);
    ASSERT_FALSE(partial.Root()->GetItems(2)->Loaded());
  }

  for (TktXMLDocument* doc : {&built, &partial}) {
    SCOPED_TRACE(doc == &built ? "tree in memory" : "partially loaded");
    const FaultPlan clean = SweepFaults(
        plan,
        [&] {
          TFaultStream out(plan);
          doc->SaveToStream(out);
          EXPECT_TRUE(kttest::SameBytes(out.Bytes(), expected));
        },
        [&](const std::string& label) {
          EXPECT_TRUE(kttest::SameBytes(Saved(*doc), expected)) << label;
        });
    EXPECT_GE(clean.Writes, 3);
    EXPECT_EQ(clean.Reads > 0, doc == &partial);
  }
}

TEST(DocumentFaults, LoadFromStreamRaisesEveryReadFailureAndTheCallerKeepsTheStream) {
  TktXMLDocument built;
  // Large enough for several reads of the reader's largest read-ahead (64 KiB).
  Build(*built.Root(), 8000);
  const std::string bytes = Saved(built);
  for (bool partialLoad : {false, true}) {
    SCOPED_TRACE(partialLoad ? "partial load" : "whole load");
    std::string expected;
    {
      rtl::TMemoryStream source;
      source.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      source.SetPosition(0);
      TktXMLDocument doc;
      doc.LoadFromStream(&source, false);
      expected = Saved(doc);
    }
    if (partialLoad) expected = bytes;  // the marked subtrees keep their markers
    FaultPlan plan;
    bool kept = false;
    const FaultPlan clean = SweepFaults(
        plan,
        [&] {
          rtl::Owned<rtl::TStream> source = rtl::New<TFaultStream>(plan, bytes);
          TktXMLDocument doc;
          kept = false;
          try {
            doc.LoadFromStream(source, partialLoad);
          } catch (...) {
            kept = source != nullptr;
            throw;
          }
          // Saving reads the source of a partial load again: not part of the sweep.
          plan.Unwatched([&] { EXPECT_TRUE(kttest::SameBytes(Saved(doc), expected)); });
        },
        [&](const std::string& label) { EXPECT_TRUE(kept) << label; });
    EXPECT_GE(clean.Reads, 3);
  }
}

class DocumentFileFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    TktXMLDocument old;
    Build(*old.Root(), 300);
    old.SaveToFile(Str(File));
    OldBytes = kttest::ReadFile(File);
  }

  kttest::TempDir Dir;
  fs::path File = Dir / "doc.xml";
  std::string OldBytes;
};

TEST_F(DocumentFileFaults, SaveToFileOnAFullDiskKeepsTheOldFile) {
  // Loaded from the file it replaces, and changed: the save reads the old file's marked
  // subtrees while it writes the new one.
  TktXMLDocument doc;
  doc.LoadFromFile(Str(File));
  doc.Root()->Add(u"added")->SetProp(u"k", u"1");
  const std::string expected = Saved(doc);

  FaultPlan plan;
  TFaultStream probe(plan);
  doc.SaveToStream(probe);
  std::set<int64_t> limits = {0};
  for (int64_t end : plan.WriteEnds) {
    if (end - 1 < probe.Size()) limits.insert(end - 1);
    if (end < probe.Size()) limits.insert(end);
  }
  ASSERT_GE(limits.size(), 4u);

  const int descriptors = kttest::OpenDescriptors();
  for (int64_t limit : limits) {
    SCOPED_TRACE("files limited to " + std::to_string(limit) + " of " +
                 std::to_string(expected.size()) + " bytes");
    {
      kttest::FileSizeLimit full(limit);
      EXPECT_THROW(doc.SaveToFile(Str(File)), rtl::EWriteError);
    }
    EXPECT_TRUE(kttest::SameBytes(kttest::ReadFile(File), OldBytes));
    EXPECT_FALSE(fs::exists(Dir / "doc.xml.tmp"));
    EXPECT_EQ(kttest::OpenDescriptors(), descriptors);
    EXPECT_TRUE(kttest::SameBytes(Saved(doc), expected));
  }
  doc.SaveToFile(Str(File));
  EXPECT_TRUE(kttest::SameBytes(kttest::ReadFile(File), expected));
  EXPECT_TRUE(kttest::SameBytes(Saved(doc), expected));
}

TEST_F(DocumentFileFaults, SaveToFileThatCannotCreateOrReplaceKeepsWhatWasThere) {
  struct Case {
    const char* name;
    fs::path blocked;  // a folder in the way
    fs::path target;
    bool createFails;  // else the rename fails
  };
  const Case cases[] = {
      {"the target's folder is a file's name", Dir / "folder", Dir / "folder" / "inside" / "x",
       true},
      {"the target is a folder", Dir / "folder", Dir / "folder", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory(c.blocked);
    kttest::WriteFile(c.blocked / "inside", "kept");
    TktXMLDocument doc;
    doc.LoadFromFile(Str(File));
    doc.Root()->Add(u"added");
    const std::string expected = Saved(doc);
    if (c.createFails) {
      EXPECT_THROW(doc.SaveToFile(Str(c.target)), rtl::EFCreateError);
    } else {
      EXPECT_THROW(doc.SaveToFile(Str(c.target)), rtl::EOSError);
      EXPECT_FALSE(fs::exists(c.target.string() + ".tmp"));
    }
    EXPECT_TRUE(kttest::SameBytes(kttest::ReadFile(File), OldBytes));
    EXPECT_EQ(kttest::ReadFile(c.blocked / "inside"), "kept");
    EXPECT_TRUE(kttest::SameBytes(Saved(doc), expected));
    fs::remove_all(c.blocked);
  }
}

}  // namespace
