// The store's texts, its update lock and its listeners.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include <doZeraDazivod23/localization/ktResources.h>
#include "LocalizationSupport.h"

namespace {

using kttest::CountingListener;

class StringStore : public ::testing::Test {
 protected:
  void SetUp() override { Store->AddListener(Listener); }
  // Listeners must outlive the store that refers to them: declared first, freed last.
  CountingListener Listener;
  // A new store for each test. Tests that register listeners of their own must reset it before
  // those locals go out of scope.
  rtl::Owned<TktStringResources> Store = rtl::New<TktStringResources>();
};

// The bang is stripped from the result, whether that is a stored text or the name returned for
// want of one: "!!Twice" gives "!Twice", "!" gives an empty text and the unknown "!missing" gives
// "missing". Names are case-sensitive, so "CASE" finds neither "Case" nor "case".
TEST_F(StringStore, GetReturnsTheTextOrTheNameWithoutOneLeadingBang) {
  Store->AddOrSet(u"2600", u"About");
  Store->AddOrSet(u"bang", u"!Warning");
  Store->AddOrSet(u"bangs", u"!!Twice");
  Store->AddOrSet(u"only", u"!");
  Store->AddOrSet(u"-7", u"minus seven");
  Store->AddOrSet(u"Case", u"upper");
  Store->AddOrSet(u"case", u"lower");
  struct Case {
    const char16_t* Name;
    const char16_t* Expected;
  };
  for (const Case& c :
       {Case{u"2600", u"About"}, Case{u"bang", u"Warning"}, Case{u"bangs", u"!Twice"},
        Case{u"only", u""}, Case{u"missing", u"missing"}, Case{u"!missing", u"missing"},
        Case{u"", u""}, Case{u"Case", u"upper"}, Case{u"case", u"lower"}, Case{u"CASE", u"CASE"}}) {
    EXPECT_EQ(Store->Get(rtl::String(c.Name)), c.Expected) << rtl::StringToUtf8(c.Name);
  }
  // The integer form looks up the decimal text of the number, sign included: -7 finds "-7". An
  // unknown number comes back as its digits.
  EXPECT_EQ(Store->Get(2600), u"About");
  EXPECT_EQ(Store->Get(-7), u"minus seven");
  EXPECT_EQ(Store->Get(2601), u"2601");
}

// An empty text does not delete or blank an entry; the old text stays. The three notifications
// come from "first", "second" and the Add call.
TEST_F(StringStore, AddOrSetIgnoresEmptyNamesAndTextsAndTellsEachRealChange) {
  Store->AddOrSet(u"k", u"first");
  Store->AddOrSet(u"k", u"");
  Store->AddOrSet(u"", u"text");
  EXPECT_EQ(Listener.Count, 1);
  EXPECT_EQ(Store->Get(u"k"), u"first");
  Store->AddOrSet(u"k", u"second");
  Store->Add(u"a", u"through the code page");
  EXPECT_EQ(Listener.Count, 3);
  EXPECT_EQ(Store->Get(u"k"), u"second");
  EXPECT_EQ(Store->Get(u"a"), u"through the code page");
  ASSERT_EQ(Listener.Stores.size(), 3u);
  EXPECT_EQ(Listener.Stores[0], Store.get());
}

// Clear tells its listeners without looking whether there was anything to remove: one call for the
// empty store, one for AddOrSet and one for the second Clear make three.
TEST_F(StringStore, ClearRemovesEverythingAndTellsEvenWhenEmpty) {
  Store->Clear();
  EXPECT_EQ(Listener.Count, 1);
  Store->AddOrSet(u"k", u"v");
  Store->Clear();
  EXPECT_EQ(Listener.Count, 3);
  EXPECT_EQ(Store->Get(u"k"), u"k");
  EXPECT_TRUE(Store->Names().empty());
}

TEST_F(StringStore, NestedUpdateLockGivesOneNotificationAndNoneWithoutChange) {
  Store->BeginUpdate();
  Store->BeginUpdate();
  EXPECT_TRUE(Store->IsUpdateLocked());
  Store->AddOrSet(u"a", u"1");
  Store->AddOrSet(u"b", u"2");
  Store->Clear();
  Store->AddOrSet(u"c", u"3");
  // The inner EndUpdate merely lowers the nesting depth. The listeners are told by the call that
  // matches the first BeginUpdate, once for all four changes.
  Store->EndUpdate();
  EXPECT_EQ(Listener.Count, 0);
  Store->EndUpdate();
  EXPECT_FALSE(Store->IsUpdateLocked());
  EXPECT_EQ(Listener.Count, 1);

  // Releasing the lock is not itself a change. An ignored AddOrSet leaves nothing to report, so
  // the count stays at 1.
  Store->BeginUpdate();
  Store->AddOrSet(u"c", u"");  // no change
  Store->EndUpdate();
  EXPECT_EQ(Listener.Count, 1);
}

// CR LF, LF and a lone CR each end a line, and the last line needs no end. Blanks after a name are
// dropped but those before it are kept, and the text keeps its leading blank: "spaced = value"
// stores " value" under "spaced". Later equals signs belong to the text, so "eq=a=b" stores "a=b".
// Of the nine lines, three lack a separator, a name or a text and are skipped, which leaves six
// names.
TEST_F(StringStore, AddStringsTakesTheWholeNameBeforeTheFirstEquals) {
  Store->AddStrings(
      u"2600=Text\r\n"
      u"spaced = value\n"
      u"tabbed\t=x\r"
      u"eq=a=b\n"
      u"no separator\n"
      u"=nameless\n"
      u"empty=\n"
      u" lead=kept\n"
      u"last=line");
  EXPECT_EQ(Listener.Count, 1);
  EXPECT_EQ(Store->Get(u"2600"), u"Text");
  EXPECT_EQ(Store->Get(u"spaced"), u" value");
  EXPECT_EQ(Store->Get(u"tabbed"), u"x");
  EXPECT_EQ(Store->Get(u"eq"), u"a=b");
  EXPECT_EQ(Store->Get(u" lead"), u"kept");
  EXPECT_EQ(Store->Get(u"last"), u"line");
  EXPECT_EQ(Store->Names().size(), 6u);

  // No line here yields an entry, so the whole call passes without a notification.
  Store->AddStrings(u"no separator\r\nempty=\r\n");
  EXPECT_EQ(Listener.Count, 1);
}

// Both lines are stored before the single notification goes out, so the exception costs no entry.
// It must not leave the lock held either, or later changes would go unreported.
TEST_F(StringStore, AddStringsReleasesTheLockWhenAListenerRaises) {
  Listener.OnChanged = [](TktStringResources&) { throw std::runtime_error("listener failed"); };
  EXPECT_THROW(Store->AddStrings(u"a=1\nb=2"), std::runtime_error);
  EXPECT_FALSE(Store->IsUpdateLocked());
  EXPECT_EQ(Listener.Count, 1);
  EXPECT_EQ(Store->Get(u"a"), u"1");
  EXPECT_EQ(Store->Get(u"b"), u"2");
}

TEST_F(StringStore, ListenersAreToldInOrderAndRemovedByFirstRegistration) {
  std::vector<int> order;
  CountingListener second, third;
  Listener.OnChanged = [&](TktStringResources&) { order.push_back(1); };
  second.OnChanged = [&](TktStringResources&) { order.push_back(2); };
  third.OnChanged = [&](TktStringResources&) { order.push_back(3); };
  Store->AddListener(second);
  Store->AddListener(third);
  Store->AddListener(second);
  Store->AddOrSet(u"k", u"v");
  // A listener registered twice is told twice, at both of its places.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 2}));

  order.clear();
  // Takes out the earlier of the two registrations, which turns 1, 2, 3, 2 into 1, 3, 2. Removing
  // a listener that was not registered has no effect.
  Store->RemoveListener(second);
  CountingListener stranger;
  Store->RemoveListener(stranger);
  Store->AddOrSet(u"k", u"w");
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
  // The listeners added here are locals and die before the fixture's members, so the store that
  // refers to them has to go first.
  Store.reset();
}

TEST_F(StringStore, ListenersMayChangeTheListWhileTheyAreTold) {
  // On the heap, so that it can be freed in the middle of a round. It is registered after the
  // listener that frees it, so the store must skip it and still reach "last".
  auto removed = std::make_unique<CountingListener>();
  CountingListener added, removesItself;
  Listener.OnChanged = [&](TktStringResources& store) {
    if (removed) {
      store.RemoveListener(*removed);
      removed.reset();  // freed while the store is still telling the others
    }
    store.AddListener(added);
  };
  removesItself.OnChanged = [&](TktStringResources& store) { store.RemoveListener(removesItself); };
  Store->AddListener(removesItself);
  Store->AddListener(*removed);
  CountingListener last;
  Store->AddListener(last);

  Store->AddOrSet(u"k", u"v");
  EXPECT_EQ(Listener.Count, 1);
  EXPECT_EQ(removesItself.Count, 1);
  EXPECT_EQ(added.Count, 0);  // joined during this round
  EXPECT_EQ(last.Count, 1);

  // Its action adds "added" on each call, so it is taken out before the second round to keep that
  // listener registered once.
  Store->RemoveListener(Listener);
  Store->AddOrSet(u"k", u"w");
  EXPECT_EQ(removesItself.Count, 1);
  EXPECT_EQ(added.Count, 1);
  EXPECT_EQ(last.Count, 2);
  Store.reset();
}

// The pending mark is cleared after a complete round. A failed round is therefore repeated in
// full, and listeners that had already been told are told again.
TEST_F(StringStore, AListenerErrorStopsTheRoundAndKeepsTheChangeMarked) {
  CountingListener later;
  Store->AddListener(later);
  bool fail = true;
  Listener.OnChanged = [&](TktStringResources&) {
    if (fail) throw std::runtime_error("listener failed");
  };
  Store->BeginUpdate();
  Store->AddOrSet(u"k", u"v");
  EXPECT_THROW(Store->EndUpdate(), std::runtime_error);
  // The lock is let go before the listeners are called, so their exception cannot leave the store
  // locked.
  EXPECT_FALSE(Store->IsUpdateLocked());
  EXPECT_EQ(later.Count, 0);

  // The change is still pending: an empty batch delivers it.
  fail = false;
  Store->BeginUpdate();
  Store->EndUpdate();
  // Two calls: the one that threw, which is counted before its action runs, and the repeat.
  EXPECT_EQ(Listener.Count, 2);
  EXPECT_EQ(later.Count, 1);
  Store->BeginUpdate();
  Store->EndUpdate();
  EXPECT_EQ(later.Count, 1);
  Store.reset();
}

TEST_F(StringStore, DestroyingTheStoreTellsNobody) {
  Store->AddOrSet(u"k", u"v");
  Store.reset();
  EXPECT_EQ(Listener.Count, 1);
}

// A listener whose lifetime follows its interface references.
class CountedListener : public rtl::TInterfacedObject, public IktStringResourcesChangedListener {
  RTL_CLASS(CountedListener, rtl::TInterfacedObject)
 public:
  // Keeps a reference to the caller's flag and sets it in the destructor, so the flag must outlive
  // the object.
  explicit CountedListener(bool& freed) : FFreed(freed) {}
  ~CountedListener() override { FFreed = true; }
  rtl::HRESULT QueryInterface(const rtl::TGUID& iid, void** object) override {
    return rtl::QueryInterfaceOf<IktStringResourcesChangedListener>(this, iid, object);
  }
  // Forwards the interface's counting methods to the counting base, so that references taken
  // through the interface decide when the object is freed.
  int32_t _AddRef() override { return rtl::TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return rtl::TInterfacedObject::_Release(); }
  // Gives up the store's reference while the store is still calling this method. The object
  // survives the call if the store holds a further reference during the round.
  void StringResourcesChanged(TktStringResources& store) override { store.RemoveListener(*this); }

 private:
  bool& FFreed;
};

TEST_F(StringStore, ACountedListenerThatRemovesItselfLivesUntilItsCallReturns) {
  bool freed = false;
  // release() gives up ownership without freeing, so from here on the interface references alone
  // keep the object alive. The flag being false afterwards shows that the store holds one.
  Store->AddListener(*rtl::New<CountedListener>(freed).release());
  EXPECT_FALSE(freed);
  Store->AddOrSet(u"k", u"v");
  EXPECT_TRUE(freed);
  EXPECT_EQ(Listener.Count, 1);
}

TEST(StringStoreListener, OffersItsInterfaceWithoutCounting) {
  CountingListener listener;
  IktStringResourcesChangedListener* asListener = rtl::Supports<IktStringResourcesChangedListener>(
      &static_cast<TktInterfacedObject&>(listener));
  ASSERT_EQ(asListener, static_cast<IktStringResourcesChangedListener*>(&listener));
  // A result of -1 marks an object that is not counted. Such listeners can be locals or members,
  // because no release will free them.
  EXPECT_EQ(asListener->_AddRef(), -1);
  EXPECT_EQ(asListener->_Release(), -1);
  // CountingListener declares no RTL_CLASS of its own, so the name reported is that of its base.
  EXPECT_EQ(listener.ClassName(), u"TktStringResourcesChangedListener");
}

}  // namespace
