// An XML document: build a tree, save it with one subtree marked for partial loading,
// open it again and read that subtree when it is needed.
#include <cstdio>
#include <filesystem>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/xml/ktXML.h>

int main() {
  Initialize();
  const rtl::String file =
      rtl::U((std::filesystem::temp_directory_path() / "guide-xml.xml").string());
  {
    TktXMLDocument doc;
    doc.Root()->SetName(u"library");
    TktXMLItem* books = doc.Root()->Add(u"books");
    books->SetUnloadable(true);  // stays in the file until LoadItem asks for it
    TktXMLItem* book = books->Add(u"book");
    book->SetProp(u"title", u"Fish & Chips");
    book->SetPropAsInteger(u"pages", 212);
    doc.SaveToFile(file);  // writes file.tmp, then renames it over the file
  }

  bool ok = false;
  {
    TktXMLDocument doc;
    doc.LoadFromFile(file);  // partial: "books" is read on demand
    TktXMLItem* books = doc.Root()->FindItem(u"books");
    const bool waited = !books->Loaded();
    doc.LoadItem(books);
    TktXMLItem* book = books->GetItems(0);
    std::printf("%s: %d pages\n", rtl::StringToUtf8(book->GetProp(u"title")).c_str(),
                book->GetPropAsInteger(u"pages"));
    ok = waited && book->GetProp(u"title") == u"Fish & Chips";
  }
  Finalize();
  std::filesystem::remove(rtl::StringToUtf8(file));
  return ok ? 0 : 1;
}
