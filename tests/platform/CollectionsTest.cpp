/*
 * Exercises collections of rtl items from the outside: how items enter, move and leave, which
 * hooks fire in which order, and what a refused call leaves behind. TLogCollection turns the
 * Update and Notify hooks into lines of text, and TNamedItem gives the tests a visible text to
 * copy. A test builds a collection for an item class, changes it, then compares ids, counts or the
 * log. An id stays with its item while the index shifts, so ids listed in index order show both
 * identity and position.
 */
#include <doZeraDazivod23/platform/rtl/Collections.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the hooks of its collection.
class TLogCollection : public rtl::TCollection {
  RTL_CLASS(TLogCollection, rtl::TCollection)
 public:
  using rtl::TCollection::TCollection;
  std::vector<std::string> Log;

 protected:
  void Update(rtl::TCollectionItem* item) override {
    // A null item stands for a change to the collection as a whole.
    Log.push_back(item == nullptr ? "update all" : "update " + std::to_string(item->ID()));
  }
  void Notify(rtl::TCollectionItem* item, rtl::TCollectionNotification action) override {
    // The numeric value of the action picks the word, so this array must keep the order of the
    // enum.
    static const char* names[] = {"added", "extracting", "deleting"};
    Log.push_back(std::string(names[static_cast<int>(action)]) + " " + std::to_string(item->ID()));
  }
};

class TNamedItem : public rtl::TCollectionItem {
  RTL_CLASS(TNamedItem, rtl::TCollectionItem)
 public:
  using rtl::TCollectionItem::TCollectionItem;
  rtl::String Text;
  void Assign(rtl::TPersistent* source) override {
    if (auto* other = dynamic_cast<TNamedItem*>(source)) {
      Text = other->Text;
      return;
    }
    rtl::TCollectionItem::Assign(source);
  }

 protected:
  rtl::String GetDisplayName() const override { return Text.empty() ? u"(none)" : Text; }
};

std::vector<int32_t> Ids(const rtl::TCollection& c) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < c.Count(); ++i) ids.push_back(c.Items(i)->ID());
  return ids;
}

TEST(TCollection, AddMakesTheMostDerivedItemAndHooksFollow) {
  auto c = rtl::New<TLogCollection>(rtl::TCollectionItemClass::Of<TNamedItem>());
  rtl::TCollectionItem* a = c->Add();
  EXPECT_EQ(a->ClassName(), u"TNamedItem");
  EXPECT_EQ(a->Collection(), c.get());
  EXPECT_EQ(a->DisplayName(), u"(none)");
  c->Add();
  c->Insert(0);
  // Two Adds gave ids 0 and 1; the item inserted at the front gets the next id, 2, and pushes the
  // others back.
  EXPECT_EQ(Ids(*c), (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(c->Items(1), a);
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(c->FindItemID(0), a);
  EXPECT_EQ(c->FindItemID(7), nullptr);
  // Inserting at 0 logs one "update all" more than a plain Add.
  EXPECT_EQ(c->Log, (std::vector<std::string>{"added 0", "update all", "added 1", "update all",
                                              "added 2", "update all", "update all"}));
  c->Log.clear();
  c->Delete(1);
  EXPECT_EQ(Ids(*c), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(c->Log, (std::vector<std::string>{"deleting 0", "extracting 0", "update all"}));
}

TEST(TCollection, FreeingAnItemRemovesItAndIdsAreNotReused) {
  auto c = rtl::New<rtl::TCollection>(rtl::TCollectionItemClass::Of<rtl::TCollectionItem>());
  c->Add();
  rtl::TCollectionItem* b = c->Add();
  rtl::Free(b);
  EXPECT_EQ(c->Count(), 1);
  // Ids 0 and 1 were handed out and 1 was freed, yet the next id is 2 although only one item is
  // left.
  EXPECT_EQ(c->Add()->ID(), 2);
  EXPECT_EQ(c->Items(0)->DisplayName(), u"TCollectionItem");
  // An item made directly joins its collection, and an Owned handle still frees it.
  {
    auto direct = rtl::New<rtl::TCollectionItem>(c.get());
    EXPECT_EQ(c->Count(), 3);
  }
  EXPECT_EQ(c->Count(), 2);
}

TEST(TCollection, BadIndicesRaiseListErrorsAndChangeNothing) {
  auto c = rtl::New<rtl::TCollection>(rtl::TCollectionItemClass::Of<rtl::TCollectionItem>());
  c->Add();
  try {
    c->Items(1);
    FAIL() << "no error";
  } catch (const rtl::EListError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (1)");
  }
  EXPECT_THROW(c->Delete(-1), rtl::EListError);
  // With one item the valid insert positions are 0 and 1. The count check below also shows that a
  // refused Insert leaves no half-added item behind.
  EXPECT_THROW(c->Insert(2), rtl::EListError);
  EXPECT_THROW(c->Items(0)->SetIndex(3), rtl::EListError);
  EXPECT_EQ(c->Count(), 1);
  c->Insert(1);  // at the end is fine
  EXPECT_EQ(c->Count(), 2);
}

TEST(TCollection, UpdatesBatchAndClearFreesEverything) {
  auto c = rtl::New<TLogCollection>(rtl::TCollectionItemClass::Of<TNamedItem>());
  c->BeginUpdate();
  c->BeginUpdate();
  c->Add();
  c->Add()->SetDisplayName(u"x");
  c->EndUpdate();
  // Two batches were opened, so the first EndUpdate only closes the inner one. Notify lines are
  // not held back by a batch, Update lines are.
  EXPECT_EQ(c->Log, (std::vector<std::string>{"added 0", "added 1"}));
  c->EndUpdate();
  EXPECT_EQ(c->Log.back(), "update all");
  c->Log.clear();
  c->Items(1)->SetDisplayName(u"y");
  EXPECT_EQ(c->Log, (std::vector<std::string>{"update 1"}));
  c->Log.clear();
  c->Clear();
  EXPECT_EQ(c->Count(), 0);
  // Clear goes from the last item to the first, logs no "deleting" lines, and reports a single
  // update at the end.
  EXPECT_EQ(c->Log, (std::vector<std::string>{"extracting 1", "extracting 0", "update all"}));
}

TEST(TCollection, AssignCopiesItemsAndItemClassIsEnforced) {
  auto a = rtl::New<rtl::TCollection>(rtl::TCollectionItemClass::Of<TNamedItem>());
  auto b = rtl::New<rtl::TCollection>(rtl::TCollectionItemClass::Of<TNamedItem>());
  static_cast<TNamedItem*>(a->Add())->Text = u"one";
  static_cast<TNamedItem*>(a->Add())->Text = u"two";
  // This item has to vanish in the Assign, which replaces the contents: the count becomes 2, not
  // 3.
  b->Add();
  b->Assign(a.get());
  ASSERT_EQ(b->Count(), 2);
  EXPECT_EQ(b->Items(1)->DisplayName(), u"two");
  // Assigning to itself must not clear the items before they are copied.
  b->Assign(b.get());
  EXPECT_EQ(b->Count(), 2);

  // Moving an item between collections; a plain item cannot join a TNamedItem collection.
  rtl::TCollectionItem* moved = a->Items(0);
  moved->SetCollection(b.get());
  EXPECT_EQ(a->Count(), 1);
  EXPECT_EQ(b->Items(2), moved);
  auto plain = rtl::New<rtl::TCollection>(rtl::TCollectionItemClass::Of<rtl::TCollectionItem>());
  EXPECT_THROW(rtl::New<rtl::TCollectionItem>(b.get()), rtl::EInvalidCast);
  EXPECT_EQ(b->Count(), 3);
  EXPECT_THROW(plain->Assign(b.get()), rtl::EConvertError);
}

}  // namespace
