/*
 * Keeps one process-wide table of class groups and of the classes registered in them by name. A
 * class does not store its group: the group is found by climbing the parents until one is a member
 * somewhere, so regrouping a class also carries along descendants that have no nearer member.
 * Registration files a class under the group it has at that moment, and name lookup tries the
 * active group before the default one. One non-recursive mutex guards the table, so code that
 * holds it must use the Registry methods, not the public functions.
 */
#include <doZeraDazivod23/platform/rtl/ClassGroups.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Persistent.h>

namespace rtl {

namespace {

struct Group {
  std::vector<TClass> Members;     // Members[0] heads the group; the rest joined it
  std::vector<TClass> Registered;  // classes found by name
};

// Groups are held by pointer so that Active stays valid when the vector grows, and none is ever
// removed.
struct Registry {
  std::mutex Lock;
  std::vector<std::unique_ptr<Group>> Groups;
  Group* Active = nullptr;

  Registry() {
    Groups.push_back(std::make_unique<Group>());
    Groups[0]->Members.push_back(TPersistent::StaticClass());
    Active = Groups[0].get();
  }

  Group* Default() { return Groups[0].get(); }

  // The group of the most derived group member that cls is, or descends from.
  Group* GroupOf(TClass cls) {
    // The climb checks all groups before going up a step, so the nearest member wins over a more
    // distant ancestor.
    for (TClass c = cls; c != nullptr; c = c->Parent)
      for (auto& g : Groups)
        if (std::find(g->Members.begin(), g->Members.end(), c) != g->Members.end()) return g.get();
    return nullptr;
  }

  static TClass Lookup(const Group* g, std::u16string_view name) {
    for (TClass c : g->Registered)
      if (AsciiSameText(c->Name, name)) return c;
    return nullptr;
  }
};

Registry& Classes() {
  static Registry registry;
  return registry;
}

[[noreturn]] void NoGroup(TClass cls) {
  throw EInvalidOperation(u"Class " + String(cls->Name) + u" belongs to no class group");
}

}  // namespace

void StartClassGroup(TClass AClass) {
  auto& r = Classes();
  std::lock_guard<std::mutex> lock(r.Lock);
  // Only AClass itself is looked for, so a descendant of a member can still head a new group.
  for (auto& g : r.Groups)
    if (std::find(g->Members.begin(), g->Members.end(), AClass) != g->Members.end()) return;
  r.Groups.push_back(std::make_unique<Group>());
  r.Groups.back()->Members.push_back(AClass);
}

TClass ActivateClassGroup(TClass AClass) {
  auto& r = Classes();
  std::lock_guard<std::mutex> lock(r.Lock);
  Group* g = r.GroupOf(AClass);
  if (g == nullptr) NoGroup(AClass);
  TClass previous = r.Active->Members[0];
  r.Active = g;
  return previous;
}

void GroupDescendentsWith(TClass AClass, TClass AClassGroup) {
  auto& r = Classes();
  std::lock_guard<std::mutex> lock(r.Lock);
  Group* target = r.GroupOf(AClassGroup);
  if (target == nullptr) NoGroup(AClassGroup);
  auto& members = target->Members;
  if (std::find(members.begin(), members.end(), AClass) != members.end()) return;
  // A class that joined another group leaves it; a group's head stays where it is.
  for (auto& g : r.Groups) {
    // The search starts after Members[0], so a group never loses its head and reading Members[0]
    // needs no check.
    auto it = std::find(g->Members.begin() + 1, g->Members.end(), AClass);
    if (it != g->Members.end()) g->Members.erase(it);
  }
  members.push_back(AClass);
}

TClass ClassGroupOf(TClass AClass) {
  auto& r = Classes();
  std::lock_guard<std::mutex> lock(r.Lock);
  Group* g = r.GroupOf(AClass);
  return g == nullptr ? nullptr : g->Members[0];
}

TClass ActiveClassGroup() {
  auto& r = Classes();
  std::lock_guard<std::mutex> lock(r.Lock);
  return r.Active->Members[0];
}

void RegisterClass(TClass AClass) {
  auto& r = Classes();
  std::lock_guard<std::mutex> lock(r.Lock);
  Group* g = r.GroupOf(AClass);
  if (g == nullptr) NoGroup(AClass);
  // Names need to be unique only within one group; two groups may each register a class of the
  // same name.
  TClass existing = Registry::Lookup(g, AClass->Name);
  if (existing == AClass) return;
  if (existing != nullptr)
    throw EInvalidOperation(u"A class named " + String(AClass->Name) + u" already exists");
  g->Registered.push_back(AClass);
}

void UnRegisterClass(TClass AClass) {
  auto& r = Classes();
  std::lock_guard<std::mutex> lock(r.Lock);
  // All groups are searched because the class may have been regrouped since it was registered.
  for (auto& g : r.Groups)
    g->Registered.erase(std::remove(g->Registered.begin(), g->Registered.end(), AClass),
                        g->Registered.end());
}

TClass GetClass(std::u16string_view AClassName) {
  auto& r = Classes();
  std::lock_guard<std::mutex> lock(r.Lock);
  if (TClass c = Registry::Lookup(r.Active, AClassName)) return c;
  return Registry::Lookup(r.Default(), AClassName);
}

TClass FindClass(std::u16string_view AClassName) {
  TClass c = GetClass(AClassName);
  if (c == nullptr) throw EClassNotFound(u"Class " + String(AClassName) + u" not found");
  return c;
}

}  // namespace rtl
