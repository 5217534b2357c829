// TPersistent: objects that can be assigned from one another and that take part in
// component streaming through DefineProperties.
#pragma once

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Object.h>

namespace rtl {

class TFiler;  // component streaming (reader and writer)

class KT_PLATFORM_API TPersistent : public TObject {
  RTL_CLASS(TPersistent, TObject)
 public:
  // Copies source into this object. The default asks source->AssignTo(this); when neither
  // side knows the other it raises EConvertError "Cannot assign a X to a Y".
  virtual void Assign(TPersistent* source);
  // Declares properties that are streamed by their own read and write procedures.
  virtual void DefineProperties(TFiler& filer);

 protected:
  virtual void AssignTo(TPersistent* dest);
};

}  // namespace rtl
