/*
 * Maps handles to event objects and optional names to the same objects, all under one lock.
 * Handles share ownership of an event, while names only refer to it weakly. Set, reset and wait
 * hold the lock just for the lookup and then work on their own shared pointer, so a waiting thread
 * does not block the table and its event survives a CloseHandle meanwhile.
 */
#include <doZeraDazivod23/platform/winapi/Events.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/winapi/ThreadQueue.h"

namespace winapi {

using detail::TEventObject;

namespace {

struct THandleTable {
  std::mutex Lock;
  std::unordered_map<HANDLE, std::shared_ptr<TEventObject>> Handles;
  std::unordered_map<std::u16string, std::weak_ptr<TEventObject>> Names;
};

// Never freed: handles may be closed during static destruction.
THandleTable& Handles() {
  static auto* table = new THandleTable;
  return *table;
}

std::shared_ptr<TEventObject> Find(HANDLE handle) {
  auto& t = Handles();
  std::lock_guard lock(t.Lock);
  auto it = t.Handles.find(handle);
  return it == t.Handles.end() ? nullptr : it->second;
}

}  // namespace

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState,
                    const char16_t* name) {
  auto& t = Handles();
  std::lock_guard lock(t.Lock);
  std::shared_ptr<TEventObject> event;
  const bool named = name != nullptr && *name != u'\0';
  if (named) {
    // An expired name yields null here, and a new event then takes over the entry.
    auto it = t.Names.find(name);
    if (it != t.Names.end()) event = it->second.lock();
  }
  if (!event) {
    // Both flags matter only for a new event; opening an existing one by name ignores them.
    event = std::make_shared<TEventObject>(manualReset != FALSE, initialState != FALSE);
    if (named) t.Names[name] = event;
  }
  const HANDLE handle = detail::NewHandleValue();
  t.Handles.emplace(handle, std::move(event));
  return handle;
}

BOOL SetEvent(HANDLE event) {
  auto e = Find(event);
  if (!e) return FALSE;
  e->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = Find(event);
  if (!e) return FALSE;
  e->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  auto e = Find(handle);
  if (!e) return WAIT_FAILED;
  TEventObject* events[] = {e.get()};
  // With a single event in the list, index 0 is the only signaled result.
  return TEventObject::WaitAny(events, detail::DeadlineAfter(ms), false) == 0 ? WAIT_OBJECT_0
                                                                              : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
  // Declared before the guard, hence destroyed after it has unlocked.
  std::shared_ptr<TEventObject> last;  // freed outside the lock
  auto& t = Handles();
  std::lock_guard lock(t.Lock);
  auto it = t.Handles.find(handle);
  if (it == t.Handles.end()) return FALSE;
  last = std::move(it->second);
  t.Handles.erase(it);
  // Another handle to the same event keeps its name in use.
  for (const auto& entry : t.Handles)
    if (entry.second == last) return TRUE;
  // That was the event's last handle: its name may be used for a new event.
  std::erase_if(t.Names, [&](const auto& entry) {
    // Expired names are dropped along the way. The comparison with last is needed because last
    // itself still keeps the event alive.
    auto named = entry.second.lock();
    return !named || named == last;
  });
  return TRUE;
}

}  // namespace winapi
