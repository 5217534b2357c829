// TktInterfacedObject, TktCustomComponent and the framework class registration.
#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/platform/rtl/ClassGroups.h>
#include <doZeraDazivod23/platform/vcl/Controls.h>

rtl::HRESULT TktInterfacedObject::QueryInterface(const rtl::TGUID& iid, void** object) {
  return rtl::QueryInterfaceOf<rtl::IInterface>(this, iid, object);
}

// The constant -1 here and in _Release means that no references are counted: interface references
// neither keep the object alive nor free it, so its lifetime has to be managed elsewhere.
int32_t TktInterfacedObject::_AddRef() {
  return -1;
}

int32_t TktInterfacedObject::_Release() {
  return -1;
}

TktCustomComponent::TktCustomComponent(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}

namespace {

void ActivateControlGroup() {
  rtl::StartClassGroup(vcl::TControl::StaticClass());
  rtl::ActivateClassGroup(vcl::TControl::StaticClass());
}

}  // namespace

void ktRegisterFrameworkComponentClass(rtl::TClass AClass) {
  ActivateControlGroup();
  rtl::GroupDescendentsWith(AClass, vcl::TControl::StaticClass());
}

// The group is activated once for the whole list, and also when the list is empty.
void ktRegisterFrameworkComponentClass(std::span<const rtl::TClass> AClasses) {
  ActivateControlGroup();
  for (rtl::TClass cls : AClasses) rtl::GroupDescendentsWith(cls, vcl::TControl::StaticClass());
}
