// ktFindComponent of the unit ktUtils. It lives with the containers because it gives
// TktCustomComponent owners a rule of their own, and the core room does not know them.
#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/core/ktUtils.h>

namespace {

// Names after a '.' are cut to this many characters.
constexpr size_t kMaxPart = 255;

rtl::TComponent* Resolve(rtl::TComponent* AOwner, const rtl::String& AName) {
  const size_t dot = AName.find(u'.');
  if (dot == rtl::String::npos) {
    if (AOwner == nullptr) return nullptr;
    rtl::TComponent* found = AOwner->FindComponent(AName);
    if (found == nullptr && AOwner->Owner() != nullptr &&
        AOwner->InheritsFrom(TktCustomComponent::StaticClass()))
      found = AOwner->Owner()->FindComponent(AName);
    return found;
  }
  rtl::TComponent* top = rtl::FindGlobalComponent(std::u16string_view(AName).substr(0, dot));
  if (top == nullptr) return nullptr;
  const rtl::String rest = AName.substr(dot + 1, kMaxPart);
  const size_t second = rest.find(u'.');
  if (second == rtl::String::npos) return top->FindComponent(rest);
  rtl::TComponent* middle = top->FindComponent(std::u16string_view(rest).substr(0, second));
  if (middle == nullptr) return nullptr;
  return middle->FindComponent(std::u16string_view(rest).substr(second + 1, kMaxPart));
}

}  // namespace

rtl::TComponent* ktFindComponent(rtl::TComponent* AOwner, const rtl::String& AName) {
  try {
    return Resolve(AOwner, AName);
  } catch (const rtl::Exception&) {
    throw rtl::EClassNotFound(u"Missing " + AName);
  }
}
