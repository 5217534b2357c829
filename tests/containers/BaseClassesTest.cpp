/*
 * Pins down how the base classes for interfaced objects, components and collection items behave.
 * Reference calls must leave an object's lifetime to its owner, and a component class must land in
 * the control group after unit set-up or explicit registration. Collection items get their names
 * from a numeric index, which is chosen from the items already in the collection and is what a
 * lookup by name depends on. Small derived classes switch on or expose the behaviour under test.
 * The class-group test depends on its order of steps, since registration changes what later
 * queries return.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/core/ktUnits.h>
#include <doZeraDazivod23/platform/rtl/ClassGroups.h>
#include <doZeraDazivod23/platform/vcl/Controls.h>

namespace {

class IProbe : public rtl::IInterface {
 public:
  static constexpr rtl::TGUID IID{0x5eed0001, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
};

// Both bases bring in the IInterface methods, so the overrides here give one implementation for
// calls through either base. Reference calls made through an IProbe pointer thus reach the
// non-counting versions of TktInterfacedObject.
class TListener : public TktInterfacedObject, public IProbe {
  RTL_CLASS(TListener, TktInterfacedObject)
 public:
  rtl::HRESULT QueryInterface(const rtl::TGUID& iid, void** object) override {
    return rtl::QueryInterfaceOf<IProbe>(this, iid, object);
  }
  int32_t _AddRef() override { return TktInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TktInterfacedObject::_Release(); }
};

TEST(TktInterfacedObject, CountsNoReferences) {
  auto plain = rtl::New<TktInterfacedObject>();
  void* out = &out;
  EXPECT_EQ(plain->QueryInterface(rtl::IInterface::IID, &out), rtl::S_OK);
  EXPECT_EQ(out, static_cast<rtl::IInterface*>(plain.get()));
  // out still holds the pointer from the query before, so the null below shows that a failed query
  // clears it.
  EXPECT_EQ(plain->QueryInterface(IProbe::IID, &out), rtl::E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // Two releases follow each reference, so a real count would drop below zero; the constant -1 and
  // the further calls on the same object show that nothing is counted or freed.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(plain->_AddRef(), -1);
    EXPECT_EQ(plain->_Release(), -1);
    EXPECT_EQ(plain->_Release(), -1);
  }
  // References come and go; the object lives until its owner frees it.
  auto listener = rtl::New<TListener>();
  {
    // If these pointers counted, the last one to go would free the object while listener still
    // owns it, and the calls after this block would use a dead object.
    rtl::IntfPtr<IProbe> a(listener.get());
    rtl::IntfPtr<IProbe> b = a;
  }
  EXPECT_EQ(rtl::Supports<IProbe>(static_cast<IProbe*>(listener.get())),
            static_cast<IProbe*>(listener.get()));
  EXPECT_EQ(listener->ClassName(), u"TListener");
}

class TMyComponent : public TktCustomComponent {
  RTL_CLASS(TMyComponent, TktCustomComponent)
 public:
  using TktCustomComponent::TktCustomComponent;
};
class TOtherA : public rtl::TComponent {
  RTL_CLASS(TOtherA, rtl::TComponent)
};
class TOtherB : public rtl::TComponent {
  RTL_CLASS(TOtherB, rtl::TComponent)
};

TEST(TktCustomComponent, UnitSetUpPutsItInTheControlGroup) {
  ktCoreClasses::initialization();
  EXPECT_EQ(rtl::ClassGroupOf(TMyComponent::StaticClass()), vcl::TControl::StaticClass());
  EXPECT_EQ(rtl::ClassGroupOf(TktCustomComponent::StaticClass()), vcl::TControl::StaticClass());
  EXPECT_EQ(rtl::ActiveClassGroup(), vcl::TControl::StaticClass());
  // This has to be asked before the registration below, which moves TOtherA from the default
  // TPersistent group to that of TControl.
  EXPECT_EQ(rtl::ClassGroupOf(TOtherA::StaticClass()), rtl::TPersistent::StaticClass());
  ktCoreClasses::Finalization();

  const rtl::TClass both[] = {TOtherA::StaticClass(), TOtherB::StaticClass()};
  ktRegisterFrameworkComponentClass(both);
  EXPECT_EQ(rtl::ClassGroupOf(TOtherA::StaticClass()), vcl::TControl::StaticClass());
  EXPECT_EQ(rtl::ClassGroupOf(TOtherB::StaticClass()), vcl::TControl::StaticClass());
}

// Items of this class take a unique index when created.
class TUniqueItem : public TktCollectionItem {
  RTL_CLASS(TUniqueItem, TktCollectionItem)
 public:
  using TktCollectionItem::TktCollectionItem;
  // This switch is what makes an item pick its index on creation; plain items, which lack it, stay
  // at 0.
  bool IsUniqueNameStored() override { return true; }
};

// The cases fit one rule: the result is 1 when the collection is empty or all its indices are
// above 1, otherwise the largest index, taken as at least 1, plus one. So {2, 3} gives 1, {0, 5}
// gives 6 although 1 is free, and {-1} gives 2. INT32_MAX plus one wraps to INT32_MIN.
TEST(TktCollectionItem, CreateUniqueINameTakesOneOrTheLargestPlusOne) {
  struct Case {
    std::vector<int32_t> indices;
    int32_t expected;
  } cases[] = {
      {{1, 2, 3}, 4}, {{2, 3}, 1}, {{0, 5}, 6},    {{1, 3}, 4},
      {{-1}, 2},      {{}, 1},     {{3, 1, 1}, 4}, {{INT32_MAX, 0}, INT32_MIN},
  };
  for (const auto& c : cases) {
    auto collection = rtl::New<TktCollection>(rtl::TCollectionItemClass::Of<TktCollectionItem>());
    for (int32_t index : c.indices)
      static_cast<TktCollectionItem*>(collection->Add())->SetUniqueIndex(index);
    // Created without a collection, so its own index of 0 is not among those examined.
    auto loose = rtl::New<TktCollectionItem>(nullptr);
    loose->CreateUniqueIName(collection.get());
    EXPECT_EQ(loose->UniqueIndex(), c.expected) << ::testing::PrintToString(c.indices);
  }
  auto loose = rtl::New<TktCollectionItem>(nullptr);
  // No collection counts as an empty one.
  loose->CreateUniqueIName(nullptr);
  EXPECT_EQ(loose->UniqueIndex(), 1);
}

TEST(TktCollectionItem, DerivedItemsTakeAnIndexBeforeJoining) {
  auto unique = rtl::New<TktCollection>(rtl::TCollectionItemClass::Of<TUniqueItem>());
  auto* first = static_cast<TktCollectionItem*>(unique->Add());
  auto* second = static_cast<TktCollectionItem*>(unique->Add());
  // Had the new item counted itself (index 0), the first would have got 2.
  EXPECT_EQ(first->UniqueIndex(), 1);
  // The first item already holds 1, so the second takes the largest plus one.
  EXPECT_EQ(second->UniqueIndex(), 2);
  EXPECT_EQ(second->ClassName(), u"TUniqueItem");

  auto plain = rtl::New<TktCollection>(rtl::TCollectionItemClass::Of<TktCollectionItem>());
  auto* item = static_cast<TktCollectionItem*>(plain->Add());
  EXPECT_EQ(item->UniqueIndex(), 0);
  EXPECT_FALSE(item->IsInherited());
}

TEST(TktCollection, InheritedNamesAndFindByName) {
  auto c = rtl::New<TktCollection>(rtl::TCollectionItemClass::Of<TktCollectionItem>());
  auto* a = static_cast<TktCollectionItem*>(c->Add());
  auto* b = static_cast<TktCollectionItem*>(c->Add());
  a->SetUniqueIndex(7);
  b->SetUniqueIndex(7);
  // The name is computed from the index as a fixed prefix and the decimal number, which is why the
  // setter below has no effect.
  EXPECT_EQ(a->InheritedName(), u"ktxUIN7");
  a->SetInheritedName(u"Other");
  EXPECT_EQ(a->InheritedName(), u"ktxUIN7");
  EXPECT_EQ(c->FindByName(u"ktxUIN7"), a);  // the first in index order
  EXPECT_EQ(c->FindByName(u"KTXUIN7"), nullptr);
  EXPECT_EQ(c->FindByName(u"ktxUIN8"), nullptr);
  // The lookup follows the current index at once, minus sign included, with no separate step to
  // rename the item.
  b->SetUniqueIndex(-3);
  EXPECT_EQ(c->FindByName(u"ktxUIN-3"), b);
}

}  // namespace
