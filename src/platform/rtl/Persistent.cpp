/*
 * Copies by handing over to the source: Assign calls its AssignTo, which raises EConvertError
 * here, as does a null source.
 */
#include <doZeraDazivod23/platform/rtl/Persistent.h>

namespace rtl {

void TPersistent::Assign(TPersistent* source) {
  if (source != nullptr) {
    source->AssignTo(this);
    return;
  }
  throw EConvertError(u"Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) {
  throw EConvertError(u"Cannot assign a " + ClassName() + u" to a " + dest->ClassName());
}

void TPersistent::DefineProperties(TFiler&) {}

}  // namespace rtl
