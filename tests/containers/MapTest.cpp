#include <gtest/gtest.h>

#include <vector>

#include <doZeraDazivod23/containers/ktCoreClasses.h>

namespace {

// Integer keys hashed to themselves, so tests choose buckets: keys that differ by a
// multiple of 691 share one.
int gHashCalls = 0;
int32_t IdentityHash(const void* key) {
  ++gHashCalls;
  return *static_cast<const int32_t*>(key);
}
// Keys 1 and 2 have one hash: only the key comparison tells them apart.
int32_t CollidingHash(const void*) {
  return 7;
}

rtl::Owned<TktMap> IntMap(THashProc hash = IdentityHash) {
  return rtl::New<TktMap>(4, 8, hash);
}

std::vector<int32_t> KeysOf(const TktMap& map) {
  std::vector<int32_t> keys;
  for (void* k : map.Keys()) keys.push_back(*static_cast<int32_t*>(k));
  return keys;
}

int64_t ValueOf(const TktMap& map, int32_t key) {
  return *static_cast<int64_t*>(map.GetItem(&key));
}

void Put(TktMap& map, int32_t key, int64_t value, bool add = false) {
  if (add)
    map.Add(&key, &value);
  else
    map.AddOrSetValue(&key, &value);
}

TEST(TktMap, EmptyMapAnswersWithoutHashing) {
  auto map = IntMap();
  gHashCalls = 0;
  int32_t key = 1;
  EXPECT_FALSE(map->ContainsKey(&key));
  EXPECT_FALSE(map->Remove(&key));
  map->Clear();
  EXPECT_TRUE(map->Keys().empty());
  EXPECT_EQ(gHashCalls, 0);
  void* out = &key;
  EXPECT_FALSE(map->TryGetValue(&key, out));
  EXPECT_EQ(out, &key);
  EXPECT_EQ(gHashCalls, 1);
}

TEST(TktMap, KeysSharingABucketStayApartAndKeepTheirOrder) {
  auto map = IntMap();
  for (int32_t k : {696, 3, 5, 1387}) Put(*map, k, k * 10);
  EXPECT_EQ(map->Count(), 4u);
  EXPECT_EQ(KeysOf(*map), (std::vector<int32_t>{3, 696, 5, 1387}));
  // Replacing keeps the entry where it is.
  Put(*map, 696, -1);
  EXPECT_EQ(ValueOf(*map, 696), -1);
  EXPECT_EQ(ValueOf(*map, 5), 50);
  EXPECT_EQ(KeysOf(*map), (std::vector<int32_t>{3, 696, 5, 1387}));
  // Removed and added again, a key goes to the tail of its chain.
  int32_t k = 696;
  EXPECT_TRUE(map->Remove(&k));
  EXPECT_FALSE(map->Remove(&k));
  EXPECT_FALSE(map->ContainsKey(&k));
  Put(*map, 696, 7, true);
  EXPECT_EQ(KeysOf(*map), (std::vector<int32_t>{3, 5, 1387, 696}));
  k = 1387;
  EXPECT_TRUE(map->Remove(&k));  // the middle of a chain
  EXPECT_EQ(KeysOf(*map), (std::vector<int32_t>{3, 5, 696}));
  EXPECT_EQ(ValueOf(*map, 696), 7);
  map->Clear();
  EXPECT_EQ(map->Count(), 0u);
  EXPECT_TRUE(map->Keys().empty());
}

TEST(TktMap, EqualHashesAreToldApartByTheKeyBytes) {
  auto map = IntMap(CollidingHash);
  Put(*map, 1, 100);
  Put(*map, 2, 200);
  EXPECT_EQ(ValueOf(*map, 1), 100);
  EXPECT_EQ(ValueOf(*map, 2), 200);
  int32_t k = 1;
  EXPECT_TRUE(map->Remove(&k));
  EXPECT_EQ(ValueOf(*map, 2), 200);
}

TEST(TktMap, DuplicateAndMissingKeysRaiseListErrors) {
  auto map = IntMap();
  Put(*map, 5, 1);
  Put(*map, 696, 2);
  try {
    Put(*map, 5, 9, true);
    FAIL() << "duplicate accepted";
  } catch (const rtl::EListError& e) {
    EXPECT_EQ(e.Message(), u"Duplicates not allowed");
  }
  EXPECT_EQ(map->Count(), 2u);
  EXPECT_EQ(ValueOf(*map, 5), 1);
  EXPECT_EQ(KeysOf(*map), (std::vector<int32_t>{5, 696}));
  try {
    ValueOf(*map, 4);
    FAIL() << "missing key found";
  } catch (const rtl::EListError& e) {
    EXPECT_EQ(e.Message(), u"Item not found");
  }
}

TEST(TktMap, KeepsCopiesOfItsOwn) {
  auto map = IntMap();
  int32_t key = 42;
  int64_t value = 1;
  map->Add(&key, &value);
  void* stored = map->Keys()[0];
  EXPECT_NE(stored, &key);
  key = 43;
  value = 2;
  EXPECT_EQ(ValueOf(*map, 42), 1);
  EXPECT_FALSE(map->ContainsKey(&key));
  // Setting a key to its own stored value: the copy is made before the old one goes.
  int32_t k = 42;
  map->AddOrSetValue(&k, map->GetItem(&k));
  EXPECT_EQ(ValueOf(*map, 42), 1);
  EXPECT_EQ(map->Keys()[0], stored);
  // A negative hash still finds a bucket.
  Put(*map, -5, 3);
  EXPECT_EQ(ValueOf(*map, -5), 3);
}

TEST(TktMap, ArgumentsAreChecked) {
  EXPECT_THROW(rtl::New<TktMap>(-1, 4, IdentityHash), rtl::EArgumentError);
  EXPECT_THROW(rtl::New<TktMap>(4, 4, nullptr), rtl::EArgumentError);
}

int gAlive = 0;
class TCounted : public rtl::TObject {
  RTL_CLASS(TCounted, rtl::TObject)
 public:
  TCounted() { ++gAlive; }
  ~TCounted() override { --gAlive; }
};

void PutObject(TktMap& map, int32_t key, rtl::TObject* object) {
  map.AddOrSetValue(&key, object);
}

TEST(TktObjectMap, OwningMapFreesObjectsAsTheyLeave) {
  gAlive = 0;
  {
    auto map = rtl::New<TktObjectMap>(true, 4, IdentityHash);
    auto* a = new TCounted;
    PutObject(*map, 1, a);
    PutObject(*map, 2, new TCounted);
    PutObject(*map, 3, new TCounted);
    PutObject(*map, 4, nullptr);  // a null reference is ignored when released
    EXPECT_EQ(gAlive, 3);
    int32_t k = 1;
    EXPECT_EQ(map->GetItem(&k), a);  // the reference itself, not a copy
    PutObject(*map, 1, a);           // the same object again stays alive
    EXPECT_EQ(gAlive, 3);
    PutObject(*map, 1, new TCounted);  // replaced: the old one goes
    EXPECT_EQ(gAlive, 3);
    k = 2;
    map->Remove(&k);
    EXPECT_EQ(gAlive, 2);
    map->Clear();
    EXPECT_EQ(gAlive, 0);
    PutObject(*map, 5, new TCounted);
  }
  EXPECT_EQ(gAlive, 0);  // destruction frees the rest
}

TEST(TktObjectMap, NonOwningMapNeverFrees) {
  gAlive = 0;
  TCounted a, b;
  {
    auto map = rtl::New<TktObjectMap>(false, 4, IdentityHash);
    PutObject(*map, 1, &a);
    PutObject(*map, 1, &b);
    PutObject(*map, 2, &a);
    int32_t k = 2;
    map->Remove(&k);
    PutObject(*map, 3, &a);
  }
  EXPECT_EQ(gAlive, 2);
}

// Freeing through rtl::Free reaches a descendant's release operation.
class TLoggingMap : public TktMap {
  RTL_CLASS(TLoggingMap, TktMap)
 public:
  TLoggingMap(std::vector<int64_t>& log) : TktMap(4, 8, IdentityHash), FLog(log) {}

 protected:
  void DisposeValue(void* value) override {
    FLog.push_back(*static_cast<int64_t*>(value));
    TktMap::DisposeValue(value);
  }

 private:
  std::vector<int64_t>& FLog;
};

TEST(TktMap, FreeingReachesTheMostDerivedRelease) {
  std::vector<int64_t> log;
  {
    auto map = rtl::New<TLoggingMap>(log);
    Put(*map, 696, 2);
    Put(*map, 5, 1);
    Put(*map, 3, 0);
  }
  EXPECT_EQ(log, (std::vector<int64_t>{0, 2, 1}));  // bucket order, each chain head first
}

// A copy that fails: the error reaches the caller and the map stays as it was, with nothing
// of the failed entry left behind.
class TPickyMap : public TktMap {
  RTL_CLASS(TPickyMap, TktMap)
 public:
  TPickyMap() : TktMap(4, 8, IdentityHash) {}

 protected:
  void* AllocValue(const void* value) override {
    if (*static_cast<const int64_t*>(value) < 0) throw rtl::EConvertError(u"no copy");
    return TktMap::AllocValue(value);
  }
};

TEST(TktMap, AFailedCopyLeavesTheMapAsItWas) {
  auto map = rtl::New<TPickyMap>();
  EXPECT_THROW(Put(*map, 1, -1, true), rtl::EConvertError);
  EXPECT_EQ(map->Count(), 0u);
  EXPECT_TRUE(map->Keys().empty());
  Put(*map, 1, 5);
  EXPECT_THROW(Put(*map, 1, -2), rtl::EConvertError);
  EXPECT_EQ(map->Count(), 1u);
  EXPECT_EQ(ValueOf(*map, 1), 5);
}

}  // namespace
