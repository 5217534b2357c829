/*
 * Pins down the binary format that TWriter produces and TReader accepts, first for single values
 * and then for whole objects. Two tables drive the value tests, one pairing writes with exact
 * bytes and one pairing broken bytes with the expected error message. The property tests use
 * TSample and TSampleItem, whose properties are registered by kRegistered during static
 * initialization, before a test runs. WriteSample turns an object into bytes, and StreamOf turns
 * bytes back into a stream that a reader can start on.
 */
#include <doZeraDazivod23/platform/rtl/ComponentStreams.h>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include <doZeraDazivod23/platform/winapi/Settings.h>

namespace {

using namespace rtl;
using namespace std::string_literals;

std::string Bytes(TMemoryStream& s) {
  // The size is passed along because the data contains zero bytes, which would otherwise end the
  // string early.
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

std::unique_ptr<TMemoryStream> StreamOf(std::string_view bytes) {
  auto s = std::make_unique<TMemoryStream>();
  s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing leaves the position at the end, so without this a reader would find nothing to read.
  s->SetPosition(0);
  return s;
}

// Name also becomes the suffix of the generated test, so it must be unique in its table and made
// of letters, digits and underscores. Expected needs the s suffix when the bytes contain a zero,
// since a plain literal would be cut there. Literals are split after a hex escape when the next
// character is itself a hex digit: "\x03" "abc" would otherwise be read as one long escape.
struct ValueCase {
  const char* Name;
  std::function<void(TWriter&)> Write;
  std::string Expected;
};

// Googletest finds this overload by argument type and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.Name;
}

class WriterValues : public testing::TestWithParam<ValueCase> {};

// A type byte comes first, then the value in little-endian order. Integers take the narrowest form
// that holds them: -128 fits one byte, -129 is 0xFF7F and becomes 03 7F FF, and 40000 is 0x9C40
// and becomes 04 40 9C 00 00. A 64-bit argument is narrowed the same way, so int64_t 5 is just 02
// 05.
TEST_P(WriterValues, WritesThePlatformBytes) {
  TMemoryStream stream;
  TWriter writer(stream);
  GetParam().Write(writer);
  EXPECT_EQ(Bytes(stream), GetParam().Expected);
}

// Non-ASCII strings use UTF-8 only when that is shorter than UTF-16. "éa" takes 3 bytes against 4
// and gets type 14, while "é" takes 2 against 2 and stays wide with type 12. The length after type
// 14 counts bytes, the one after type 12 counts 16-bit units. ASCII text has a one-byte length
// under type 06; 256 characters no longer fit that and move to type 0C with a four-byte length.
INSTANTIATE_TEST_SUITE_P(
    Table, WriterValues,
    testing::Values(
        ValueCase{"int8", [](TWriter& w) { w.WriteInteger(-128); }, "\x02\x80"},
        ValueCase{"int16", [](TWriter& w) { w.WriteInteger(-129); }, "\x03\x7F\xFF"},
        ValueCase{"int32", [](TWriter& w) { w.WriteInteger(40000); }, "\x04\x40\x9C\x00\x00"s},
        ValueCase{"int64_small", [](TWriter& w) { w.WriteInteger(int64_t{5}); }, "\x02\x05"},
        ValueCase{"int64", [](TWriter& w) { w.WriteInteger(int64_t{1} << 40); },
                  "\x13\x00\x00\x00\x00\x00\x01\x00\x00"s},
        ValueCase{"booleans",
                  [](TWriter& w) {
                    w.WriteBoolean(true);
                    w.WriteBoolean(false);
                  },
                  "\x09\x08"},
        ValueCase{"ascii_short", [](TWriter& w) { w.WriteString(u"abc"); },
                  "\x06\x03"
                  "abc"},
        ValueCase{"empty", [](TWriter& w) { w.WriteString(u""); }, "\x06\x00"s},
        ValueCase{"ascii_long", [](TWriter& w) { w.WriteString(rtl::String(256, u'a')); },
                  "\x0C\x00\x01\x00\x00"s + std::string(256, 'a')},
        ValueCase{"utf8_shorter", [](TWriter& w) { w.WriteString(u"éa"); },
                  "\x14\x03\x00\x00\x00\xC3\xA9"
                  "a"s},
        ValueCase{"utf8_as_long", [](TWriter& w) { w.WriteString(u"é"); },
                  "\x12\x01\x00\x00\x00\xE9\x00"s},
        ValueCase{"wide_shorter", [](TWriter& w) { w.WriteString(u"中"); },
                  "\x12\x01\x00\x00\x00\x2D\x4E"s},
        // UTF-8 would be shorter but would turn the unpaired surrogate into U+FFFD.
        ValueCase{"wide_unpaired_surrogate",
                  [](TWriter& w) { w.WriteString(rtl::String(u"\xD800") + u"aaaa"); },
                  "\x12\x05\x00\x00\x00\x00\xD8"
                  "a\0a\0a\0a\0"s},
        ValueCase{"utf8_surrogate_pair", [](TWriter& w) { w.WriteString(u"\U0001F600aa"); },
                  "\x14\x06\x00\x00\x00\xF0\x9F\x98\x80"
                  "aa"s},
        ValueCase{"ident", [](TWriter& w) { w.WriteIdent(u"alClient"); },
                  "\x07\x08"
                  "alClient"},
        ValueCase{"special_idents",
                  [](TWriter& w) {
                    // These four names become single type bytes instead of an identifier with its
                    // text, and their case does not matter.
                    w.WriteIdent(u"TRUE");
                    w.WriteIdent(u"false");
                    w.WriteIdent(u"Nil");
                    w.WriteIdent(u"null");
                  },
                  "\x09\x08\x0D\x00"s},
        ValueCase{"list",
                  [](TWriter& w) {
                    // A list has no count: 01 opens it, the values follow, and 00 closes it.
                    w.WriteListBegin();
                    w.WriteString(u"x");
                    w.WriteListEnd();
                  },
                  "\x01\x06\x01x\x00"s}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(Reader, ReadsBackWhatTheWriterWrote) {
  TMemoryStream stream;
  TWriter w(stream);
  w.WriteListBegin();
  // The values sit on both sides of the width limits, so one-, two- and four-byte forms all pass
  // through ReadInteger: 127 fits one byte, 128 needs two.
  for (int32_t v : {0, -1, 127, 128, -32768, 40000, INT32_MIN}) w.WriteInteger(v);
  w.WriteInteger(int64_t{-1} << 50);
  w.WriteBoolean(true);
  for (const rtl::String& s : {rtl::String(u"abc"), rtl::String(300, u'z'), rtl::String(u"é"),
                               rtl::String(u"中文"), rtl::String(u"")})
    w.WriteString(s);
  w.WriteIdent(u"alTop");
  w.WriteIdent(u"nil");
  w.WriteListEnd();

  stream.SetPosition(0);
  TReader r(stream);
  EXPECT_EQ(r.NextValue(), TValueType::vaList);
  r.ReadListBegin();
  for (int32_t v : {0, -1, 127, 128, -32768, 40000, INT32_MIN}) EXPECT_EQ(r.ReadInteger(), v);
  // NextValue only looks at the type byte; the value is still there to be read afterwards.
  EXPECT_EQ(r.NextValue(), TValueType::vaInt64);
  // The refused read must also leave the position in front of the value, or the ReadInt64 that
  // follows would start in the middle of it.
  EXPECT_THROW(r.ReadInteger(), EReadError);  // a 64-bit value is not a 32-bit integer
  EXPECT_EQ(r.ReadInt64(), int64_t{-1} << 50);
  EXPECT_TRUE(r.ReadBoolean());
  for (const rtl::String& s : {rtl::String(u"abc"), rtl::String(300, u'z'), rtl::String(u"é"),
                               rtl::String(u"中文"), rtl::String(u"")})
    EXPECT_EQ(r.ReadString(), s);
  EXPECT_EQ(r.ReadIdent(), u"alTop");
  // The name was stored as a lone type byte, and the reader turns it back into text.
  EXPECT_EQ(r.ReadIdent(), u"nil");
  // EndOfList looks without consuming, so ReadListEnd still has to take the closing byte. Only
  // then does the position reach the end of the stream.
  EXPECT_TRUE(r.EndOfList());
  r.ReadListEnd();
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(Reader, EightBitStringsAreTextInTheAnsiCodePage) {
  // This is a copy, since auto drops the reference. The settings are shared by the whole process,
  // so they are put back at the end of the test.
  auto saved = winapi::Settings();
  // The same byte E9 appears twice, once with a one-byte length and once with a four-byte length.
  auto s = StreamOf("\x06\x01\xE9\x0C\x01\x00\x00\x00\xE9"s);
  TReader r(*s);
  EXPECT_EQ(r.ReadString(), u"é");
  // The reader already exists at this point, so the code page must be looked up at each read and
  // not kept from construction.
  winapi::Settings().AnsiCodePage = 1251;
  EXPECT_EQ(r.ReadString(), u"й");
  winapi::Settings() = saved;
}

struct MalformedCase {
  const char* Name;
  std::string Bytes;
  std::function<void(TReader&)> Read;
  const char16_t* Message;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
  *os << c.Name;
}

class MalformedStream : public testing::TestWithParam<MalformedCase> {};

// The message tells two kinds of damage apart: "Stream read error" when the bytes run out,
// "Invalid property value" when a type byte or a length makes no sense.
TEST_P(MalformedStream, RaisesReadError) {
  auto s = StreamOf(GetParam().Bytes);
  TReader r(*s);
  try {
    GetParam().Read(r);
    FAIL() << "no EReadError";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), GetParam().Message);
  }
}

// In huge_wstring the length is 0x40000000 units, and doubling it to bytes gives 2^31, which a
// signed 32-bit number cannot hold. In odd_wide_bytes two units need four bytes but three are
// present. In negative_length the four FF bytes read as -1.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedStream,
    testing::Values(MalformedCase{"empty", "", [](TReader& r) { r.ReadValue(); },
                                  u"Stream read error"},
                    MalformedCase{"truncated_int32", "\x04\x01\x02",
                                  [](TReader& r) { r.ReadInteger(); }, u"Stream read error"},
                    MalformedCase{"unknown_value_type", "\x30", [](TReader& r) { r.NextValue(); },
                                  u"Invalid property value"},
                    MalformedCase{"string_for_integer", "\x06\x00"s,
                                  [](TReader& r) { r.ReadInteger(); }, u"Invalid property value"},
                    MalformedCase{"integer_for_string", "\x02\x00"s,
                                  [](TReader& r) { r.ReadString(); }, u"Invalid property value"},
                    // Lengths are checked against the bytes left before anything is allocated.
                    MalformedCase{"huge_lstring",
                                  "\x0C\xFF\xFF\xFF\x7F"
                                  "abc",
                                  [](TReader& r) { r.ReadString(); }, u"Stream read error"},
                    MalformedCase{"huge_wstring",
                                  "\x12\x00\x00\x00\x40"
                                  "abcd",
                                  [](TReader& r) { r.ReadString(); }, u"Stream read error"},
                    MalformedCase{"negative_length", "\x14\xFF\xFF\xFF\xFF",
                                  [](TReader& r) { r.ReadString(); }, u"Invalid property value"},
                    MalformedCase{"short_string_cut",
                                  "\x06\x05"
                                  "ab",
                                  [](TReader& r) { r.ReadString(); }, u"Stream read error"},
                    MalformedCase{"odd_wide_bytes",
                                  "\x12\x02\x00\x00\x00"
                                  "abc"s,
                                  [](TReader& r) { r.ReadString(); }, u"Stream read error"},
                    MalformedCase{"list_not_closed", "\x01\x06\x00"s,
                                  [](TReader& r) {
                                    // After the one empty string the bytes are used up, so
                                    // EndOfList itself has to raise; returning false forever would
                                    // keep this loop going.
                                    r.ReadListBegin();
                                    while (!r.EndOfList()) r.ReadString();
                                  },
                                  u"Stream read error"},
                    MalformedCase{"list_end_expected", "\x02\x00"s,
                                  [](TReader& r) { r.ReadListEnd(); }, u"Invalid property value"},
                    MalformedCase{"bad_boolean", "\x02\x01", [](TReader& r) { r.ReadBoolean(); },
                                  u"Invalid property value"}),
    [](const auto& row) { return std::string(row.param.Name); });

// A persistent class with one property of each kind, a collection of items and a property
// of its own through DefineProperties.
class TSampleItem : public TPersistent {
  RTL_CLASS(TSampleItem, TPersistent)
 public:
  rtl::String FName;
  int32_t FNumber = 0;
  std::vector<std::unique_ptr<TSampleItem>> FChildren;  // items may nest
};

class TSample : public TPersistent {
  RTL_CLASS(TSample, TPersistent)
 public:
  int32_t FCount = 0;
  bool FEnabled = false;
  rtl::String FCaption;
  // Matches the default registered for Align, so an untouched sample writes no Align.
  rtl::String FAlign = u"alNone";
  std::vector<std::unique_ptr<TSampleItem>> FItems;
  rtl::String FExtra;
  bool FExtraStored = true;

  void DefineProperties(TFiler& filer) override {
    // The last argument decides whether the writer stores the property at all. An empty FExtra is
    // left out, and FExtraStored lets a test suppress it regardless of its value.
    filer.DefineProperty(
        u"Extra", [this](TReader& r) { FExtra = r.ReadString(); },
        [this](TWriter& w) { w.WriteString(FExtra); }, FExtraStored && !FExtra.empty());
  }
};

// Adapts a vector of owned items to the count, get, clear and add callbacks of the collection
// property. The callbacks hold a reference to the vector, so the object that owns it must outlive
// the returned value.
TCollectionAccess Access(std::vector<std::unique_ptr<TSampleItem>>& items) {
  return TCollectionAccess{
      [&items] { return static_cast<int>(items.size()); },
      [&items](int i) -> TPersistent& { return *items[static_cast<size_t>(i)]; },
      [&items] { items.clear(); },
      [&items]() -> TPersistent& { return *items.emplace_back(std::make_unique<TSampleItem>()); }};
}

const bool kRegistered = [] {
  RegisterPublishedProperties(TSampleItem::StaticClass(),
                              {StringProperty<TSampleItem>(u"Name", &TSampleItem::FName),
                               IntegerProperty<TSampleItem>(u"Number", &TSampleItem::FNumber),
                               CollectionProperty<TSampleItem>(u"Children", [](TSampleItem& o) {
                                 // Children holds items of the same class, which is what allows
                                 // nesting to any depth.
                                 return Access(o.FChildren);
                               })});
  // Properties are written in the order listed here. The extra value on Count and Align is the
  // default that is left out when writing; Enabled has none.
  RegisterPublishedProperties(
      TSample::StaticClass(),
      {IntegerProperty<TSample>(u"Count", &TSample::FCount, 0),
       BooleanProperty<TSample>(u"Enabled", &TSample::FEnabled),
       StringProperty<TSample>(u"Caption", &TSample::FCaption),
       IdentProperty<TSample>(
           u"Align", [](TSample& o) { return o.FAlign; },
           [](TSample& o, const rtl::String& v) { o.FAlign = v; }, rtl::String(u"alNone")),
       CollectionProperty<TSample>(u"Items", [](TSample& o) { return Access(o.FItems); })});
  return true;
}();

std::string WriteSample(TSample& sample, TPersistent* ancestor = nullptr) {
  TMemoryStream stream;
  TWriter w(stream);
  // The ancestor has to be set before the properties are written, because it replaces the defaults
  // as the values to compare with.
  w.SetAncestor(ancestor);
  w.WriteProperties(sample);
  // WriteProperties does not close the property list, so the final 00 comes from here; readers
  // match it with ReadListEnd.
  w.WriteListEnd();
  return Bytes(stream);
}

TEST(Properties, PublishedThenDefinedWithDefaultsLeftOut) {
  ASSERT_TRUE(kRegistered);
  TSample sample;
  // Count 0 and Align alNone are defaults; Enabled has no default and is always written;
  // an empty Caption is not written.
  EXPECT_EQ(WriteSample(sample),
            "\x07"
            "Enabled\x08\x00"s);

  sample.FCount = 300;
  sample.FCaption = u"Hi";
  sample.FAlign = u"alClient";
  sample.FExtra = u"more";
  auto& item = sample.FItems.emplace_back(std::make_unique<TSampleItem>());
  item->FName = u"a";
  // A property name has a length byte but no type byte. 300 is 0x012C and appears as 03 2C 01.
  // Items starts with 0E, and each item is a list opened by 01. In the three zeros after Number,
  // the first is its value, the second ends the item and the third ends the collection. Number has
  // no default, so its 0 is written.
  EXPECT_EQ(WriteSample(sample),
            "\x05"
            "Count\x03\x2C\x01"
            "\x07"
            "Enabled\x08"
            "\x07"
            "Caption\x06\x02"
            "Hi"
            "\x05"
            "Align\x07\x08"
            "alClient"
            "\x05"
            "Items\x0E\x01\x04"
            "Name\x06\x01"
            "a\x06"
            "Number\x02\x00\x00\x00"
            "\x05"
            "Extra\x06\x04"
            "more"
            "\x00"s);
}

TEST(Properties, ReadBackIntoANewObject) {
  TSample sample;
  sample.FCount = -5;
  sample.FEnabled = true;
  sample.FCaption = u"Zoé";
  sample.FExtra = u"x";
  for (int i = 0; i < 3; ++i) {
    auto& item = sample.FItems.emplace_back(std::make_unique<TSampleItem>());
    // Adding i to the character '0' gives a single digit, enough for item0 to item2.
    item->FName = u"item" + rtl::String(1, static_cast<char16_t>(u'0' + i));
    item->FNumber = i * 1000;
  }
  sample.FItems[1]->FChildren.emplace_back(std::make_unique<TSampleItem>())->FNumber = 7;
  std::string bytes = WriteSample(sample);

  TSample copy;
  copy.FItems.emplace_back(std::make_unique<TSampleItem>());  // replaced by the stream's
  auto s = StreamOf(bytes);
  TReader r(*s);
  r.ReadProperties(copy);
  r.ReadListEnd();
  EXPECT_EQ(copy.FCount, -5);
  EXPECT_TRUE(copy.FEnabled);
  EXPECT_EQ(copy.FCaption, u"Zoé");
  EXPECT_EQ(copy.FExtra, u"x");
  ASSERT_EQ(copy.FItems.size(), 3u);
  EXPECT_EQ(copy.FItems[2]->FName, u"item2");
  EXPECT_EQ(copy.FItems[2]->FNumber, 2000);
  ASSERT_EQ(copy.FItems[1]->FChildren.size(), 1u);
  EXPECT_EQ(copy.FItems[1]->FChildren[0]->FNumber, 7);
  // Writing the copy again and comparing bytes also covers the fields not checked one by one
  // above.
  EXPECT_EQ(WriteSample(copy), bytes);
}

TEST(Properties, AnAncestorWithTheSameValuesLeavesThemOut) {
  TSample ancestor, sample;
  ancestor.FCaption = sample.FCaption = u"same";
  ancestor.FCount = 3;
  sample.FCount = 0;  // the default, but not the ancestor's value
  sample.FExtraStored = false;
  // Enabled is missing here although it has no default, because it equals the ancestor's value.
  EXPECT_EQ(WriteSample(sample, &ancestor),
            "\x05"
            "Count\x02\x00\x00"s);
  ancestor.FItems.emplace_back(std::make_unique<TSampleItem>());
  sample.FItems.emplace_back(std::make_unique<TSampleItem>());
  sample.FCount = 3;
  // The two collections hold separately created items, so they are compared by content and not by
  // address.
  EXPECT_EQ(WriteSample(sample, &ancestor), "\x00"s);  // equal collections too
  sample.FItems[0]->FNumber = 1;
  EXPECT_NE(WriteSample(sample, &ancestor).find("Items"), std::string::npos);
}

TEST(Properties, ReadErrors) {
  struct Case {
    std::string Bytes;
    const char16_t* Message;
  };
  // The cases are an unknown name, a string for an integer, an identifier that is no boolean, and
  // three streams that stop early. In the Items case an integer stands before the 01 that opens
  // the item; it is accepted, and the error comes only from the missing bytes after it.
  const Case cases[] = {
      {"\x05"
       "Bogus\x02\x01\x00"s,
       u"Property Bogus does not exist"},
      {"\x05"
       "Count\x06\x00\x00"s,
       u"Invalid property value"},
      {"\x07"
       "Enabled\x07\x03"
       "Yes\x00"s,
       u"Invalid property value"},
      {"\x05"
       "Items\x0E\x02\x01\x01"s,
       u"Stream read error"},
      {"\x05"
       "Count"s,
       u"Stream read error"},
      {"\x09"
       "Cou"s,
       u"Stream read error"},
  };
  for (const Case& c : cases) {
    TSample sample;
    auto s = StreamOf(c.Bytes);
    TReader r(*s);
    try {
      r.ReadProperties(sample);
      r.ReadListEnd();
      // Unlike FAIL this does not return, so the remaining cases still run.
      ADD_FAILURE() << "no EReadError";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

// Case is ignored for the published Enabled as well as for Extra, which comes from
// DefineProperties.
TEST(Properties, BooleansReadFromTheirNamesAndNamesIgnoreCase) {
  TSample sample;
  auto s = StreamOf(
      "\x07"
      "ENABLED\x07\x04"
      "True\x05"
      "extra\x06\x01y\x00"s);
  TReader r(*s);
  r.ReadProperties(sample);
  EXPECT_TRUE(sample.FEnabled);
  EXPECT_EQ(sample.FExtra, u"y");
}

TEST(Properties, DeeplyNestedCollectionsStopWithAnError) {
  // Items whose Children hold items whose Children ... 10000 levels deep.
  std::string nested;
  const int depth = 10000;
  for (int i = 0; i < depth; ++i)
    nested +=
        "\x08"
        "Children\x0E\x01"s;
  // Each level needs two zeros, one for its item and one for its collection, and the last zero
  // added below closes the outer object. The stream is therefore well formed, and the error can
  // only come from the nesting depth.
  for (int i = 0; i < depth; ++i) nested += "\x00\x00"s;
  TSampleItem item;
  auto s = StreamOf(nested + "\x00"s);
  TReader r(*s);
  EXPECT_THROW(r.ReadProperties(item), EReadError);
}

}  // namespace
