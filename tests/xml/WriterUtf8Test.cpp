// The writer's UTF-8: texts of every length around the encoder's eight-unit steps, with a
// character beyond ASCII at every position or none, come out as the general encoder's bytes.
#include <gtest/gtest.h>

#include <string>

#include <doZeraDazivod23/xml/ktXML.h>
#include "XmlTestUtil.h"

namespace {

TEST(XMLWriterUtf8, EveryLengthAndPositionEncodesWhole) {
  // Two-byte, three-byte, a surrogate pair and an unpaired surrogate (U+FFFD).
  const rtl::String others[] = {u"\u00E9", u"\u20AC", u"\U0001F600", u"\xD800"};
  for (const rtl::String& other : others) {
    for (size_t length = 1; length <= 40; ++length) {
      for (size_t at = 0; at <= length; ++at) {
        rtl::String text;
        for (size_t i = 0; i < length; ++i) {
          if (i == at) {
            text += other;
          } else {
            text += static_cast<char16_t>(u'a' + i % 26);
          }
        }
        TktXMLItem item;
        item.SetName(u"n" + text);
        item.SetText(u"t=\"" + text + u"\"");
        item.SetValue(text);
        const std::string utf8 = rtl::StringToUtf8(text);
        const std::string want = "<n" + utf8 + " t=\"" + utf8 + "\">" + utf8 + "</n" + utf8 + ">";
        ASSERT_EQ(xmltest::Write(item, false, false), want)
            << "length " << length << ", other at " << at;
      }
    }
  }
}

}  // namespace
