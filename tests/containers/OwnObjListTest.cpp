/*
 * Checks when a list of object references frees what it holds. Each TNamed writes its name to
 * gFreed as it dies, so the tests can compare both which objects were freed and in what order.
 * gFreed is global and outlives a test, so a test that reads it clears it first, which also drops
 * the names of stack objects that died at the end of an earlier test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <doZeraDazivod23/containers/ktCoreClasses.h>

namespace {

std::vector<std::string> gFreed;

class TNamed : public rtl::TObject {
  RTL_CLASS(TNamed, rtl::TObject)
 public:
  explicit TNamed(std::string name) : FName(std::move(name)) {}
  ~TNamed() override { gFreed.push_back(FName); }

 private:
  std::string FName;
};

TEST(TktOwnObjList, OwningListFreesOnClearDestructionAndAssign) {
  gFreed.clear();
  auto list = rtl::New<TktOwnObjList>(true);
  list->Add(new TNamed("a"));
  list->Add(nullptr);  // skipped by the free
  list->Add(new TNamed("b"));
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(gFreed, (std::vector<std::string>{"a", "b"}));  // first index first

  list->Add(new TNamed("c"));
  auto plain = rtl::New<rtl::TList>();
  // A plain TList carries no owning flag to copy, so this list goes on owning. Assign from another
  // TktOwnObjList, tested further down, takes over the flag.
  list->Assign(plain.get());  // frees at the start; the flag stays
  EXPECT_EQ(gFreed.back(), "c");
  EXPECT_TRUE(list->OwnsObjects());

  list->Add(new TNamed("d"));
  list.reset();
  EXPECT_EQ(gFreed.back(), "d");
  EXPECT_EQ(gFreed.size(), 4u);
}

TEST(TktOwnObjList, NonOwningListAndRemovalNeverFree) {
  gFreed.clear();
  TNamed a("a"), b("b");
  {
    auto list = rtl::New<TktOwnObjList>(false);
    list->Add(&a);
    list->Clear();
    list->Add(&b);
  }
  EXPECT_TRUE(gFreed.empty());

  auto owning = rtl::New<TktOwnObjList>(true);
  owning->Add(&a);
  owning->Add(&b);
  owning->Add(&a);
  // The list shrinks from a, b, a to b, a, then to a, then to nothing, each time without a free.
  owning->Delete(0);
  owning->Remove(&b);
  EXPECT_EQ(owning->Extract(&a), &a);
  owning->Clear();  // they all left before: nothing is freed
  EXPECT_TRUE(gFreed.empty());
}

TEST(TktOwnObjList, AddNonZeroAndGetItem) {
  auto list = rtl::New<TktOwnObjList>(false);
  TNamed a("a");
  list->AddNonZero(nullptr);
  EXPECT_EQ(list->Count(), 0);
  list->AddNonZero(&a);
  EXPECT_EQ(list->GetItem(0), &a);
  try {
    list->GetItem(1);
    FAIL() << "no error";
  } catch (const rtl::EListError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (1)");
  }
}

TEST(TktOwnObjList, AnObjectIsFreedOnceAndOnlyWhenNoOwningListHoldsIt) {
  gFreed.clear();
  auto* shared = new TNamed("shared");
  auto* twice = new TNamed("twice");
  auto first = rtl::New<TktOwnObjList>(true);
  first->Add(twice);
  first->Add(shared);
  first->Add(twice);

  auto second = rtl::New<TktOwnObjList>(false);
  second->Assign(first.get());  // takes the owning flag: both lists own the objects
  EXPECT_TRUE(second->OwnsObjects());
  EXPECT_EQ(second->Count(), 3);

  first->Clear();
  EXPECT_TRUE(gFreed.empty());  // the second list still holds them
  EXPECT_EQ(second->GetItem(1), shared);

  first->Add(shared);
  second->Assign(second.get());  // to itself: nothing changes
  EXPECT_EQ(second->Count(), 3);
  second.reset();
  // The object named twice sits in this list at two indexes yet is freed once, and shared survives
  // because first holds it again.
  EXPECT_EQ(gFreed, (std::vector<std::string>{"twice"}));
  first.reset();
  EXPECT_EQ(gFreed, (std::vector<std::string>{"twice", "shared"}));
}

TEST(TktOwnObjList, AssignFromANonOwningListGivesTheObjectsBack) {
  gFreed.clear();
  TNamed a("a");
  auto source = rtl::New<TktOwnObjList>(false);
  source->Add(&a);
  auto list = rtl::New<TktOwnObjList>(true);
  list->Assign(source.get());
  // Taking over the cleared flag matters here: a lives on the stack and must not be freed by the
  // list.
  EXPECT_FALSE(list->OwnsObjects());
  list.reset();
  EXPECT_TRUE(gFreed.empty());
}

}  // namespace
