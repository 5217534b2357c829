// Class groups and class registration: registered classes are found by name, and a class
// belongs to the group of its nearest ancestor (or itself) that heads or joined a group.
#pragma once

#include <string_view>

#include "platform/rtl/Object.h"

namespace rtl {

// Starts a group headed by AClass; nothing happens when a group already has AClass as one
// of its classes. A default group headed by TPersistent exists from the start and is active.
void StartClassGroup(TClass AClass);
// Makes AClass's group the active one and returns the head of the group that was active.
// EInvalidOperation when AClass belongs to no group.
TClass ActivateClassGroup(TClass AClass);
// AClass and its descendants belong to AClassGroup's group from now on. EInvalidOperation
// when AClassGroup belongs to no group.
void GroupDescendentsWith(TClass AClass, TClass AClassGroup);
// The head of the group AClass belongs to; null when it belongs to none.
TClass ClassGroupOf(TClass AClass);
// The head of the active group.
TClass ActiveClassGroup();

// Registers AClass in its group, so that GetClass finds it by name. Registering it again
// does nothing; EInvalidOperation when it belongs to no group or another class of that
// group has its name (ignoring ASCII case).
void RegisterClass(TClass AClass);
// Takes AClass out of its group's registered classes; nothing happens when it is not there.
void UnRegisterClass(TClass AClass);
// The registered class of that name (ignoring ASCII case), looked up in the active group,
// then in the default group; null when neither has it.
TClass GetClass(std::u16string_view AClassName);
// As GetClass, but EClassNotFound "Class NAME not found" when there is none.
TClass FindClass(std::u16string_view AClassName);

}  // namespace rtl
