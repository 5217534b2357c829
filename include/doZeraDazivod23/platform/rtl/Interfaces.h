// Interfaces: GUIDs, IInterface and the reference-counted base, and interface look-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <tuple>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Object.h>

namespace rtl {

struct KT_PLATFORM_API TGUID {
  uint32_t D1;
  uint16_t D2;
  uint16_t D3;
  uint8_t D4[8];
  friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
};

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// The root interface. Each interface derives from it and declares its GUID as `IID`.
class KT_PLATFORM_API IInterface {
 public:
  static constexpr TGUID IID{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT QueryInterface(const TGUID& iid, void** object) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;

 protected:
  ~IInterface() = default;
};

// The table of interfaces an object offers: QueryInterface of a class that implements
// Is... is `return rtl::QueryInterfaceOf<I1, I2>(this, iid, object);`. IInterface itself is
// answered with the first interface's pointer.
template <class... Is, class Self>
HRESULT QueryInterfaceOf(Self* self, const TGUID& iid, void** object) {
  *object = nullptr;
  bool found = ((iid == Is::IID ? (*object = static_cast<Is*>(self), true) : false) || ...);
  if (!found && iid == IInterface::IID) {
    using First = std::tuple_element_t<0, std::tuple<Is...>>;
    *object = static_cast<IInterface*>(static_cast<First*>(self));
    found = true;
  }
  if (!found) return E_NOINTERFACE;
  static_cast<IInterface*>(*object)->_AddRef();
  return S_OK;
}

// Asks an interface for another one; null when it is not offered. The result carries a
// reference that the caller releases.
template <class I>
I* Supports(IInterface* from) {
  void* out = nullptr;
  if (from == nullptr || from->QueryInterface(I::IID, &out) != S_OK) return nullptr;
  return static_cast<I*>(out);
}

// An object whose lifetime follows its interface references: freed when the count drops
// to zero. Made with rtl::New; the first reference is taken by the caller.
class KT_PLATFORM_API TInterfacedObject : public TObject, public IInterface {
  RTL_CLASS(TInterfacedObject, TObject)
 public:
  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    return QueryInterfaceOf<IInterface>(this, iid, object);
  }
  int32_t _AddRef() override { return ++FRefCount; }
  int32_t _Release() override {
    int32_t n = --FRefCount;
    if (n == 0) Free(this);
    return n;
  }
  int32_t RefCount() const { return FRefCount; }

 private:
  std::atomic<int32_t> FRefCount{0};
};

// A counted reference to an interface, released when it goes.
template <class I>
class IntfPtr {
 public:
  IntfPtr() = default;
  IntfPtr(I* p) : FPtr(p) {
    if (FPtr) FPtr->_AddRef();
  }  // NOLINT: implicit by design
  static IntfPtr Adopt(I* p) {
    IntfPtr r;
    r.FPtr = p;
    return r;
  }
  IntfPtr(const IntfPtr& o) : IntfPtr(o.FPtr) {}
  IntfPtr(IntfPtr&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
  IntfPtr& operator=(IntfPtr o) noexcept {
    std::swap(FPtr, o.FPtr);
    return *this;
  }
  ~IntfPtr() {
    if (FPtr) FPtr->_Release();
  }
  I* get() const { return FPtr; }
  I* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }

 private:
  I* FPtr = nullptr;
};

}  // namespace rtl
