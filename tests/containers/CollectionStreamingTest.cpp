/*
 * Sends collection items through the component writer and reader and compares both the exact bytes
 * and the restored values. One stream serves both directions, so it must be rewound between
 * writing and reading. A derived item class records the name that the reader passes in, which
 * could not otherwise be told from the name computed from the index.
 */
#include <gtest/gtest.h>

#include <string>

#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/platform/rtl/ComponentStreams.h>

namespace {

using namespace std::string_literals;

// Remembers what streaming hands to SetInheritedName, which the base class drops.
class TRecordingItem : public TktCollectionItem {
  RTL_CLASS(TRecordingItem, TktCollectionItem)
 public:
  using TktCollectionItem::TktCollectionItem;
  rtl::String Received;
  void SetInheritedName(const rtl::String& value) override { Received = value; }
  // Items here pick an index when created, so the 7 expected after reading must have come from the
  // stream.
  bool IsUniqueNameStored() override { return true; }
};

std::string Bytes(rtl::TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

TEST(TktCollectionItem, ItsThreePropertiesStreamThroughTheComponentWriterAndReader) {
  auto source = rtl::New<TktCollection>(rtl::TCollectionItemClass::Of<TktCollectionItem>());
  auto* item = static_cast<TktCollectionItem*>(source->Add());
  item->SetUniqueIndex(7);
  item->SetIsInherited(true);
  rtl::TMemoryStream stream;
  rtl::TWriter writer(stream);
  writer.WriteCollection(rtl::CollectionAccess(*source));
  // Each property is a length byte, its name and a value: 0x0B precedes the 11 letters of
  // IsInherited. The s suffix keeps the two closing zero bytes, which a plain C string would lose.
  EXPECT_EQ(Bytes(stream),
            "\x0E\x01"
            "\x0B"
            "IsInherited\x09"
            "\x0D"
            "InheritedName\x06\x07"
            "ktxUIN7"
            "\x0B"
            "UniqueIndex\x02\x07"
            "\x00\x00"s);

  // Read back into a collection of derived items, which already holds one to be replaced.
  auto target = rtl::New<TktCollection>(rtl::TCollectionItemClass::Of<TRecordingItem>());
  target->Add();
  stream.SetPosition(0);
  rtl::TReader reader(stream);
  reader.ReadCollection(rtl::CollectionAccess(*target));
  // One item, not two: reading replaces the contents and does not append.
  ASSERT_EQ(target->Count(), 1);
  auto* copy = static_cast<TRecordingItem*>(target->Items(0));
  EXPECT_EQ(copy->UniqueIndex(), 7);
  EXPECT_TRUE(copy->IsInherited());
  EXPECT_EQ(copy->Received, u"ktxUIN7");
  EXPECT_EQ(copy->InheritedName(), u"ktxUIN7");
}

TEST(TktCollectionItem, AnUnknownPropertyIsAReadError) {
  rtl::TMemoryStream stream;
  // The explicit 8 counts the length byte, five letters, a value byte and the closing zero, which
  // a string length would miss.
  stream.WriteBuffer(
      "\x05"
      "Other\x08\x00",
      8);
  stream.SetPosition(0);
  auto item = rtl::New<TktCollectionItem>(nullptr);
  rtl::TReader reader(stream);
  EXPECT_THROW(reader.ReadProperties(*item), rtl::EReadError);
}

}  // namespace
