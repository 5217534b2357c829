/*
 * Links class records to their parents, tests ancestry by walking those links, and frees objects
 * after a last call to BeforeDestruction, ignoring null.
 */
#include <doZeraDazivod23/platform/rtl/Object.h>

namespace rtl {

TObject::~TObject() = default;

TClass TObject::StaticClass() {
  static const TClassInfo info{u"TObject", nullptr};
  return &info;
}

bool TObject::ClassInheritsFrom(TClass cls, TClass ancestor) {
  for (; cls != nullptr; cls = cls->Parent)
    if (cls == ancestor) return true;
  return false;
}

void Free(TObject* object) {
  if (object == nullptr) return;
  object->BeforeDestruction();
  delete object;
}

}  // namespace rtl
