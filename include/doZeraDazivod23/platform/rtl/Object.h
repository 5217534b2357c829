// TObject: the root class, its class information, and the two-phase construction protocol.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace rtl {

class TObject;

// Class information: the class's name and its parent's record. Records are static and live
// for the whole process, so a TClass may be compared by address.
struct KT_PLATFORM_API TClassInfo {
  const char16_t* Name;
  const TClassInfo* Parent;
};
using TClass = const TClassInfo*;

// Declares a class's information record. Use inside the class body:
//   class TFoo : public TBar { RTL_CLASS(TFoo, TBar) ... };
// StaticClass has default visibility so that every module shares the one record (a module
// built with hidden inlines would otherwise keep a copy of its own, and class comparisons
// across modules would fail). -Wattributes is silenced because classes with internal
// linkage (in an unnamed namespace) ignore the attribute, rightly.
#define RTL_CLASS(Name, ParentName)                                                 \
 public:                                                                            \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wattributes\"") \
      __attribute__((visibility("default"))) static ::rtl::TClass                   \
      StaticClass() {                                                               \
    static const ::rtl::TClassInfo info{u## #Name, ParentName::StaticClass()};      \
    return &info;                                                                   \
  }                                                                                 \
  _Pragma("GCC diagnostic pop")::rtl::TClass ClassType() const override {           \
    return StaticClass();                                                           \
  }                                                                                 \
                                                                                    \
 private:

class KT_PLATFORM_API TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();

  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  String ClassName() const { return ClassType()->Name; }
  bool InheritsFrom(TClass cls) const { return ClassInheritsFrom(ClassType(), cls); }
  static bool ClassInheritsFrom(TClass cls, TClass ancestor);

  // Run by rtl::New after the constructor and by the deleter before the destructor, so that
  // set-up and tear-down that need the most derived class's overrides can reach them.
  virtual void AfterConstruction() {}
  virtual void BeforeDestruction() {}
};

// Frees an object made through New (or owned by a parent): BeforeDestruction, then delete.
KT_PLATFORM_API void Free(TObject* object);

struct KT_PLATFORM_API TObjectDeleter {
  void operator()(TObject* object) const { Free(object); }
};

template <class T>
using Owned = std::unique_ptr<T, TObjectDeleter>;

// The one way to make an object of the library: construct, then AfterConstruction.
// If AfterConstruction raises, the object is destroyed (without BeforeDestruction) and the
// error passes on.
template <class T, class... Args>
Owned<T> New(Args&&... args) {
  auto* object = new T(std::forward<Args>(args)...);
  try {
    static_cast<TObject*>(object)->AfterConstruction();
  } catch (...) {
    delete object;
    throw;
  }
  return Owned<T>(object);
}

// A checked down-cast: EInvalidCast when the object is not of the class.
template <class T>
T* As(TObject* object) {
  if (object == nullptr) return nullptr;
  if (auto* typed = dynamic_cast<T*>(object)) return typed;
  throw EInvalidCast(u"Invalid class typecast");
}

}  // namespace rtl
