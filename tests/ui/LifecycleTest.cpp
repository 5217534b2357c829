// The module's lifecycle as the about dialog's texts show it.
#include <gtest/gtest.h>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/core/ktUnits.h>
#include <doZeraDazivod23/localization/ktResources.h>

namespace {

class CountingListener : public TktStringResourcesChangedListener {
 public:
  void StringResourcesChanged(TktStringResources&) override { ++Count; }
  int Count = 0;
};

TEST(Lifecycle, InitializeStoresTheAboutTextsAndFinalizeReleasesStoreAndRegistry) {
  ASSERT_EQ(ktAbout::NestingCounter(), 0);
  Initialize();
  ASSERT_NE(TktStringResources::FRegistredLanguages, nullptr);
  const std::pair<int32_t, const char16_t*> texts[] = {
      {2600, u"About Kestaval"},
      {2601, u"Visit our webpage for more info:"},
      {2602, u"Sales:"},
      {2603, u"Support:"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(ktStringResources().Get(id), text) << id;
  ktStringResources().AddOrSet(u"marker", u"set while the module was up");
  Finalize();

  EXPECT_EQ(TktStringResources::FRegistredLanguages, nullptr);
  // The store went with its texts: one asked for now is a new, empty one.
  EXPECT_EQ(ktStringResources().Get(u"marker"), u"marker");
  EXPECT_EQ(ktStringResources().Get(2600), u"2600");
  // That new store goes with the next tear-down of its unit.
  ktResources::initialization();
  ktResources::Finalization();
}

TEST(Lifecycle, BalancedDoubleCallsDoTheWorkOnce) {
  ktResources::initialization();
  CountingListener listener;
  ktStringResources().AddListener(listener);
  ktAbout::initialization();
  EXPECT_EQ(listener.Count, 4);  // one AddOrSet per text
  ktAbout::initialization();
  EXPECT_EQ(listener.Count, 4);
  ktAbout::Finalization();
  ktAbout::Finalization();
  EXPECT_EQ(ktAbout::NestingCounter(), 0);
  ktAbout::initialization();  // set up afresh: the work runs again
  EXPECT_EQ(listener.Count, 8);
  ktAbout::Finalization();

  ktResources::initialization();
  ktResources::Finalization();
  EXPECT_NE(TktStringResources::FRegistredLanguages, nullptr);  // not the last tear-down
  ktStringResources().RemoveListener(listener);
  ktResources::Finalization();
  EXPECT_EQ(TktStringResources::FRegistredLanguages, nullptr);
}

}  // namespace
