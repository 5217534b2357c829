/*
 * Checks how rtl sorts classes into groups and how look-up by name depends on the active group.
 * The groups are reached through free functions and outlive a single test, so the second test
 * repeats the grouping calls to be able to run alone. The first test must see TJoinerChild before
 * it is grouped, so it has to come first when both run in one process.
 */
#include <doZeraDazivod23/platform/rtl/ClassGroups.h>

#include <gtest/gtest.h>

#include <doZeraDazivod23/platform/rtl/Components.h>

namespace {

// A small tree of classes of its own, so that these tests do not meet the library's groups.
class TGroupHead : public rtl::TComponent {
  RTL_CLASS(TGroupHead, rtl::TComponent)
};
class TJoiner : public rtl::TComponent {
  RTL_CLASS(TJoiner, rtl::TComponent)
};
class TJoinerChild : public TJoiner {
  RTL_CLASS(TJoinerChild, TJoiner)
};
// Sits outside the TPersistent branch, so it has no group: asking gives null, and registering,
// activating or grouping with it throws.
class TOutsider : public rtl::TObject {
  RTL_CLASS(TOutsider, rtl::TObject)
};
class TLoose : public rtl::TPersistent {
  RTL_CLASS(TLoose, rtl::TPersistent)
};
namespace other {
class TLoose : public rtl::TComponent {
  RTL_CLASS(TLoose, rtl::TComponent)
};
}  // namespace other

TEST(ClassGroups, DescendantsFollowTheGroupTheyAreGroupedWith) {
  EXPECT_EQ(rtl::ClassGroupOf(TJoinerChild::StaticClass()), rtl::TPersistent::StaticClass());
  EXPECT_EQ(rtl::ClassGroupOf(TOutsider::StaticClass()), nullptr);
  rtl::StartClassGroup(TGroupHead::StaticClass());
  rtl::StartClassGroup(TGroupHead::StaticClass());  // a second start changes nothing
  rtl::GroupDescendentsWith(TJoiner::StaticClass(), TGroupHead::StaticClass());
  EXPECT_EQ(rtl::ClassGroupOf(TJoinerChild::StaticClass()), TGroupHead::StaticClass());
  EXPECT_EQ(rtl::ClassGroupOf(TJoiner::StaticClass()), TGroupHead::StaticClass());
  // Grouping reaches down from TJoiner and not up, so its ancestor stays in the default group.
  EXPECT_EQ(rtl::ClassGroupOf(rtl::TComponent::StaticClass()), rtl::TPersistent::StaticClass());
  EXPECT_THROW(rtl::GroupDescendentsWith(TJoiner::StaticClass(), TOutsider::StaticClass()),
               rtl::EInvalidOperation);
  EXPECT_THROW(rtl::ActivateClassGroup(TOutsider::StaticClass()), rtl::EInvalidOperation);
}

TEST(ClassGroups, LookupSeesTheActiveGroupThenTheDefaultGroup) {
  rtl::StartClassGroup(TGroupHead::StaticClass());
  rtl::GroupDescendentsWith(TJoiner::StaticClass(), TGroupHead::StaticClass());
  rtl::GroupDescendentsWith(other::TLoose::StaticClass(), TGroupHead::StaticClass());
  rtl::RegisterClass(TJoinerChild::StaticClass());
  rtl::RegisterClass(TJoinerChild::StaticClass());
  rtl::RegisterClass(TLoose::StaticClass());
  rtl::RegisterClass(other::TLoose::StaticClass());  // same name, another group
  EXPECT_THROW(rtl::RegisterClass(TOutsider::StaticClass()), rtl::EInvalidOperation);

  // Kept so that the last line can put the active group back for later tests.
  const rtl::TClass before = rtl::ActiveClassGroup();
  const rtl::TClass defaultGroup = rtl::ActivateClassGroup(rtl::TPersistent::StaticClass());
  EXPECT_EQ(defaultGroup, before);
  EXPECT_EQ(rtl::GetClass(u"TJoinerChild"), nullptr);
  // Look-up ignores case. The other TLoose is registered too, but its group is not active here.
  EXPECT_EQ(rtl::GetClass(u"tloose"), TLoose::StaticClass());

  // A member class may stand for its group: this activates TGroupHead's group and returns the one
  // active before.
  EXPECT_EQ(rtl::ActivateClassGroup(TJoinerChild::StaticClass()), rtl::TPersistent::StaticClass());
  EXPECT_EQ(rtl::ActiveClassGroup(), TGroupHead::StaticClass());
  EXPECT_EQ(rtl::FindClass(u"TJoinerChild"), TJoinerChild::StaticClass());
  EXPECT_EQ(rtl::GetClass(u"TLoose"), other::TLoose::StaticClass());  // the active group wins
  try {
    rtl::FindClass(u"TNoSuchClass");
    FAIL() << "no error";
  } catch (const rtl::EClassNotFound& e) {
    EXPECT_EQ(e.Message(), u"Class TNoSuchClass not found");
  }
  EXPECT_EQ(rtl::GetClass(u"TNoSuchClass"), nullptr);

  rtl::UnRegisterClass(TJoinerChild::StaticClass());
  EXPECT_EQ(rtl::GetClass(u"TJoinerChild"), nullptr);
  rtl::ActivateClassGroup(before);
}

}  // namespace
