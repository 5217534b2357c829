/*
 * Covers the ownership tree of TComponent: who frees whom, how inserts and removals are announced,
 * how names are kept unique, and how components are found by name, index or global registration.
 * TLogged writes its notifications and its destruction to the shared gLog, so the order of events
 * can be compared as plain text. Many tests call release() on the handle from rtl::New, which
 * leaves the owner as the one that frees the object.
 */
#include <doZeraDazivod23/platform/rtl/Components.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doZeraDazivod23/platform/vcl/Controls.h>

namespace {

// Shared by the tests, so a test that compares it clears it first. It outlives the logged objects
// and can be read after they are gone.
std::vector<std::string> gLog;

// Records its own destruction and what its owner tells it.
class TLogged : public rtl::TComponent {
  RTL_CLASS(TLogged, rtl::TComponent)
 public:
  // The base constructor runs before FTagText exists. Virtual calls made during it reach the base
  // version of Notification, not the override below.
  TLogged(rtl::TComponent* owner, std::string tag) : rtl::TComponent(owner), FTagText(tag) {}
  ~TLogged() override { gLog.push_back("free " + FTagText); }

 protected:
  void Notification(rtl::TComponent* c, rtl::TOperation op) override {
    // Logging before the base call puts the owner's line ahead of the lines from the components it
    // passes the notice to.
    gLog.push_back(FTagText + (op == rtl::TOperation::opInsert ? " +" : " -") +
                   rtl::StringToUtf8(c->ClassName()));
    // The base class forwards the notice to owned components; without this call they would hear
    // nothing.
    rtl::TComponent::Notification(c, op);
  }

 private:
  std::string FTagText;
};

class TDerivedLogged : public TLogged {
  RTL_CLASS(TDerivedLogged, TLogged)
 public:
  using TLogged::TLogged;
};

// The inner scope ends the owner's life before the log is compared. Freeing the owner announces no
// removals, so a is not told that b went.
TEST(TComponent, OwnerFreesOwnedComponentsLastFirst) {
  gLog.clear();
  {
    auto owner = rtl::New<rtl::TComponent>(nullptr);
    new TLogged(owner.get(), "a");
    rtl::New<TLogged>(owner.get(), "b").release();
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(1)->Owner(), owner.get());
    EXPECT_EQ(owner->Components(1)->ComponentIndex(), 1);
  }
  // a hears of b joining; then the owner frees b before a.
  EXPECT_EQ(gLog, (std::vector<std::string>{"a +TComponent", "free b", "free a"}));
}

TEST(TComponent, FreeingAnOwnedComponentLeavesTheOwnerWhileWhole) {
  gLog.clear();
  auto owner = rtl::New<TLogged>(nullptr, "owner");
  auto* first = rtl::New<TDerivedLogged>(owner.get(), "first").release();
  auto* second = rtl::New<rtl::TComponent>(owner.get()).release();
  rtl::Free(first);
  EXPECT_EQ(owner->ComponentCount(), 1);
  // The list closes up after a removal, so the second component now has index 0.
  EXPECT_EQ(owner->Components(0), second);
  // The owner hears of each insert and passes it on to what it owns (a component still in
  // its constructor is a TComponent yet); the removal shows the complete derived object.
  EXPECT_EQ(gLog, (std::vector<std::string>{"owner +TComponent", "owner +TComponent",
                                            "first +TComponent", "owner -TDerivedLogged",
                                            "first -TDerivedLogged", "free first"}));
  {
    // An Owned handle given an owner still frees (and detaches) its object when it goes.
    auto scoped = rtl::New<rtl::TComponent>(owner.get());
    EXPECT_EQ(owner->ComponentCount(), 2);
  }
  EXPECT_EQ(owner->ComponentCount(), 1);
}

TEST(TComponent, NamesAreIdentifiersUniqueUnderOneOwner) {
  auto owner = rtl::New<rtl::TComponent>(nullptr);
  auto* a = rtl::New<rtl::TComponent>(owner.get()).release();
  auto* b = rtl::New<rtl::TComponent>(owner.get()).release();
  a->SetName(u"Button1");
  // A leading digit, a space, a dot, accented letters and a hyphen are each refused.
  for (const char16_t* bad : {u"1abc", u"a b", u"a.b", u"\u00e9t\u00e9", u"-"}) {
    EXPECT_THROW(b->SetName(bad), rtl::EComponentError) << rtl::StringToUtf8(bad);
  }
  try {
    // The clash is found without regard to case, and the message quotes the name as it was passed
    // in.
    b->SetName(u"BUTTON1");
    FAIL() << "duplicate accepted";
  } catch (const rtl::EComponentError& e) {
    EXPECT_EQ(e.Message(), u"A component named BUTTON1 already exists");
  }
  EXPECT_EQ(b->Name(), u"");
  a->SetName(u"button1");  // its own name in another case
  b->SetName(u"_x9");
  // An empty name is allowed and takes no part in the uniqueness check; a and b both started out
  // without one.
  b->SetName(u"");
  EXPECT_EQ(a->Name(), u"button1");

  // Other owners and ownerless components do not clash.
  auto loose = rtl::New<rtl::TComponent>(nullptr);
  loose->SetName(u"Button1");
  EXPECT_THROW(loose->SetName(u"9"), rtl::EComponentError);
  // Joining an owner that already has the name is refused, and nothing moves.
  EXPECT_THROW(owner->InsertComponent(loose.get()), rtl::EComponentError);
  // The name is checked before anything changes, so the refused component still has no owner.
  EXPECT_EQ(loose->Owner(), nullptr);
  EXPECT_EQ(owner->ComponentCount(), 2);
}

TEST(TComponent, FindComponentIgnoresCaseAndLooksOneLevelDeep) {
  auto owner = rtl::New<rtl::TComponent>(nullptr);
  auto* panel = rtl::New<rtl::TComponent>(owner.get()).release();
  panel->SetName(u"Panel");
  auto* inner = rtl::New<rtl::TComponent>(panel).release();
  inner->SetName(u"Inner");
  EXPECT_EQ(owner->FindComponent(u"pANEL"), panel);
  EXPECT_EQ(owner->FindComponent(u"Inner"), nullptr);
  EXPECT_EQ(panel->FindComponent(u"inner"), inner);
  EXPECT_EQ(owner->FindComponent(u""), nullptr);
}

TEST(TComponent, IndexAndTag) {
  auto owner = rtl::New<rtl::TComponent>(nullptr);
  try {
    owner->Components(0);
    FAIL() << "no error";
  } catch (const rtl::EListError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (0)");
  }
  EXPECT_THROW(owner->Components(-1), rtl::EListError);
  // A component without an owner has no position and reports -1.
  EXPECT_EQ(owner->ComponentIndex(), -1);
  int anchor = 0;
  owner->SetTag(reinterpret_cast<intptr_t>(&anchor));
  EXPECT_EQ(reinterpret_cast<int*>(owner->Tag()), &anchor);
  // The tag must be as wide as a pointer, or the address stored above would be cut short.
  static_assert(sizeof(decltype(owner->Tag())) == sizeof(void*));
}

TEST(TComponent, InsertAndRemoveMoveOwnership) {
  auto first = rtl::New<rtl::TComponent>(nullptr);
  auto second = rtl::New<rtl::TComponent>(nullptr);
  auto* child = rtl::New<rtl::TComponent>(first.get()).release();
  // Inserting a component that already has an owner takes it away from the old one first.
  second->InsertComponent(child);
  EXPECT_EQ(first->ComponentCount(), 0);
  EXPECT_EQ(child->Owner(), second.get());
  // second owns child at this point, so the reverse insert would make each the owner of the other.
  EXPECT_THROW(child->InsertComponent(second.get()), rtl::EComponentError);  // a cycle
  EXPECT_THROW(child->InsertComponent(child), rtl::EComponentError);
  EXPECT_EQ(second->Owner(), nullptr);
  second->RemoveComponent(child);
  EXPECT_EQ(child->Owner(), nullptr);
  // RemoveComponent only detaches. With no owner left, nobody else would free the child.
  rtl::Free(child);
  EXPECT_EQ(second->ComponentCount(), 0);
}

TEST(FindGlobalComponent, FindsRegisteredTopLevelComponentsByName) {
  auto form = rtl::New<rtl::TComponent>(nullptr);
  form->SetName(u"MainForm");
  EXPECT_EQ(rtl::FindGlobalComponent(u"MainForm"), nullptr);
  rtl::RegisterGlobalComponent(form.get());
  // A second registration adds no second entry: the single unregister below is enough to hide the
  // form.
  rtl::RegisterGlobalComponent(form.get());
  EXPECT_EQ(rtl::FindGlobalComponent(u"mainform"), form.get());
  EXPECT_EQ(rtl::FindGlobalComponent(u""), nullptr);
  rtl::UnregisterGlobalComponent(form.get());
  EXPECT_EQ(rtl::FindGlobalComponent(u"MainForm"), nullptr);

  rtl::RegisterGlobalComponent(form.get());
  form.reset();  // a freed component leaves the lookup by itself
  EXPECT_EQ(rtl::FindGlobalComponent(u"MainForm"), nullptr);
}

TEST(TControl, IsAComponent) {
  auto owner = rtl::New<rtl::TComponent>(nullptr);
  auto* control = rtl::New<vcl::TControl>(owner.get()).release();
  EXPECT_EQ(control->ClassName(), u"TControl");
  EXPECT_TRUE(control->InheritsFrom(rtl::TComponent::StaticClass()));
  EXPECT_EQ(owner->Components(0), control);
}

}  // namespace
