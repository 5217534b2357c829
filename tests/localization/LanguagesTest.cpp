// The language registry and the language switch of the process-wide store.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include <doZeraDazivod23/localization/ktResources.h>
#include "LocalizationSupport.h"

namespace {

using kttest::CountingListener;

// What the apply procedures did, in order.
std::vector<std::string> gCalls;

// Like the other apply procedures, it logs its tag before touching the store, so gCalls shows
// which ones ran and in what order, even if one throws.
void ApplyGerman(TktStringResources& store) {
  gCalls.push_back("de");
  store.AddOrSet(u"yes", u"Ja");
  store.AddOrSet(u"no", u"Nein");
}
void ApplyGermanExtra(TktStringResources& store) {
  gCalls.push_back("de+");
  store.AddOrSet(u"extra", u"Zusatz");
}
// Sets yes but not no, so a switch from German to this one shows whether earlier texts are kept.
void ApplyFrench(TktStringResources& store) {
  gCalls.push_back("fr");
  store.AddOrSet(u"yes", u"Oui");
}
// Stores a text before it throws, to show that changes made up to the failure remain.
void ApplyFailing(TktStringResources& store) {
  gCalls.push_back("fail");
  store.AddOrSet(u"before", u"failure");
  throw std::runtime_error("translation failed");
}
// Alters the registry while SetLanguage is still running the procedures of this very language.
void ApplyUnregistersItself(TktStringResources&) {
  gCalls.push_back("self");
  TktStringResources::Unregister(u"once", ApplyUnregistersItself);
}

class Languages : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::RestartResourcesUnit();
    gCalls.clear();
    // Added after the restart, so that the listener is attached to the store the test goes on to
    // use.
    ktStringResources().AddListener(Listener);
  }
  void TearDown() override { kttest::RestartResourcesUnit(); }

  // Asks for the store each time, so no reference is held across a restart of the unit.
  TktStringResources& Store() { return ktStringResources(); }
  CountingListener Listener;
};

TEST_F(Languages, RegisterRunsAtOnceOnlyForTheCurrentLanguageInAnyAsciiCase) {
  TktStringResources::Register(u"fr", ApplyFrench);
  EXPECT_TRUE(gCalls.empty());
  Store().SetLanguage(u"de");
  // SetLanguage found nothing to run for de but still made it the current language. That is why
  // this registration, under DE, runs at once.
  TktStringResources::Register(u"DE", ApplyGerman);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"de"}));
  EXPECT_EQ(Listener.Count, 2);  // outside the lock: one per text
  EXPECT_EQ(Store().Get(u"no"), u"Nein");
}

TEST_F(Languages, SetLanguageRunsTheExactNamesProceduresUnderOneLock) {
  TktStringResources::Register(u"de", ApplyGerman);
  TktStringResources::Register(u"de", ApplyGermanExtra);
  TktStringResources::Register(u"DE", ApplyFrench);
  Store().AddOrSet(u"keep", u"kept");
  // The AddOrSet above has already notified the listener, so counting starts over here.
  Listener.Count = 0;

  Store().SetLanguage(u"de");
  EXPECT_EQ(Store().Language(), u"de");
  EXPECT_EQ(gCalls, (std::vector<std::string>{"de", "de+"}));
  // The two procedures set three texts, yet the lock folds their changes into a single
  // notification.
  EXPECT_EQ(Listener.Count, 1);
  EXPECT_EQ(Store().Get(u"keep"), u"kept");

  Store().SetLanguage(u"de");  // same name, same case: nothing
  EXPECT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(Listener.Count, 1);

  Store().SetLanguage(u"DE");  // another case is another name
  EXPECT_EQ(Store().Language(), u"DE");
  EXPECT_EQ(gCalls, (std::vector<std::string>{"de", "de+", "fr"}));
  EXPECT_EQ(Store().Get(u"yes"), u"Oui");
  EXPECT_EQ(Store().Get(u"no"), u"Nein");  // not cleared first
  EXPECT_EQ(Listener.Count, 2);

  Store().SetLanguage(u"it");  // nothing registered
  EXPECT_EQ(Store().Language(), u"it");
  // No procedure ran and no text changed, so the new language name alone does not notify the
  // listener.
  EXPECT_EQ(Listener.Count, 2);
  EXPECT_EQ(Store().Get(u"yes"), u"Oui");
}

TEST_F(Languages, DuplicatesRunTwiceAndUnregisterRemovesOneAtATime) {
  TktStringResources::Register(u"de", ApplyGerman);
  TktStringResources::Register(u"de", ApplyGerman);
  Store().SetLanguage(u"de");
  EXPECT_EQ(gCalls.size(), 2u);

  // Takes away one of the two equal entries. The two calls after it match nothing and must leave
  // the registry as it is.
  TktStringResources::Unregister(u"de", ApplyGerman);
  TktStringResources::Unregister(u"de", ApplyFrench);  // not in the list
  TktStringResources::Unregister(u"xx", ApplyGerman);  // not registered
  // Setting the current name again does nothing, so the test goes through the empty name to make
  // de run once more. The one remaining entry brings the calls from 2 to 3.
  Store().SetLanguage(u"");
  Store().SetLanguage(u"de");
  EXPECT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(TktStringResources::RegistredLanguages(), (rtl::TStringDynArray{u"de"}));

  // When its last procedure goes, the language itself leaves the list.
  TktStringResources::Unregister(u"de", ApplyGerman);
  EXPECT_TRUE(TktStringResources::RegistredLanguages().empty());
}

TEST_F(Languages, RegistredLanguagesFollowTheDictionarysBucketOrder) {
  const rtl::TStringDynArray names{u"en", u"de", u"fr", u"it", u"pt-BR", u"zh", u"ru", u"cs"};
  for (const rtl::String& name : names) TktStringResources::Register(name, ApplyFrench);
  TktStringResources::Register(u"de", ApplyGerman);  // a second procedure keeps its place

  rtl::TStringDynArray expected = names;
  // Languages are listed by bucket, the ELF hash modulo 691. For de the hash is (0x64 << 4) + 0x65
  // = 1701, which is bucket 319; en gives 1726 and bucket 344, so de comes first although en was
  // registered before it. The stable sort would keep names that share a bucket in order of
  // registration.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const rtl::String& a, const rtl::String& b) {
                     return static_cast<uint32_t>(ktElfHash(a)) % 691 <
                            static_cast<uint32_t>(ktElfHash(b)) % 691;
                   });
  ASSERT_NE(expected, names);  // the order must not be the registration order by chance
  EXPECT_EQ(TktStringResources::RegistredLanguages(), expected);
}

// Procedures run in order of registration, so the exception from ApplyFailing keeps
// ApplyGermanExtra from running. The lock is still released on the way out, and the listener hears
// once about the texts set before the failure. The language name stays switched.
TEST_F(Languages, AProcedureErrorPassesAfterTheLockIsReleased) {
  TktStringResources::Register(u"de", ApplyGerman);
  TktStringResources::Register(u"de", ApplyFailing);
  TktStringResources::Register(u"de", ApplyGermanExtra);
  EXPECT_THROW(Store().SetLanguage(u"de"), std::runtime_error);
  EXPECT_FALSE(Store().IsUpdateLocked());
  EXPECT_EQ(Store().Language(), u"de");
  EXPECT_EQ(gCalls, (std::vector<std::string>{"de", "fail"}));
  EXPECT_EQ(Store().Get(u"before"), u"failure");
  EXPECT_EQ(Listener.Count, 1);
}

// The procedure removes the only entry of its language while the switch is going through that
// language's entries. The switch must finish normally, run it just once and release the lock.
TEST_F(Languages, AProcedureMayUnregisterItselfDuringTheSwitch) {
  TktStringResources::Register(u"once", ApplyUnregistersItself);
  Store().SetLanguage(u"once");
  EXPECT_EQ(gCalls, (std::vector<std::string>{"self"}));
  EXPECT_TRUE(TktStringResources::RegistredLanguages().empty());
  EXPECT_FALSE(Store().IsUpdateLocked());
}

}  // namespace
