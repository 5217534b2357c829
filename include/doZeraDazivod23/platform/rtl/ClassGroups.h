// Class groups and class registration: registered classes are found by name, and a class
// belongs to the group of its nearest ancestor (or itself) that heads or joined a group.
#pragma once

#include <string_view>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Object.h>

namespace rtl {

// Starts a group headed by AClass; nothing happens when a group already has AClass as one
// of its classes. A default group headed by TPersistent exists from the start and is active.
KT_PLATFORM_API void StartClassGroup(TClass AClass);
// Makes AClass's group the active one and returns the head of the group that was active.
// EInvalidOperation when AClass belongs to no group.
KT_PLATFORM_API TClass ActivateClassGroup(TClass AClass);
// AClass and its descendants belong to AClassGroup's group from now on. EInvalidOperation
// when AClassGroup belongs to no group.
KT_PLATFORM_API void GroupDescendentsWith(TClass AClass, TClass AClassGroup);
// The head of the group AClass belongs to; null when it belongs to none.
KT_PLATFORM_API TClass ClassGroupOf(TClass AClass);
// The head of the active group.
KT_PLATFORM_API TClass ActiveClassGroup();

// Registers AClass in its group, so that GetClass finds it by name. Registering it again
// does nothing; EInvalidOperation when it belongs to no group or another class of that
// group has its name (ignoring ASCII case).
KT_PLATFORM_API void RegisterClass(TClass AClass);
// Takes AClass out of its group's registered classes; nothing happens when it is not there.
KT_PLATFORM_API void UnRegisterClass(TClass AClass);
// The registered class of that name (ignoring ASCII case), looked up in the active group,
// then in the default group; null when neither has it.
KT_PLATFORM_API TClass GetClass(std::u16string_view AClassName);
// As GetClass, but EClassNotFound "Class NAME not found" when there is none.
KT_PLATFORM_API TClass FindClass(std::u16string_view AClassName);

}  // namespace rtl
