/*
 * Keeps a tree of components in which owners free what they own, and a process-wide list of
 * components that can be found by name. FComponents in the owner and FOwner in the child are two
 * sides of one link, which InsertComponent and RemoveComponent change together while telling the
 * owner's children through Notification. Destruction undoes both kinds of registration and frees
 * the children. The mutex in Globals guards the global list and the lookup procedures, while the
 * tree itself has no lock.
 */
#include <doZeraDazivod23/platform/rtl/Components.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace rtl {

namespace {

bool IsIdentStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool IsIdentChar(char16_t c) {
  return IsIdentStart(c) || (c >= u'0' && c <= u'9');
}

String IndexMessage(int32_t index) {
  return U("List index out of bounds (" + std::to_string(index) + ")");
}

// Forms and data modules in the order they registered.
struct GlobalComponents {
  std::mutex Lock;
  std::vector<TComponent*> List;
  std::vector<TFindGlobalComponent> Procs;
};

// A function-local static is built on first use, so code that registers during the static
// initialisation of another file finds it ready.
GlobalComponents& Globals() {
  static GlobalComponents globals;
  return globals;
}

}  // namespace

// The empty test must come first, as ident[0] and begin() + 1 need a character. "_a1" passes, "1a"
// does not.
bool IsValidIdent(std::u16string_view ident) {
  if (ident.empty() || !IsIdentStart(ident[0])) return false;
  return std::all_of(ident.begin() + 1, ident.end(), IsIdentChar);
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Owned components go after the derived destructors have run, as the owner's own fields
  // may refer to them until then.
  FDestroying = true;
  DestroyComponents();
  // If BeforeDestruction has already detached the component, both tests in Detach are false and
  // this call does nothing.
  Detach();
}

void TComponent::BeforeDestruction() {
  FDestroying = true;
  Detach();
  TPersistent::BeforeDestruction();
}

void TComponent::Detach() {
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
  if (FGlobal) UnregisterGlobalComponent(this);
}

void TComponent::SetName(const String& NewName) {
  if (NewName == FName) return;
  // The owner compares the new name with the siblings; without an owner the null component leaves
  // just the syntax check.
  if (FOwner != nullptr)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  FName = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const String& CurName,
                                const String& NewName) {
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError(u"'" + NewName + u"' is not a valid component name");
  // Several siblings may be unnamed, and a change that AsciiSameText ignores cannot cause a new
  // clash, so neither needs the search.
  if (AComponent == nullptr || NewName.empty() || AsciiSameText(CurName, NewName)) return;
  TComponent* other = FindComponent(NewName);
  if (other != nullptr && other != AComponent)
    throw EComponentError(u"A component named " + NewName + u" already exists");
}

TComponent* TComponent::Components(int32_t index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError(IndexMessage(index));
  return FComponents[static_cast<size_t>(index)];
}

int32_t TComponent::ComponentIndex() const {
  if (FOwner == nullptr) return -1;
  const auto& list = FOwner->FComponents;
  return static_cast<int32_t>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(std::u16string_view AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (AsciiSameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent->FOwner == this) return;
  // An ownership cycle could never be freed.
  for (const TComponent* c = this; c != nullptr; c = c->FOwner)
    if (c == AComponent) throw EComponentError(u"A component cannot own itself or its owners");
  // Check the name here before the component leaves its previous owner.
  if (!AComponent->FName.empty()) {
    TComponent* other = FindComponent(AComponent->FName);
    if (other != nullptr)
      throw EComponentError(u"A component named " + AComponent->FName + u" already exists");
  }
  // The old owner is left before the new one accepts, so a refused insert ends with no owner at
  // all.
  if (AComponent->FOwner != nullptr) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  try {
    // The component is already listed, so the notification reaches it as well as its new siblings.
    Notification(AComponent, TOperation::opInsert);
  } catch (...) {
    // A refused insert leaves no dangling entry (the constructor may be what fails).
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it != FComponents.end()) FComponents.erase(it);
    AComponent->FOwner = nullptr;
    throw;
  }
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent->FOwner != this) return;
  // The component is still listed while the owner hears of its going.
  Notification(AComponent, TOperation::opRemove);
  // Looked up after the notification, since handlers may have changed the list and an earlier
  // iterator could be invalid.
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    FComponents.pop_back();
    // With FOwner cleared, the child's Detach does not call back into RemoveComponent, and its
    // siblings get no opRemove. Testing the list afresh each time also frees children added
    // meanwhile.
    last->FOwner = nullptr;
    Free(last);
  }
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // The list may shrink while a component reacts, so clamp the index after each call.
  size_t i = FComponents.size();
  while (i > 0) {
    --i;
    FComponents[i]->Notification(AComponent, Operation);
    // If i is 3 and the list shrinks to 2, i becomes 2 and the next index is 1, still in range.
    if (i > FComponents.size()) i = FComponents.size();
  }
}

void RegisterGlobalComponent(TComponent* component) {
  if (component == nullptr) return;
  auto& g = Globals();
  std::lock_guard<std::mutex> lock(g.Lock);
  // Tested under the lock, so a second registration adds no duplicate.
  if (component->FGlobal) return;
  g.List.push_back(component);
  component->FGlobal = true;
}

void UnregisterGlobalComponent(TComponent* component) {
  if (component == nullptr) return;
  auto& g = Globals();
  std::lock_guard<std::mutex> lock(g.Lock);
  if (!component->FGlobal) return;
  g.List.erase(std::remove(g.List.begin(), g.List.end(), component), g.List.end());
  component->FGlobal = false;
}

void RegisterFindGlobalComponentProc(TFindGlobalComponent proc) {
  if (proc == nullptr) return;
  auto& g = Globals();
  std::lock_guard<std::mutex> lock(g.Lock);
  if (std::find(g.Procs.begin(), g.Procs.end(), proc) == g.Procs.end()) g.Procs.push_back(proc);
}

void UnregisterFindGlobalComponentProc(TFindGlobalComponent proc) {
  auto& g = Globals();
  std::lock_guard<std::mutex> lock(g.Lock);
  g.Procs.erase(std::remove(g.Procs.begin(), g.Procs.end(), proc), g.Procs.end());
}

TComponent* FindGlobalComponent(std::u16string_view name) {
  if (name.empty()) return nullptr;
  auto& g = Globals();
  std::vector<TFindGlobalComponent> procs;
  {
    std::lock_guard<std::mutex> lock(g.Lock);
    for (TComponent* c : g.List)
      if (AsciiSameText(c->Name(), name)) return c;
    // The copy lets procedures be registered or removed while the loop below runs; one removed
    // meanwhile may still be called.
    procs = g.Procs;
  }
  // Outside the lock: a procedure may look up components itself.
  for (TFindGlobalComponent proc : procs)
    if (TComponent* c = proc(name)) return c;
  return nullptr;
}

}  // namespace rtl
