// TComponent: named persistent objects in an ownership tree, and the process-wide lookup of
// top-level components (forms and data modules) by name.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Persistent.h>

namespace rtl {

// What a Notification reports: a component joined or is leaving an owner.
enum class TOperation { opInsert, opRemove };

// True for an identifier: an ASCII letter or '_' first, then ASCII letters, digits or '_'.
KT_PLATFORM_API bool IsValidIdent(std::u16string_view ident);

// A component owns the components created with it as owner and frees them when it is freed
// (last first). Freeing an owned component takes it out of its owner's list first. Make
// components with rtl::New<T>(owner) and free them with rtl::Free (or let the owner do it);
// a component that joins an owner belongs to it from then on.
class KT_PLATFORM_API TComponent : public TPersistent {
  RTL_CLASS(TComponent, TPersistent)
 public:
  // Joins AOwner's components when AOwner is set (its Notification sees opInsert).
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  // Leaves the owner and the global lookup while the object is still whole, so that the
  // owner's Notification can look at the most derived class. Overrides call it.
  void BeforeDestruction() override;

  TComponent* Owner() const { return FOwner; }

  // Empty, or a valid identifier unique (ignoring ASCII case) among the owner's components;
  // otherwise EComponentError and the name stays.
  const String& Name() const { return FName; }
  virtual void SetName(const String& NewName);

  // A pointer-sized value for the caller's own use.
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t value) { FTag = value; }

  int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
  // EListError "List index out of bounds (N)" outside 0..ComponentCount-1.
  TComponent* Components(int32_t index) const;
  // This component's position in its owner's list; -1 without an owner.
  int32_t ComponentIndex() const;
  // The directly owned component of that name, ignoring ASCII case; null for "" or none.
  TComponent* FindComponent(std::u16string_view AName) const;

  // Takes AComponent over (it leaves its previous owner first). EComponentError, with
  // nothing changed, when its name is already taken here or it is this component or one of
  // its owners.
  void InsertComponent(TComponent* AComponent);
  // Gives AComponent up: it has no owner afterwards and the caller frees it. Nothing
  // happens when this component does not own it.
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, last first.
  void DestroyComponents();

  // True from the start of BeforeDestruction (or the destructor) on.
  bool IsDestroying() const { return FDestroying; }

 protected:
  // Told when AComponent joins (opInsert) or leaves (opRemove) this component's owned list;
  // the default passes the news on to every owned component, last first.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Raises EComponentError when NewName is not a valid identifier or another owned
  // component has it.
  virtual void ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName);

 private:
  friend void RegisterGlobalComponent(TComponent* component);
  friend void UnregisterGlobalComponent(TComponent* component);

  void Detach();

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  String FName;
  intptr_t FTag = 0;
  bool FDestroying = false;
  bool FGlobal = false;
};

// The global lookup: forms and data modules register themselves so that a name can reach
// them from anywhere. Registering twice is harmless; a freed component leaves by itself.
KT_PLATFORM_API void RegisterGlobalComponent(TComponent* component);
KT_PLATFORM_API void UnregisterGlobalComponent(TComponent* component);
// A further source of top-level components, asked after the registered ones.
using TFindGlobalComponent = TComponent* (*)(std::u16string_view name);
KT_PLATFORM_API void RegisterFindGlobalComponentProc(TFindGlobalComponent proc);
KT_PLATFORM_API void UnregisterFindGlobalComponentProc(TFindGlobalComponent proc);
// The first registered component of that name (ignoring ASCII case), else the first
// answer of the registered procedures, in order; null for "" or none. A procedure's
// exception passes to the caller.
KT_PLATFORM_API TComponent* FindGlobalComponent(std::u16string_view name);

}  // namespace rtl
