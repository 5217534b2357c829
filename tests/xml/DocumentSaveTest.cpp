// TktXMLDocument::SaveToFile put through the checks every save must pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/xml/ktXML.h>
#include "support/SafeSaves.h"

namespace {

namespace fs = std::filesystem;
namespace saves = kttest::safe_saves;

// A document with a subtree swapped out to its temporary file, so that the save reads it
// back while it writes.
bool SaveDocument(const fs::path& target) {
  try {
    TktXMLDocument doc;
    doc.Root()->SetName(u"r");
    TktXMLItem* item = doc.Root()->Add(u"a");
    item->Add(u"b")->SetProp(u"k", u"v");
    item->SetUnloadable(true);
    doc.UnloadItem(item);
    doc.SaveToFile(rtl::Utf8ToString(target.string()));
    doc.LoadItem(doc.Root()->GetItems(0));
    return doc.Root()->GetItems(0)->Count() == 1;
  } catch (const rtl::Exception&) {
    return false;
  }
}

TEST(DocumentSave, IsSafeWhateverStandsInTheFolder) {
  saves::ExpectSafeSaves(SaveDocument);
}

// Whether a save to target is refused as the platform's file creation refuses a file its
// caller may not write.
bool SaveIsRefused(const fs::path& target) {
  try {
    TktXMLDocument doc;
    doc.Root()->SetName(u"r");
    doc.SaveToFile(rtl::Utf8ToString(target.string()));
    return false;
  } catch (const rtl::EFCreateError& e) {
    return rtl::StringToUtf8(e.Message()) ==
           "Cannot create file \"" + target.string() + "\". Permission denied";
  }
}

TEST(DocumentSave, AReadOnlyTargetIsRefusedAndKept) {
  saves::ExpectReadOnlyTargetRefused(SaveIsRefused);
}

TEST(DocumentSave, AnotherUsersFolderLinkIsRefused) {
  saves::ExpectForeignFolderLinkRefused(SaveDocument, SaveIsRefused);
}

TEST(DocumentSave, AFullDiskKeepsTheOldFile) {
  saves::ExpectFullDiskKeepsTheOldFile(SaveDocument);
}

TEST(DocumentSave, AMissingTemporaryFolderIsNamed) {
  kttest::TempDir dir;
  TktXMLDocument doc;
  TktXMLItem* item = doc.Root()->Add(u"a");
  item->SetUnloadable(true);
  const std::string missing = (dir / "missing").string();
  // The environment's own TMPDIR comes back however the test ends.
  struct RestoreTmpdir {
    const bool Had = std::getenv("TMPDIR") != nullptr;
    const std::string Saved = Had ? std::getenv("TMPDIR") : "";
    ~RestoreTmpdir() {
      if (Had)
        ::setenv("TMPDIR", Saved.c_str(), 1);
      else
        ::unsetenv("TMPDIR");
    }
  } restore;
  ASSERT_EQ(::setenv("TMPDIR", missing.c_str(), 1), 0);
  try {
    doc.UnloadItem(item);
    ADD_FAILURE() << "no error";
  } catch (const rtl::EFCreateError& e) {
    EXPECT_EQ(rtl::StringToUtf8(e.Message()),
              "Cannot create a temporary file in the folder \"" + missing + "/\": no such folder");
  }
}

}  // namespace
