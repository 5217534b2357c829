/*
 * Checks that the digest map numbers its entries from 0 in order of first insertion, matches
 * digests without regard to letter case, and keeps the integer given first when a digest is added
 * again.
 */
#include <gtest/gtest.h>

#include <doZeraDazivod23/hashing/ktHashUtils.h>

namespace {

TEST(DataHashMap, KeepsFirstIntegerAndIgnoresCase) {
  TktDataHashMap map;
  EXPECT_EQ(map.Count(), 0);
  map.AddPicture(u"0cc175b9c0f1b6a831c399e269772661", 7);
  map.AddPicture(u"900150983cd24fb0d6963f7d28e17f72");
  map.AddPicture(u"0CC175B9C0F1B6A831C399E269772661", 99);  // same digest, other case
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.FindPicture(u"0CC175B9C0F1B6A831C399E269772661"), 0);
  EXPECT_EQ(map.FindPicture(u"900150983CD24FB0D6963F7D28E17F72"), 1);
  EXPECT_EQ(map.FindPicture(u"d41d8cd98f00b204e9800998ecf8427e"), -1);
  EXPECT_EQ(map.GetData(0), 7);
  EXPECT_EQ(map.GetData(1), -1);  // added without an integer
  EXPECT_EQ(map.GetData(2), -1);  // past the end
  // A negative index is an error, unlike one past the end, which answers -1.
  EXPECT_THROW(map.GetData(-1), rtl::EListError);
  map.Clear();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.FindPicture(u"0cc175b9c0f1b6a831c399e269772661"), -1);
}

}  // namespace
