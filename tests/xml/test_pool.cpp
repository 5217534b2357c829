// Item memory: items made on one thread and freed on another, items that outlive the thread
// that made them, and derived classes of another size.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "xml/ktXML.h"

namespace {

String NameOf(int round, int i) { return rtl::U("n" + std::to_string(round) + "_" + std::to_string(i)); }

// A tree of count children, each with a grandchild, named after the round.
TktXMLItem* BuildTree(int round, int count) {
  auto* root = new TktXMLItem;
  for (int i = 0; i < count; ++i) root->Add(NameOf(round, i))->Add(u"x");
  return root;
}

// Every name intact: a block handed out twice or reused while alive would overwrite one.
void ExpectTree(const TktXMLItem& root, int round, int count) {
  ASSERT_EQ(root.Count(), count);
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(root[i]->Name(), NameOf(round, i));
    ASSERT_EQ(root[i]->Count(), 1);
    ASSERT_EQ(root[i]->Items(0)->Parent(), root[i]);
  }
}

TEST(XMLItemMemory, TreesBuiltOnOneThreadAndFreedOnAnother) {
  // More items than a thread keeps free, so blocks travel between the threads both ways.
  constexpr int kCount = 20000, kRounds = 6;
  std::vector<TktXMLItem*> kept;
  for (int round = 0; round < kRounds; ++round) {
    TktXMLItem* tree = nullptr;
    std::thread producer([&] { tree = BuildTree(round, kCount); });
    producer.join();
    std::thread consumer([&] {
      ExpectTree(*tree, round, kCount);
      delete tree;
      // The consumer builds too, from blocks it just freed.
      kept.push_back(BuildTree(100 + round, 100));
    });
    consumer.join();
  }
  TktXMLItem* local = BuildTree(200, kCount);
  for (int round = 0; round < kRounds; ++round) {
    ExpectTree(*kept[static_cast<size_t>(round)], 100 + round, 100);
    delete kept[static_cast<size_t>(round)];
  }
  ExpectTree(*local, 200, kCount);
  delete local;
}

TEST(XMLItemMemory, ConcurrentThreadsBuildAndFreeTheirOwnTrees) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int round = 0; round < 3; ++round) {
        TktXMLItem* tree = BuildTree(t * 10 + round, 10000);
        ExpectTree(*tree, t * 10 + round, 10000);
        delete tree;
      }
    });
  for (std::thread& thread : threads) thread.join();
}

class TBigItem : public TktXMLItem {
 public:
  char Extra[200] = {};
};

class TSameSizeItem : public TktXMLItem {
 public:
  void SetData(const String& name, const String& text, const String& value) override {
    TktXMLItem::SetData(name + u"!", text, value);
  }
};

TEST(XMLItemMemory, DerivedItemsOfAnySizeMixWithPlainOnes) {
  TktXMLItem root;
  for (int i = 0; i < 1000; ++i) {
    TktXMLItem* item = i % 3 == 0 ? new TBigItem : i % 3 == 1 ? static_cast<TktXMLItem*>(new TSameSizeItem) : new TktXMLItem;
    item->SetData(u"a", u"", u"");
    root.AddItem(item);
  }
  EXPECT_EQ(root[1]->Name(), u"a!");
  static_cast<TBigItem*>(root[0])->Extra[199] = 'x';
  root.Clear();
  EXPECT_EQ(root.Count(), 0);
}

}  // namespace
