// Reading string resource files: from streams, files, 8-bit text and module resources.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <doZeraDazivod23/localization/ktResources.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>
#include <doZeraDazivod23/xml/ktXML.h>
#include "LocalizationSupport.h"

namespace {

namespace fs = std::filesystem;
using kttest::CountingListener;

const fs::path kData = fs::path(KT_TEST_DATA) / "localization";

// Binary mode keeps the CR LF bytes as they are on disk. A file that cannot be opened gives an
// empty string, not an error, so the comparison with it is what fails.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The narrow form of the path is taken as UTF-8 and converted to the library's own string type,
// which LoadFromFile and TFileStream are given.
rtl::String Path(const fs::path& path) {
  return rtl::Utf8ToString(path.string());
}

// A store that counts its UpdateResources calls.
class CountingStore : public TktStringResources {
  RTL_CLASS(CountingStore, TktStringResources)
 public:
  // Does not call the base, so a load has no effect here beyond the count. The tests use the count
  // to tell a load that ran to its end (1) from one that was ignored or broken off (0).
  void UpdateResources() override { ++Updates; }
  int Updates = 0;
};

// GoogleTest builds a new fixture for each test, so every test starts with an empty store, code
// page 0 and a listener count of 0.
class ResourceFile : public ::testing::Test {
 protected:
  void SetUp() override { Store->AddListener(Listener); }

  // Feeds the XML through a memory stream as raw bytes. Writing leaves the position at the end, so
  // it is set back to 0 before the store reads. Errors of the store pass through to the test.
  void Load(const std::string& xml) {
    auto stream = rtl::New<rtl::TMemoryStream>();
    stream->WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
    stream->SetPosition(0);
    Store->LoadFromStream(*stream);
  }

  CountingListener Listener;  // outlives the store
  // Members are destroyed in reverse order of declaration. The store holds a reference to Listener
  // after SetUp, so it must stay below it.
  rtl::Owned<CountingStore> Store = rtl::New<CountingStore>();
};

const std::string kHeader = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)";

TEST_F(ResourceFile, TheWritersAutoIndentFileLoads) {
  // The fixture is exactly what the library's writer makes of the tree with AutoIndent.
  auto document = rtl::New<TktXMLDocument>();
  document->SetAutoIndent(true);
  TktXMLItem& root = *document->Root();
  root.SetName(u"Resources");
  root.SetProp(u"CodePage", u"1252");
  // A text is escaped once here, on top of what the XML writer does to property values, because
  // the store unescapes a text once more after parsing. Names get no such second pass and are
  // therefore set plain.
  auto addText = [&](const rtl::String& name, const rtl::String& text) {
    TktXMLItem* item = root.Add(u"StrRes");
    item->SetProp(u"Name", name);
    item->SetProp(u"Text", ktxStrToXML(text));
  };
  addText(u"2600", u"About");
  addText(u"2601", u"Fish & Chips");
  addText(u"2602", u"Caf\u00e9");
  // The bang is stored in the file as it stands. Get strips it, which is why "Close" is expected
  // below.
  addText(u"2603", u"!Close");
  root.Add(u"Comment")->SetProp(u"Text", u"not a text of the store");
  addText(u"Caption", u"Line 1\r\nLine 2");
  rtl::TMemoryStream written;
  document->SaveToStream(written);
  const std::string fixture = ReadFile(kData / "autoindent.xml");
  // Compares byte for byte, line ends included. ASSERT stops the test here, so the load below runs
  // on a fixture that is known to match the tree built above.
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(written.Memory()),
                        static_cast<size_t>(written.Size())),
            fixture);

  Store->LoadFromFile(Path(kData / "autoindent.xml"));
  // Five entries give one notification, because the load holds the update lock and tells the
  // listeners when it lets go.
  EXPECT_EQ(Listener.Count, 1);
  EXPECT_EQ(Store->Updates, 1);
  EXPECT_EQ(Store->CodePage(), 1252);
  // The tree has six children under the root. The Comment item is not a StrRes, so five names
  // remain.
  EXPECT_EQ(Store->Names().size(), 5u);
  EXPECT_EQ(Store->Get(2600), u"About");
  EXPECT_EQ(Store->Get(2601), u"Fish & Chips");
  EXPECT_EQ(Store->Get(2602), u"Caf\u00e9");
  EXPECT_EQ(Store->Get(2603), u"Close");
  EXPECT_EQ(Store->Get(u"Caption"), u"Line 1\r\nLine 2");
}

struct LoadCase {
  // Shown in failure messages and also turned into the name of the test case, so it must differ
  // from case to case.
  const char* Path;  // what the case exercises
  std::string Body;  // after the header
  int CodePage;      // expected afterwards (the store starts at 0)
  int Notifications;
  int Updates;
  // The number of entries is compared as well, so a stray entry in the store fails the case even
  // though its name is not listed here.
  std::vector<std::pair<rtl::String, rtl::String>> Entries;  // name, text by Get; the whole store
};

class ResourceFileCases : public ResourceFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ResourceFileCases, Load) {
  const LoadCase& c = GetParam();
  Load(kHeader + c.Body);
  EXPECT_EQ(Store->CodePage(), c.CodePage);
  EXPECT_EQ(Listener.Count, c.Notifications);
  EXPECT_EQ(Store->Updates, c.Updates);
  EXPECT_FALSE(Store->IsUpdateLocked());
  // Get answers a missing name with the name itself, so the texts alone could not show that an
  // entry is absent or extra. The count has to match before they are compared.
  ASSERT_EQ(Store->Names().size(), c.Entries.size());
  for (const auto& [name, text] : c.Entries) EXPECT_EQ(Store->Get(name), text) << c.Path;
}

// A foreign root is ignored as a whole, its CodePage too. A Resources root without usable texts
// still sets the code page and runs UpdateResources, but tells no listener, since no entry
// changed. In the last case the parser turns the text into "&lt;&amp;&#65;", and the store's
// second pass makes "<&A" of it. The name "a&#38;#38;b" goes through the parser alone and stays
// "a&#38;b".
INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceFileCases,
    ::testing::Values(
        LoadCase{"other root",
                 R"(<Strings CodePage="1251"><StrRes Name="a" Text="b"/></Strings>)",
                 0,
                 0,
                 0,
                 {}},
        LoadCase{
            "root without texts", R"(<Resources CodePage="1251"></Resources>)", 1251, 0, 1, {}},
        LoadCase{"names ignore case",
                 R"(<RESOURCES CodePage="-5"><strres Name="a" Text="1"/></RESOURCES>)",
                 -5,
                 1,
                 1,
                 {{u"a", u"1"}}},
        LoadCase{
            "later entry wins",
            R"(<Resources CodePage="1"><StrRes Name="a" Text="1"/><StrRes Name="a" Text="2"/></Resources>)",
            1,
            1,
            1,
            {{u"a", u"2"}}},
        LoadCase{
            "nested and foreign items ignored",
            R"(<Resources CodePage="1"><StrRes Name="a" Text="1"><StrRes Name="b" Text="2"/></StrRes>)"
            R"(<Other Name="c" Text="3"/></Resources>)",
            1,
            1,
            1,
            {{u"a", u"1"}}},
        LoadCase{
            "nameless and empty texts skipped",
            R"(<Resources CodePage="1"><StrRes Text="1"/><StrRes Name="b" Text=""/><StrRes Name="c"/></Resources>)",
            1,
            0,
            1,
            {}},
        LoadCase{
            "text unescaped twice, name once",
            R"(<Resources CodePage="1"><StrRes Name="a&#38;#38;b" Text="&#38;lt;&amp;amp;&#38;#65;"/></Resources>)",
            1,
            1,
            1,
            {{u"a&#38;b", u"<&A"}}}),
    [](const ::testing::TestParamInfo<LoadCase>& param) {
      // GoogleTest accepts letters, digits and underscores in these names, so "other root" becomes
      // "other_root".
      std::string name;
      for (const char* p = param.param.Path; *p; ++p) name += std::isalnum(*p) ? *p : '_';
      return name;
    });

TEST_F(ResourceFile, BadInputReachesTheCallerWithTheLockReleasedAndEarlierEntriesKept) {
  struct Case {
    const char* Path;
    std::string Xml;
    // Also decides the expected notifications: one if an entry was stored before the error,
    // otherwise none.
    int Stored;  // entries kept
  };
  // CodePage is read before the entries, so a missing one leaves "a" unstored. In the last case
  // the parser delivers "&#xZZ;" for "b" and the second unescaping raises. By then "a" is in the
  // store, while "c" is not reached.
  for (const Case& c : {
           Case{"malformed XML", kHeader + R"(<Resources CodePage="1"><StrRes Name="a" Text="1")",
                0},
           Case{"no header", R"(<Resources CodePage="1"/>)", 0},
           Case{"CodePage missing",
                kHeader + R"(<Resources><StrRes Name="a" Text="1"/></Resources>)", 0},
           Case{"CodePage not a number", kHeader + R"(<Resources CodePage="utf8"/>)", 0},
           Case{
               "bad reference in the second text",
               kHeader +
                   R"(<Resources CodePage="7"><StrRes Name="a" Text="1"/>)"
                   R"(<StrRes Name="b" Text="&#38;#xZZ;"/><StrRes Name="c" Text="3"/></Resources>)",
               1},
       }) {
    // Each case gets its own store and listener, so counts and entries do not add up over the
    // loop. The listener comes first because it must outlive the store.
    CountingListener listener;
    auto store = rtl::New<CountingStore>();
    store->AddListener(listener);
    auto stream = rtl::New<rtl::TMemoryStream>();
    stream->WriteBuffer(c.Xml.data(), static_cast<int64_t>(c.Xml.size()));
    stream->SetPosition(0);
    EXPECT_THROW(store->LoadFromStream(*stream), rtl::Exception) << c.Path;
    EXPECT_FALSE(store->IsUpdateLocked()) << c.Path;
    EXPECT_EQ(store->Updates, 0) << c.Path;
    EXPECT_EQ(static_cast<int>(store->Names().size()), c.Stored) << c.Path;
    // Releasing the lock on the way out still delivers the pending change, so the listener learns
    // of the kept entry although the load failed and UpdateResources was skipped.
    EXPECT_EQ(listener.Count, c.Stored > 0 ? 1 : 0) << c.Path;
  }
}

TEST_F(ResourceFile, ErrorsKeepTheirKinds) {
  EXPECT_THROW(Load(kHeader + "<Resources CodePage=\"1\"><a></b></Resources>"),
               TktInvalidXMLException);
  // Caught by hand, not with EXPECT_THROW, because the message has to be examined: it must quote
  // the text that is no number.
  try {
    Load(kHeader + R"(<Resources CodePage="twelve"/>)");
    ADD_FAILURE() << "no error";
  } catch (const rtl::EConvertError& e) {
    EXPECT_NE(e.Message().find(u"twelve"), rtl::String::npos);
  }
  // Neither failed load touched the code page; it keeps its starting value.
  EXPECT_EQ(Store->CodePage(), 0);
}

// Pins the order at the end of a load: entries stored, lock released, listeners told, then
// UpdateResources. An exception from a listener leaves before the last step, while the entry stays
// in the store.
TEST_F(ResourceFile, AListenerErrorAtTheEndOfAFileSkipsUpdateResources) {
  Listener.OnChanged = [](TktStringResources&) { throw std::runtime_error("listener failed"); };
  EXPECT_THROW(Load(kHeader + R"(<Resources CodePage="1"><StrRes Name="a" Text="1"/></Resources>)"),
               std::runtime_error);
  EXPECT_FALSE(Store->IsUpdateLocked());
  EXPECT_EQ(Store->Updates, 0);
  EXPECT_EQ(Store->Get(u"a"), u"1");
}

// A path that names no file is passed over silently: no exception, no notification and no
// UpdateResources call. A caller cannot tell it from a load by an error.
TEST_F(ResourceFile, LoadFromFileOfNoFileDoesNothing) {
  Store->LoadFromFile(Path(kData / "no-such-file.xml"));
  Store->LoadFromFile(Path(kData));  // a folder is no file either
  EXPECT_EQ(Listener.Count, 0);
  EXPECT_EQ(Store->Updates, 0);
}

TEST_F(ResourceFile, LoadFromFileReadsAFileThatAnotherHolderIsWriting) {
  // The stream stays open during the load and denies no sharing, so LoadFromFile has to manage
  // with a file that is open elsewhere.
  rtl::TFileStream writer(Path(kData / "autoindent.xml"), rtl::fmOpenRead | rtl::fmShareDenyNone);
  Store->LoadFromFile(Path(kData / "autoindent.xml"));
  EXPECT_EQ(Store->Get(2600), u"About");
}

TEST_F(ResourceFile, AddXMLTakesTextInTheSystemCodePage) {
  // 0xE9 is e-acute in the default 8-bit code page (1252).
  Store->AddXML(kHeader +
                "<Resources CodePage=\"1252\"><StrRes Name=\"n\" Text=\"Caf\xE9\"/></Resources>");
  // The header says utf-8, in which a single E9 before a quote is malformed. The right letter
  // comes out because the 8-bit text is converted from the code page before it is parsed.
  EXPECT_EQ(Store->Get(u"n"), u"Caf\u00e9");
  EXPECT_EQ(Store->Updates, 1);
  EXPECT_EQ(Listener.Count, 1);
}

TEST_F(ResourceFile, AddFormResourceReadsAModulesRawDataResource) {
  // Static, because the resource entries below hold a pointer to these bytes, which must stay
  // valid while the module is registered.
  static const std::string xml =
      kHeader +
      R"(<Resources CodePage="1250"><StrRes Name="form" Text="From a module"/></Resources>)";
  winapi::TModuleInfo info;
  info.Name = u"localization-test-resources";
  info.Resources.push_back({winapi::RT_RCDATA, u"STRINGS",
                            reinterpret_cast<const unsigned char*>(xml.data()), xml.size()});
  // The same bytes under another type, so that asking for PICTURE fails on the resource type and
  // not on the contents.
  info.Resources.push_back({winapi::RT_BITMAP, u"PICTURE",
                            reinterpret_cast<const unsigned char*>(xml.data()), xml.size()});
  const winapi::HMODULE module = winapi::RegisterModule(info);

  // The resource was registered as "STRINGS"; its name is found regardless of case.
  Store->AddFormResource(module, u"strings");
  EXPECT_EQ(Store->Get(u"form"), u"From a module");
  EXPECT_EQ(Store->CodePage(), 1250);
  EXPECT_THROW(Store->AddFormResource(module, u"MISSING"), rtl::EResNotFound);
  EXPECT_THROW(Store->AddFormResource(module, u"PICTURE"), rtl::EResNotFound);
  // The one notification belongs to the successful load. The two failed lookups raised before
  // anything in the store changed.
  EXPECT_EQ(Listener.Count, 1);
  winapi::UnregisterModule(module);
}

// A store with another help file; the constructor must reach this override.
class OtherHelpStore : public TktStringResources {
  RTL_CLASS(OtherHelpStore, TktStringResources)
 public:
  rtl::String GetHelpFileName() override { return u"Other.help"; }
};

// In C++ a virtual call made inside a base constructor runs the base version, so a plain call
// there could not yield "Other.help". The other expectations fix the state of a new store: code
// page 0, no language, no topics, unlocked.
TEST(StoreConstruction, HelpFileComesFromTheMostDerivedClass) {
  EXPECT_EQ(rtl::New<TktStringResources>()->HelpFile(), u"RUZazo.vov");
  auto store = rtl::New<OtherHelpStore>();
  EXPECT_EQ(store->HelpFile(), u"Other.help");
  EXPECT_EQ(store->CodePage(), 0);
  EXPECT_EQ(store->Language(), u"");
  EXPECT_TRUE(store->HelpTopics().empty());
  EXPECT_FALSE(store->IsUpdateLocked());
}

}  // namespace
