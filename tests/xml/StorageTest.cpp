// The memory of read trees: items and texts made by a read share blocks, yet every item
// stays an object of its own that can be moved, edited and freed anywhere, on any thread.
// Run under AddressSanitizer (make asan) and ThreadSanitizer (make tsan) these also check
// that no block is freed while anything in it lives and that none is leaked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "XmlTestUtil.h"
#include "xml/ktXMLSlab.h"

namespace {

using xmltest::StreamOf;

// A document of count records, each with attributes, a value and one child; every record's
// texts differ, and some are long enough to span blocks or to be left to the heap.
std::string Records(int count, int longEvery = 0) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><Root>";
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    std::string name = "Name " + n;
    if (longEvery > 0 && i % longEvery == 0) name += std::string(20000, 'x');
    xml += "<R" + n + " Id=\"" + n + "\" Name=\"" + name + "\" Caf\xC3\xA9=\"\xC3\xA9" + n +
           "\"><C>v" + n + "</C></R" + n + ">";
  }
  return xml + "</Root>";
}

rtl::String U8(const std::string& s) {
  return rtl::Utf8ToString(s);
}

void ExpectRecord(const TktXMLItem& r, int i) {
  const std::string n = std::to_string(i);
  EXPECT_EQ(r.Name(), U8("R" + n));
  EXPECT_EQ(r.GetProp(u"Id"), U8(n));
  EXPECT_EQ(r.GetProp(u"Caf\u00E9"), U8("\xC3\xA9" + n));
  ASSERT_EQ(r.Count(), 1);
  EXPECT_EQ(r.GetItems(0)->Name(), u"C");
  EXPECT_EQ(r.GetItems(0)->Value(), U8("v" + n));
  EXPECT_EQ(r.GetItems(0)->Parent(), &r);
}

TEST(XMLStorage, ReadItemsOutliveTheirDocumentAndAreFreedOneByOne) {
  constexpr int kCount = 3000;
  std::vector<TktXMLItem*> kept;
  TktXMLItem holder;
  {
    TktXMLDocument doc;
    auto stream = StreamOf(Records(kCount, 500));
    doc.LoadFromStream(stream.get(), false);
    ASSERT_EQ(doc.Root()->Count(), kCount);
    // Every seventh record moves to an item of its own; the document frees the rest.
    for (int i = kCount - 1; i >= 0; --i)
      if (i % 7 == 0) kept.push_back(doc.Root()->GetItems(i));
    for (TktXMLItem* item : kept) holder.AddItem(item);
  }
  ASSERT_EQ(holder.Count(), static_cast<int>(kept.size()));
  for (size_t k = 0; k < kept.size(); ++k) {
    const int i = static_cast<int>(kCount - 1 - (kCount - 1) % 7 - 7 * k);
    ExpectRecord(*kept[k], i);
    if (i % 500 == 0) {
      EXPECT_EQ(kept[k]->GetProp(u"Name"),
                U8("Name " + std::to_string(i) + std::string(20000, 'x')));
    }
  }
  // Freed singly and out of order: children first for some, whole records for others.
  for (size_t k = 0; k < kept.size(); k += 2) rtl::Free(kept[k]->GetItems(0));
  for (size_t k = 0; k < kept.size(); k += 3) rtl::Free(kept[k]);
  holder.Clear();
  EXPECT_EQ(holder.Count(), 0);
}

// Edits of read texts against the same edits of a plain string.
TEST(XMLStorage, EditsOfReadTextsGiveWhatTheyGiveOnBuiltItems) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
      "<Root><A Left=\"10\" Top=\"5\" Caption=\"Hello &#38; bye\">text</A></Root>";
  struct Step {
    const char* What;
    void (*Apply)(TktXMLItem&);
  };
  const Step steps[] = {
      {"shorter value", [](TktXMLItem& i) { i.SetProp(u"Left", u"1"); }},
      {"longer value", [](TktXMLItem& i) { i.SetProp(u"Top", u"123456789012345"); }},
      {"new attribute", [](TktXMLItem& i) { i.SetProp(u"Width", u"640"); }},
      {"deleted attribute", [](TktXMLItem& i) { i.DeleteProp(u"Caption"); }},
      {"typed attribute", [](TktXMLItem& i) { i.SetPropAsInteger(u"Height", -480); }},
      {"name", [](TktXMLItem& i) { i.SetName(u"Panel"); }},
      {"value", [](TktXMLItem& i) { i.SetValue(u"other text"); }},
      {"text", [](TktXMLItem& i) { i.SetText(u"X=\"1\""); }},
      {"emptied", [](TktXMLItem& i) { i.SetData(u"", u"", u""); }},
      {"attribute of empty", [](TktXMLItem& i) { i.SetProp(u"Y", u"2"); }},
  };
  TktXMLDocument doc;
  auto stream = StreamOf(xml);
  doc.LoadFromStream(stream.get(), false);
  TktXMLItem& read = *doc.Root()->GetItems(0);
  TktXMLItem built;
  built.SetData(read.Name(), read.Text(), read.Value());
  for (const Step& step : steps) {
    step.Apply(read);
    step.Apply(built);
    EXPECT_EQ(read.Name(), built.Name()) << step.What;
    EXPECT_EQ(read.Text(), built.Text()) << step.What;
    EXPECT_EQ(read.Value(), built.Value()) << step.What;
  }
  EXPECT_EQ(read.Text(), u"Y=\"2\"");
}

TEST(XMLStorage, ReadAndBuiltItemsMixInOneTree) {
  TktXMLDocument doc;
  auto stream = StreamOf(Records(50));
  doc.LoadFromStream(stream.get(), false);
  TktXMLItem* first = doc.Root()->GetItems(0);
  TktXMLItem* third = doc.Root()->GetItems(3);
  TktXMLItem* tenth = doc.Root()->GetItems(10);
  TktXMLItem* built = doc.Root()->Add(u"Built");
  built->SetProp(u"A", u"1");
  built->AddItem(third);  // a read item below a built one
  first->AddItem(built);  // and the built one below a read one
  first->InsertItem(0, tenth);
  ASSERT_EQ(doc.Root()->Count(), 48);
  ASSERT_EQ(first->Count(), 3);
  ExpectRecord(*first->GetItems(0), 10);
  EXPECT_EQ(first->GetItems(2), built);
  ExpectRecord(*built->GetItems(0), 3);
  // Written and read back, the mixed tree is the same tree.
  rtl::TMemoryStream out;
  doc.SaveToStream(out);
  TktXMLDocument again;
  out.SetPosition(0);
  again.LoadFromStream(&out, false);
  EXPECT_EQ(xmltest::Dump(*again.Root()), xmltest::Dump(*doc.Root()));
}

// A read tree left as the read made it is freed by its blocks at once; each change made deep
// in it afterwards falls back to freeing item by item, which frees exactly what the tree
// holds: under AddressSanitizer a leak or an early free fails, and what was taken out lives.
TEST(XMLStorage, ATreeChangedAfterItsReadIsFreedExactly) {
  const rtl::String longText(30000, u'q');
  struct Change {
    const char* Name;
    void (*Apply)(TktXMLItem& root, TktXMLItem& holder, const rtl::String& longText);
  };
  const Change changes[] = {
      {"unchanged", [](TktXMLItem&, TktXMLItem&, const rtl::String&) {}},
      {"child moved out", [](TktXMLItem& root, TktXMLItem& holder,
                             const rtl::String&) { holder.AddItem(root[5]->GetItems(0)); }},
      {"built child added",
       [](TktXMLItem& root, TktXMLItem&, const rtl::String& text) {
         root[3]->GetItems(0)->Add(u"New")->SetValue(text);
       }},
      {"built item inserted", [](TktXMLItem& root, TktXMLItem&,
                                 const rtl::String&) { root[6]->InsertItem(0, new TktXMLItem); }},
      {"long attribute set",
       [](TktXMLItem& root, TktXMLItem&, const rtl::String& text) {
         root[4]->GetItems(0)->SetProp(u"X", text);
       }},
      {"texts replaced",
       [](TktXMLItem& root, TktXMLItem&, const rtl::String& text) {
         root[2]->SetName(text);
         root[2]->SetText(text);
         root[2]->GetItems(0)->SetValue(text);
       }},
      {"child freed",
       [](TktXMLItem& root, TktXMLItem&, const rtl::String&) { rtl::Free(root[1]->GetItems(0)); }},
      {"record freed",
       [](TktXMLItem& root, TktXMLItem&, const rtl::String&) { rtl::Free(root[7]); }},
  };
  for (const Change& change : changes) {
    TktXMLItem holder;
    {
      TktXMLDocument doc;
      auto stream = StreamOf(Records(3000));
      doc.LoadFromStream(stream.get(), false);
      change.Apply(*doc.Root(), holder, longText);
      ExpectRecord(*doc.Root()->GetItems(0), 0);
    }
    if (holder.Count() > 0) {
      EXPECT_EQ(holder[0]->Name(), u"C") << change.Name;
      EXPECT_EQ(holder[0]->Value(), u"v5") << change.Name;
    }
  }
  // A read into an item that has children already, and a document that read a swapped-out
  // record back, are freed item by item as well.
  TktXMLItem root;
  root.Add(u"Built")->SetValue(longText);
  auto stream = StreamOf(Records(100));
  TktXMLReader reader(*stream);
  reader.ReadHeader();
  reader.ReadRootItem(root, true);
  EXPECT_EQ(root.Count(), 101);
  std::string marked = Records(100);
  marked.replace(marked.find("\"><C>v9<"), 2, "\" ld=\"0\">");
  TktXMLDocument doc;
  doc.LoadFromStream(StreamOf(marked).release(), true);
  ASSERT_FALSE(doc.Root()->GetItems(9)->Loaded());
  doc.LoadItem(doc.Root()->GetItems(9));
  ExpectRecord(*doc.Root()->GetItems(9), 9);
}

TEST(XMLStorage, ItemsLiveWhereverTheyAreMade) {
  // On the stack, in the caller's memory, in a shared pointer, with new: each holds read
  // children and frees them with itself.
  auto stream = StreamOf(Records(4));
  TktXMLDocument doc;
  doc.LoadFromStream(stream.get(), false);
  alignas(TktXMLItem) unsigned char memory[sizeof(TktXMLItem)];
  auto* placed = new (memory) TktXMLItem;
  auto shared = std::make_shared<TktXMLItem>();
  auto* made = new TktXMLItem;
  TktXMLItem local;
  TktXMLItem* holders[] = {placed, shared.get(), made, &local};
  for (TktXMLItem* holder : holders) holder->AddItem(doc.Root()->GetItems(0));
  EXPECT_EQ(doc.Root()->Count(), 0);
  for (int i = 0; i < 4; ++i) ExpectRecord(*holders[i]->GetItems(0), i);
  placed->~TktXMLItem();
  delete made;
}

TEST(XMLStorage, ItemsOfOneReadAreFreedOnManyThreadsAtOnce) {
  constexpr int kThreads = 4;
  TktXMLItem holders[kThreads];
  {
    TktXMLDocument doc;
    auto stream = StreamOf(Records(4000));
    doc.LoadFromStream(stream.get(), false);
    // Neighbouring records, which share blocks, go to different threads.
    for (int i = doc.Root()->Count() - 1; i >= 0; --i)
      holders[i % kThreads].AddItem(doc.Root()->GetItems(i));
  }
  std::vector<std::thread> threads;
  for (TktXMLItem& holder : holders)
    threads.emplace_back([&holder] {
      for (int i = 0; i < holder.Count(); ++i) {
        const TktXMLItem& record = *holder.GetItems(i);
        ExpectRecord(record, std::stoi(rtl::StringToUtf8(record.GetProp(u"Id"))));
      }
      holder.Clear();
    });
  for (std::thread& t : threads) t.join();
  for (const TktXMLItem& holder : holders) EXPECT_EQ(holder.Count(), 0);
}

// Blocks of a freed tree are kept, up to 16 MiB (256 blocks of 64 KiB), and the next read
// takes them before it asks the heap.
TEST(XMLStorage, FreedBlocksServeTheNextRead) {
  constexpr size_t kKept = 256;
  auto load = [](TktXMLDocument& doc, const std::string& xml) {
    auto stream = StreamOf(xml);
    doc.LoadFromStream(stream.get(), false);
  };
  // A tree of more blocks than are kept takes all there are.
  auto large = std::make_unique<TktXMLDocument>();
  load(*large, Records(120000));
  ASSERT_EQ(large->Root()->Count(), 120000);
  EXPECT_EQ(ktxml::ItemSlab::CachedBlocks(), 0u);
  const std::string small = Records(20000);
  {
    TktXMLDocument doc;
    load(doc, small);
  }
  const size_t kept = ktxml::ItemSlab::CachedBlocks();
  EXPECT_GT(kept, 16u);
  ASSERT_LT(kept, kKept);
  {
    TktXMLDocument doc;
    load(doc, Records(2000));
    EXPECT_LT(ktxml::ItemSlab::CachedBlocks(), kept);
    // Freed item by item, its blocks come back all the same.
    doc.Root()->GetItems(0)->SetName(u"Changed");
  }
  EXPECT_EQ(ktxml::ItemSlab::CachedBlocks(), kept);
  // Of the large tree's blocks, exactly the limit stays.
  large.reset();
  EXPECT_EQ(ktxml::ItemSlab::CachedBlocks(), kKept);
  TktXMLDocument doc;
  load(doc, small);
  ExpectRecord(*doc.Root()->GetItems(19999), 19999);
  EXPECT_LT(ktxml::ItemSlab::CachedBlocks(), kKept);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KT_TEST_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KT_TEST_OWN_ALLOCATOR 1
#endif

// The resident set in MiB, from the system's count of this process's pages.
long ResidentMiB() {
  long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

// The blocks kept are those at the lowest addresses, so they never hold the heap's top in
// place: freeing a large tree gives back to the system all but the 16 MiB kept. Measured in a
// process of its own (the test binary run again for this test), whose heap no other test
// has left memory in.
TEST(XMLStorageDeathTest, FreeingALargeTreeGivesItsMemoryBack) {
#if defined(KT_TEST_OWN_ALLOCATOR) || !defined(__GLIBC__)
  GTEST_SKIP() << "the sanitizers' heaps keep freed memory by design";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string xml = Records(150000);
        auto stream = StreamOf(xml);
        const long before = ResidentMiB();
        auto doc = std::make_unique<TktXMLDocument>();
        doc->LoadFromStream(stream.get(), false);
        const long loaded = ResidentMiB();
        doc.reset();
        const long after = ResidentMiB();
        std::fprintf(stderr, "resident %ld, loaded %ld, freed %ld MiB\n", before, loaded, after);
        std::exit(loaded - before > 48 && after - before < 16 + 8 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "resident");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KT_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KT_TEST_ASAN)
// A freed item's memory stays in its block while other items live there; AddressSanitizer
// must still see a use of it.
TEST(XMLStorageDeathTest, AFreedReadItemCannotBeUsedUnseen) {
  EXPECT_DEATH(
      {
        TktXMLDocument doc;
        auto stream = StreamOf(Records(3));
        doc.LoadFromStream(stream.get(), false);
        TktXMLItem* first = doc.Root()->GetItems(0);
        rtl::Free(first);
        std::fprintf(stderr, "%d\n", first->Count());
      },
      "use-after-poison");
}
#endif

}  // namespace
