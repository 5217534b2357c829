/*
 * Checks the object model that the platform's classes share: class information, construction and
 * destruction hooks, checked casts, reference-counted interfaces and Assign. The small classes
 * here record what happens to them in gLog and gFreed, which are global, so a test that reads one
 * resets it first. Objects made by rtl::New go through AfterConstruction once the constructor is
 * done and BeforeDestruction ahead of the destructor.
 */
#include <doZeraDazivod23/platform/rtl/Object.h>

#include <gtest/gtest.h>

#include <vector>

#include <doZeraDazivod23/platform/rtl/Interfaces.h>

namespace {

std::vector<std::string> gLog;

class TBase : public rtl::TObject {
  RTL_CLASS(TBase, rtl::TObject)
 public:
  TBase() { gLog.push_back("ctor " + rtl::StringToUtf8(ClassName())); }
  ~TBase() override { gLog.push_back("dtor"); }
  // Made() is virtual, so the entry tells whether the hook ran with the most derived type in
  // place.
  void AfterConstruction() override { gLog.push_back("after " + Made()); }
  void BeforeDestruction() override { gLog.push_back("before " + Made()); }
  virtual std::string Made() const { return "base"; }
};

class TDerived : public TBase {
  RTL_CLASS(TDerived, TBase)
 public:
  std::string Made() const override { return "derived"; }
};

class TFailing : public TBase {
  RTL_CLASS(TFailing, TBase)
 public:
  // This override doesn't call TBase's version, so no "after" entry is logged before the raise.
  void AfterConstruction() override { throw rtl::EInvalidOperation(u"no"); }
};

TEST(TObject, ClassInformation) {
  TDerived d;
  EXPECT_EQ(d.ClassName(), u"TDerived");
  EXPECT_TRUE(d.InheritsFrom(TBase::StaticClass()));
  EXPECT_TRUE(d.InheritsFrom(rtl::TObject::StaticClass()));
  EXPECT_FALSE(TBase().InheritsFrom(TDerived::StaticClass()));
  EXPECT_EQ(TDerived::StaticClass()->Parent, TBase::StaticClass());
  EXPECT_EQ(std::u16string(rtl::TObject::StaticClass()->Name), u"TObject");
}

TEST(TObject, NewReachesTheMostDerivedOverrides) {
  gLog.clear();
  { auto obj = rtl::New<TDerived>(); }
  // The constructor of the base sees the base's class name; the two hooks see the derived.
  EXPECT_EQ(gLog,
            (std::vector<std::string>{"ctor TBase", "after derived", "before derived", "dtor"}));
}

TEST(TObject, NewDestroysWhenAfterConstructionRaises) {
  gLog.clear();
  EXPECT_THROW(rtl::New<TFailing>(), rtl::EInvalidOperation);
  // The destructor still runs, but BeforeDestruction does not: no "before" entry stands between
  // the two.
  EXPECT_EQ(gLog, (std::vector<std::string>{"ctor TBase", "dtor"}));
}

TEST(TObject, CheckedCast) {
  auto obj = rtl::New<TBase>();
  EXPECT_THROW(rtl::As<TDerived>(obj.get()), rtl::EInvalidCast);
  EXPECT_EQ(rtl::As<TBase>(obj.get()), obj.get());
  // A null pointer passes the cast as null; a real object of the wrong class raises.
  EXPECT_EQ(rtl::As<TBase>(nullptr), nullptr);
}

class IFoo : public rtl::IInterface {
 public:
  static constexpr rtl::TGUID IID{0x1234, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  virtual int Foo() = 0;
};

class IBar : public rtl::IInterface {
 public:
  static constexpr rtl::TGUID IID{0x1234, 1, 3, {1, 2, 3, 4, 5, 6, 7, 8}};
};

int gFreed = 0;

class TFoo : public rtl::TInterfacedObject, public IFoo {
  RTL_CLASS(TFoo, rtl::TInterfacedObject)
 public:
  ~TFoo() override { ++gFreed; }
  int Foo() override { return 42; }
  rtl::HRESULT QueryInterface(const rtl::TGUID& iid, void** obj) override {
    return rtl::QueryInterfaceOf<IFoo>(this, iid, obj);
  }
  // Calls through IFoo arrive here and are passed on to the count that TInterfacedObject keeps.
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }
};

TEST(Interfaces, QueryAndReferenceCounting) {
  gFreed = 0;
  // release() gives up the sole ownership, since from here on the reference count decides when the
  // object dies.
  auto* raw = rtl::New<TFoo>().release();
  {
    rtl::IntfPtr<IFoo> foo(raw);
    EXPECT_EQ(raw->RefCount(), 1);
    auto* again = rtl::Supports<IFoo>(foo.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Foo(), 42);
    EXPECT_EQ(raw->RefCount(), 2);
    // Supports hands out a counted reference, 1 to 2 above, so it must be released by hand or
    // gFreed would stay 0.
    again->_Release();
    EXPECT_EQ(rtl::Supports<IBar>(foo.get()), nullptr);
    auto* root = rtl::Supports<rtl::IInterface>(foo.get());
    ASSERT_NE(root, nullptr);
    root->_Release();
  }
  EXPECT_EQ(gFreed, 1);
}

}  // namespace

#include <doZeraDazivod23/platform/rtl/Persistent.h>

namespace {

class TPoint3 : public rtl::TPersistent {
  RTL_CLASS(TPoint3, rtl::TPersistent)
 public:
  int X = 0;
  void Assign(rtl::TPersistent* source) override {
    // dynamic_cast gives null for an unrelated class and for a null source, so both fall through
    // to the base, which raises EConvertError.
    if (auto* p = dynamic_cast<TPoint3*>(source)) {
      X = p->X;
      return;
    }
    TPersistent::Assign(source);
  }
};

class TOther : public rtl::TPersistent {
  RTL_CLASS(TOther, rtl::TPersistent)
};

TEST(TPersistent, AssignKnownAndUnknownSources) {
  TPoint3 a, b;
  b.X = 7;
  a.Assign(&b);
  EXPECT_EQ(a.X, 7);
  TOther other;
  try {
    a.Assign(&other);
    FAIL() << "assigned an unrelated class";
  } catch (const rtl::EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Cannot assign a TOther to a TPoint3");
  }
  EXPECT_THROW(a.Assign(nullptr), rtl::EConvertError);
}

}  // namespace
