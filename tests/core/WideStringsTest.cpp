/*
 * Checks the wide string list in its two stored forms: raw UTF-16 text in a stream, and properties
 * written and read by rtl::TWriter and rtl::TReader. The list is written under one property name,
 * UTF8W, but is read from Strings, UTF8 and UTF8W. Expected bytes are spelled out, with the s
 * suffix on literals so that embedded zeros count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include <doZeraDazivod23/core/ktUnicodeUtils.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>

namespace {

using namespace std::string_literals;

std::unique_ptr<rtl::TMemoryStream> StreamOf(std::string_view bytes) {
  auto s = std::make_unique<rtl::TMemoryStream>();
  s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing leaves the position at the end, so a reader would find nothing without this.
  s->SetPosition(0);
  return s;
}

std::vector<rtl::String> Items(const rtl::TStrings& list) {
  std::vector<rtl::String> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
  return items;
}

TEST(WideStrings, ClassesSitOnThePlatformList) {
  TktWideStringList list;
  EXPECT_EQ(list.ClassName(), u"TktWideStringList");
  EXPECT_TRUE(list.InheritsFrom(TktWideStrings::StaticClass()));
  EXPECT_TRUE(list.InheritsFrom(rtl::TWideStringList::StaticClass()));
}

TEST(WideStrings, LoadFromWStream) {
  struct Case {
    std::string Bytes;
    int64_t Position;
    std::vector<rtl::String> Items;
  };
  const Case cases[] = {
      {"A\0\r\0\n\0B\0"s, 0, {u"A", u"B"}},
      {"\xFF\xFE"
       "A\0\r\0B\0"s,
       0,
       {u"\uFEFFA", u"B"}},  // the mark is text
      {"\xFF\xFE"
       "A\0\r\0B\0"s,
       2,
       {u"A", u"B"}},
      {"a\0b\0c\0d"s, 0, {u"abc"}},  // 7 bytes: the odd one is dropped
      {"a\0"s, 2, {}},
      {""s, 0, {}},
  };
  for (const Case& c : cases) {
    TktWideStringList list;
    // An earlier item, to show that loading replaces the content and does not append.
    list.Add(u"old");
    auto s = StreamOf(c.Bytes);
    s->SetPosition(c.Position);
    list.LoadFromWStream(*s);
    EXPECT_EQ(Items(list), c.Items);
    // The stream is used up to its end, even when an odd last byte is dropped.
    EXPECT_EQ(s->Position(), s->Size());
  }
}

std::string WriteList(TktWideStrings& list, rtl::TPersistent* ancestor = nullptr) {
  rtl::TMemoryStream stream;
  rtl::TWriter writer(stream);
  // With an ancestor set, the property is left out when the ancestor holds the same list.
  writer.SetAncestor(ancestor);
  writer.WriteProperties(list);
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

TEST(WideStrings, WrittenAsUtf8WWhenThereIsSomethingToWrite) {
  TktWideStringList list;
  EXPECT_EQ(WriteList(list), "");
  list.Add(u"A");
  list.Add(u"Zoé!");
  // 05 is the length of the name and 01 opens the list. "A" follows 06 and a one-byte length;
  // "Zoé!" follows 14 and a four-byte length of 5, as é takes two bytes. 00 closes the list.
  const std::string written =
      "\x05"
      "UTF8W\x01\x06\x01"
      "A\x14\x05\x00\x00\x00"
      "Zo\xC3\xA9!\x00"s;
  EXPECT_EQ(WriteList(list), written);

  TktWideStringList same, other;
  same.Add(u"A");
  same.Add(u"Zoé!");
  other.Add(u"A");
  EXPECT_EQ(WriteList(list, &same), "");
  EXPECT_EQ(WriteList(list, &other), written);
  TktWideStringList empty;
  // An empty list is normally not written, but here silence would mean "same as the ancestor", so
  // a list without items is stored.
  EXPECT_EQ(WriteList(empty, &other),
            "\x05"
            "UTF8W\x01\x00"s);  // differs from the ancestor
  rtl::TStringList notWide;
  notWide.Add(u"A");
  notWide.Add(u"Zoé!");
  // The same texts in a list of another class do not count as equal, so everything is written.
  EXPECT_EQ(WriteList(list, &notWide), written);
}

TEST(WideStrings, ReadsAllThreeProperties) {
  auto saved = winapi::Settings();
  // Two cases need this page: 0xE9 reads as й, and the stored text Г© turns back into the bytes C3
  // A9, the UTF-8 form of é.
  winapi::Settings().AnsiCodePage = 1251;
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<rtl::String> Items;
  };
  const Case cases[] = {
      {"Strings_8bit",
       "\x07"
       "Strings\x01\x06\x01\xE9\x0C\x01\x00\x00\x00"
       "a\x00\x00"s,
       {u"й", u"a"}},
      {"Strings_wide",
       "\x07"
       "Strings\x01\x12\x01\x00\x00\x00\x2D\x4E\x00\x00"s,
       {u"中"}},
      {"UTF8_bytes",
       "\x04"
       "UTF8\x01\x06\x02\xC3\xA9\x00\x00"s,
       {u"é"}},
      // A value stored as text goes back to bytes through the ANSI page (1251: Г©).
      {"UTF8_text",
       "\x04"
       "UTF8\x01\x12\x02\x00\x00\x00\x13\x04\xA9\x00\x00\x00"s,
       {u"é"}},
      {"UTF8W",
       "\x05"
       "utf8w\x01\x06\x00\x14\x03\x00\x00\x00\xE2\x82\xAC\x00\x00"s,
       {u"", u"€"}},
  };
  for (const Case& c : cases) {
    TktWideStringList list;
    list.Add(u"old");
    auto s = StreamOf(c.Bytes);
    rtl::TReader reader(*s);
    reader.ReadProperties(list);
    // Each case ends in two zeros: the first closes the items, the second is the end mark taken
    // here.
    reader.ReadListEnd();
    EXPECT_EQ(Items(list), c.Items) << c.Name;
  }
  winapi::Settings() = saved;
}

TEST(WideStrings, RoundTripAndReadErrors) {
  TktWideStringList list;
  for (const rtl::String& s :
       {rtl::String(u"plain"), rtl::String(300, u'x'), rtl::String(u"中文"), rtl::String(u"")})
    list.Add(s);
  // WriteList leaves out the zero that ends the property list, and ReadProperties needs it to
  // stop.
  std::string bytes = WriteList(list) + "\x00"s;
  TktWideStringList copy;
  auto s = StreamOf(bytes);
  rtl::TReader reader(*s);
  reader.ReadProperties(copy);
  EXPECT_TRUE(copy.Equals(list));

  // Cut inside the third item: the two items before it stay.
  TktWideStringList cut;
  // Keeps the third item's type byte and two bytes of its four-byte length, so the read fails
  // inside that length.
  auto t = StreamOf(bytes.substr(0, bytes.find("\x12\x02"s) + 3));
  rtl::TReader cutReader(*t);
  EXPECT_THROW(cutReader.ReadProperties(cut), rtl::EReadError);
  EXPECT_EQ(cut.Count(), 2);
  // The update bracket must be closed even when reading throws.
  EXPECT_EQ(cut.UpdateCount(), 0);
}

}  // namespace
