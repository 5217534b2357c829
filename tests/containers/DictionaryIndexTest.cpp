// The maps' index beside their 691 chains: on many keys, many of them sharing an ELF hash,
// every observable order must stay that of the chains (bucket ascending, then insertion),
// through inserts, replacements, removals and re-inserts, and every key must be found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/hashing/ktHashUtils.h>
#include "containers/ktKeyHash.h"

namespace {

// The chains as the map documents them: one list per bucket, in insertion order.
class ChainModel {
 public:
  void Add(const rtl::String& key) {
    auto& chain = FBuckets[Bucket(key)];
    FPlaces[key] = chain.insert(chain.end(), key);
  }
  void Remove(const rtl::String& key) {
    FBuckets[Bucket(key)].erase(FPlaces.at(key));
    FPlaces.erase(key);
  }
  bool Contains(const rtl::String& key) const { return FPlaces.count(key) != 0; }
  rtl::TStringDynArray Keys() const {
    rtl::TStringDynArray keys;
    for (const auto& [bucket, chain] : FBuckets)
      keys.insert(keys.end(), chain.begin(), chain.end());
    return keys;
  }

 private:
  static uint32_t Bucket(const rtl::String& key) {
    return static_cast<uint32_t>(ktElfHash(key)) % TktMap::BucketCount;
  }
  std::map<uint32_t, std::list<rtl::String>> FBuckets;
  std::unordered_map<rtl::String, std::list<rtl::String>::iterator> FPlaces;
};

// Names whose ELF hashes are equal: "AQ" and "BA" leave the same hash state (65 * 16 + 81 =
// 66 * 16 + 65), so every string of k such pairs has one hash.
rtl::String Colliding(uint32_t bits, int pairs) {
  rtl::String s;
  for (int i = 0; i < pairs; ++i) s += (bits >> i) & 1u ? u"BA" : u"AQ";
  return s;
}

std::vector<rtl::String> MixedKeys() {
  std::vector<rtl::String> keys;
  for (uint32_t i = 0; i < 60000; ++i) keys.push_back(rtl::U("StrRes_" + std::to_string(i * 7919)));
  for (uint32_t i = 0; i < 40000; ++i) keys.push_back(Colliding(i, 16));
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  return keys;
}

TEST(DictionaryIndex, OrderAndLookupsOfManyCollidingKeysFollowTheChains) {
  const std::vector<rtl::String> keys = MixedKeys();
  ASSERT_EQ(ktElfHash(Colliding(0, 16)), ktElfHash(Colliding(12345, 16)));
  auto d = rtl::New<TktStringDictionary>();
  ChainModel model;
  for (const rtl::String& k : keys) {
    d->Add(k, u"v" + k);
    model.Add(k);
  }
  ASSERT_EQ(d->Count(), static_cast<int32_t>(keys.size()));
  EXPECT_EQ(d->Keys(), model.Keys());

  // Every third key removed, every sixth put back (at its chain's end), every fifth given a
  // new value (in place when present, else at its chain's end).
  for (size_t i = 0; i < keys.size(); i += 3) {
    ASSERT_TRUE(d->Remove(keys[i]));
    model.Remove(keys[i]);
  }
  for (size_t i = 0; i < keys.size(); i += 6) {
    d->Add(keys[i], u"again");
    model.Add(keys[i]);
  }
  for (size_t i = 0; i < keys.size(); i += 5) {
    if (!model.Contains(keys[i])) model.Add(keys[i]);
    d->AddOrSetValue(keys[i], u"set");
  }
  EXPECT_EQ(d->Keys(), model.Keys());

  rtl::String value;
  for (size_t i = 0; i < keys.size(); ++i) {
    const bool present = model.Contains(keys[i]);
    ASSERT_EQ(d->TryGetValue(keys[i], value), present) << i;
    if (!present) continue;
    const rtl::String expected = i % 5 == 0 ? u"set" : i % 6 == 0 ? u"again" : u"v" + keys[i];
    ASSERT_EQ(value, expected) << i;
  }
  // Misses that share the colliding keys' hash, and the duplicate rule.
  EXPECT_FALSE(d->ContainsKey(Colliding(1u << 20, 21).substr(0, 32) + u"x"));
  EXPECT_FALSE(d->ContainsKey(Colliding(99999, 17)));
  EXPECT_THROW(d->Add(keys[1], u"dup"), rtl::EListError);

  d->Clear();
  EXPECT_EQ(d->Count(), 0);
  EXPECT_TRUE(d->Keys().empty());
  EXPECT_FALSE(d->ContainsKey(keys[1]));
  d->Add(keys[1], u"after clear");
  EXPECT_EQ(d->GetItem(keys[1]), u"after clear");
}

// The index hash of a text key: the hash of its UTF-16 units.
uint32_t IndexHash(const rtl::String& key) {
  return ktcontainers_internal::KeyHashForTests(key.data(), key.size() * sizeof(char16_t));
}

// The first key "k0", "k1", ... that is not taken and whose index hash has the given home
// slot in an index of 16 slots (the size for up to 8 entries).
rtl::String KeyAtHome(size_t home, const std::vector<rtl::String>& taken) {
  for (int i = 0;; ++i) {
    const rtl::String key = rtl::U("k" + std::to_string(i));
    if ((IndexHash(key) & 15) == home && std::find(taken.begin(), taken.end(), key) == taken.end())
      return key;
  }
}

TEST(DictionaryIndex, RemovalsKeepEntriesThatWrappedAroundTheTableReachable) {
  // Homes 14, 15, 15 and 1 fill slots 14, 15, 0 and 1: the third wrapped past the end, the
  // fourth sits at its own home behind it. Each removal must leave the others reachable.
  std::vector<rtl::String> keys;
  for (const size_t home : {14, 15, 15, 1}) keys.push_back(KeyAtHome(home, keys));
  auto d = rtl::New<TktStringDictionary>();
  for (const rtl::String& key : keys) d->Add(key, key);
  for (size_t removed = 0; removed < keys.size(); ++removed) {
    ASSERT_TRUE(d->Remove(keys[removed])) << removed;
    rtl::String value;
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(d->TryGetValue(keys[i], value), i > removed)
          << "removed " << removed << ", key " << i;
      if (i > removed) {
        EXPECT_EQ(value, keys[i]);
      }
    }
  }
  EXPECT_EQ(d->Count(), 0);
}

TEST(DictionaryIndex, KeysThatDifferOnlyBeforeALongCommonEndHashApart) {
  // The end is the last 16 bytes the hash reads (8 units), or more than a whole step of 16
  // bytes: a hash that lost its running value there would give every key one hash. A 32-bit
  // hash of 100000 keys has about one pair in common by chance.
  constexpr int kKeys = 100000;
  for (const char16_t* end : {u"_suffix_", u"_a_suffix_of_17__"}) {
    std::unordered_set<uint32_t> hashes;
    for (int i = 0; i < kKeys; ++i) hashes.insert(IndexHash(rtl::U(std::to_string(i)) + end));
    EXPECT_GE(hashes.size(), size_t{kKeys - 16}) << rtl::StringToUtf8(end);
  }
}

// Byte keys under a hash that puts every key in one bucket go through the index too.
int32_t ConstantHash(const void*) {
  return 5;
}

TEST(DictionaryIndex, MapOfByteKeysInOneBucket) {
  auto bytes = rtl::New<TktMap>(4, 4, ConstantHash);
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < 20000; ++i) {
    const uint32_t key = i * 2654435761u;
    bytes->Add(&key, &i);
    order.push_back(key);
  }
  for (uint32_t i = 0; i < 20000; i += 2) {
    const uint32_t key = i * 2654435761u;
    ASSERT_TRUE(bytes->Remove(&key));
  }
  const TktPointerList keys = bytes->Keys();
  ASSERT_EQ(keys.size(), 10000u);
  for (size_t i = 0; i < keys.size(); ++i) {
    uint32_t key;
    std::memcpy(&key, keys[i], 4);
    ASSERT_EQ(key, order[2 * i + 1]);
    void* value = nullptr;
    ASSERT_TRUE(bytes->TryGetValue(&key, value));
    uint32_t stored;
    std::memcpy(&stored, value, 4);
    EXPECT_EQ(stored, 2 * i + 1);
  }
}

}  // namespace
