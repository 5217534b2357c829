/*
 * Checks the string and object dictionaries through their public calls: how keys are ordered,
 * which errors a duplicate or missing key raises, what is copied, and when stored objects are
 * freed. Working dictionaries come from rtl::New, since one made directly has no map. Ordering
 * tests pick keys by bucket, while ownership tests count live objects in gAlive, which is global
 * and so is reset before each count.
 */
#include <gtest/gtest.h>

#include <doZeraDazivod23/containers/ktCoreClasses.h>

namespace {

// One-character keys hash to their code unit: U+0314 (788 = 97 + 691) shares bucket 97 with
// "a", and U+02B4 (692) shares bucket 1 with U+0001. The empty key sits in bucket 0.
const rtl::String kA = u"a", kB = u"b", kShareA = u"\u0314", kOne = u"\u0001",
                  kShareOne = u"\u02b4";

TEST(TktDictionary, AbstractClassesCannotBeMade) {
  EXPECT_THROW(rtl::New<TktCustomDictionary>(), rtl::EAbstractError);
  EXPECT_THROW(rtl::New<TktNamedDictionary>(), rtl::EAbstractError);
  // Made without rtl::New, a dictionary has no map and says so.
  TktStringDictionary direct;
  EXPECT_THROW(direct.Count(), rtl::EInvalidOperation);
}

TEST(TktStringDictionary, KeysFollowTheBucketsAndThenInsertionOrder) {
  auto d = rtl::New<TktStringDictionary>();
  for (const rtl::String& k : {kB, kShareA, kShareOne, kA, rtl::String(), kOne})
    d->Add(k, u"v" + k);
  EXPECT_EQ(d->Count(), 6);
  // Buckets come out in ascending order whatever the insertion order: 0 holds the empty key, 1
  // holds 692 then 1, 97 holds 788 then 97, and 98 holds kB, though kB was added first.
  EXPECT_EQ(d->Keys(), (rtl::TStringDynArray{u"", kShareOne, kOne, kShareA, kA, kB}));
  d->Remove(kShareA);
  d->Add(kShareA, u"again");
  // Adding after a removal appends to the chain, so kShareA now follows kA in bucket 97.
  EXPECT_EQ(d->Keys(), (rtl::TStringDynArray{u"", kShareOne, kOne, kA, kShareA, kB}));
  EXPECT_EQ(d->GetItem(kShareA), u"again");
  EXPECT_EQ(d->GetItem(kA), u"va");

  auto single = rtl::New<TktStringDictionary>();
  single->Add(u"only", u"");
  EXPECT_EQ(single->Keys(), (rtl::TStringDynArray{u"only"}));
}

TEST(TktStringDictionary, KeysAreCaseSensitiveAndTheEmptyStringIsAKey) {
  auto d = rtl::New<TktStringDictionary>();
  d->Add(u"Key", u"upper");
  d->Add(u"key", u"lower");
  d->Add(u"", u"");
  EXPECT_EQ(d->Count(), 3);
  EXPECT_EQ(d->GetItem(u"Key"), u"upper");
  EXPECT_EQ(d->GetItem(u"key"), u"lower");
  // The old text shows that a hit with an empty value still writes the result and still returns
  // true.
  rtl::String value = u"old";
  EXPECT_TRUE(d->TryGetValue(u"", value));
  EXPECT_EQ(value, u"");
  EXPECT_FALSE(d->ContainsKey(u"KEY"));
  d->SetItem(u"", u"now set");
  EXPECT_EQ(d->GetItem(u""), u"now set");
  EXPECT_TRUE(d->Remove(u""));
  EXPECT_FALSE(d->ContainsKey(u""));
  EXPECT_FALSE(d->Remove(u""));
}

TEST(TktStringDictionary, ErrorsAndMissingKeys) {
  auto d = rtl::New<TktStringDictionary>();
  d->Add(u"x", u"1");
  try {
    d->Add(u"x", u"2");
    FAIL() << "duplicate accepted";
  } catch (const rtl::EListError& e) {
    EXPECT_EQ(e.Message(), u"Duplicates not allowed");
  }
  EXPECT_EQ(d->GetItem(u"x"), u"1");
  EXPECT_EQ(d->Count(), 1);
  try {
    d->GetItem(u"y");
    FAIL() << "missing key found";
  } catch (const rtl::EListError& e) {
    EXPECT_EQ(e.Message(), u"Item not found");
  }
  rtl::String value = u"stale";
  EXPECT_FALSE(d->TryGetValue(u"y", value));
  EXPECT_EQ(value, u"");
  // The key variable itself as the result.
  rtl::String key = u"x";
  // A miss clears the result, as just seen. Clearing it before the search would wipe the key when
  // both arguments are one variable, so the lookup has to be done with the key first.
  EXPECT_TRUE(d->TryGetValue(key, key));
  EXPECT_EQ(key, u"1");
}

TEST(TktStringDictionary, StoresCopiesAndStopsAtAZeroCharacter) {
  auto d = rtl::New<TktStringDictionary>();
  rtl::String key = u"k", value = u"first";
  d->Add(key, value);
  value[0] = u'F';
  key = u"changed";
  EXPECT_EQ(d->GetItem(u"k"), u"first");
  d->AddOrSetValue(u"k", u"second");
  EXPECT_EQ(d->GetItem(u"k"), u"second");
  EXPECT_EQ(d->Count(), 1);

  // Five units long, but only the two before the zero count, so the key is "ab" and adding "ab"
  // later is a duplicate. The value is cut to "v" the same way.
  const rtl::String withZero(u"ab\0cd", 5);
  d->Add(withZero, rtl::String(u"v\0w", 3));
  EXPECT_TRUE(d->ContainsKey(u"ab"));
  EXPECT_EQ(d->GetItem(u"ab"), u"v");
  EXPECT_THROW(d->Add(u"ab", u"again"), rtl::EListError);
  // Longer keys, with the zero past the first few units, or none at all.
  d->Add(rtl::String(u"abcdefghi\0x", 11), u"nine");
  d->Add(u"abcdefgh", u"eight");
  EXPECT_EQ(d->GetItem(u"abcdefghi"), u"nine");
  EXPECT_EQ(d->GetItem(rtl::String(u"abcdefgh\0", 9)), u"eight");
  EXPECT_FALSE(d->ContainsKey(u"abcdefg"));
  EXPECT_EQ(d->Keys().size(), 4u);
  d->Clear();
  EXPECT_EQ(d->Count(), 0);
}

int gAlive = 0;
class TCounted : public rtl::TObject {
  RTL_CLASS(TCounted, rtl::TObject)
 public:
  TCounted() { ++gAlive; }
  ~TCounted() override { --gAlive; }
};

TEST(TktNamedObjectDictionary, OwningDictionaryFreesOnEveryExit) {
  gAlive = 0;
  {
    auto d = rtl::New<TktNamedObjectDictionary>(true);
    auto* kept = new TCounted;
    d->Add(u"a", kept);
    d->Add(u"b", new TCounted);
    d->Add(u"c", new TCounted);
    // The refused object is the one already stored under the key, so the failed Add must not free
    // it.
    EXPECT_THROW(d->Add(u"a", kept), rtl::EListError);
    d->AddOrSetValue(u"a", kept);  // the same object again stays alive
    d->SetItem(u"a", kept);
    EXPECT_EQ(gAlive, 3);
    EXPECT_EQ(d->GetItem(u"a"), kept);
    // The count touches four while both objects exist, then returns to three as the old one is
    // freed; kept must not be used after this.
    d->AddOrSetValue(u"a", new TCounted);  // replaced
    EXPECT_EQ(gAlive, 3);
    EXPECT_TRUE(d->Remove(u"b"));
    EXPECT_EQ(gAlive, 2);
    d->Clear();
    EXPECT_EQ(gAlive, 0);
    d->Add(u"d", new TCounted);
  }
  EXPECT_EQ(gAlive, 0);
}

TEST(TktNamedObjectDictionary, NonOwningDictionaryLeavesObjectsAlone) {
  gAlive = 0;
  // These live on the stack, so a dictionary that freed them would delete memory that never came
  // from new.
  TCounted a, b;
  {
    auto d = rtl::New<TktNamedObjectDictionary>(false);
    d->Add(u"a", &a);
    d->AddOrSetValue(u"a", &b);
    d->Add(u"b", &a);
    d->Remove(u"b");
    rtl::TObject* out = &b;
    EXPECT_FALSE(d->TryGetValue(u"missing", out));
    // Unlike the string dictionary, a miss here leaves the result untouched.
    EXPECT_EQ(out, &b);
    EXPECT_TRUE(d->TryGetValue(u"a", out));
    EXPECT_EQ(out, &b);
    EXPECT_THROW(d->GetItem(u"missing"), rtl::EListError);
  }
  EXPECT_EQ(gAlive, 2);
}

}  // namespace
