/*
 * Keeps a registry of modules that the program itself registers, and answers the library,
 * procedure and resource calls from it. Each public call that uses the registry holds its one lock
 * throughout, and the helpers that take a Registry rely on the caller holding it. Names lead to an
 * entry and its handle; the other calls start from the handle. Load counts are only bookkeeping:
 * an entry leaves through UnregisterModule, not when its count reaches 0.
 */
#include <doZeraDazivod23/platform/winapi/Modules.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace winapi {

namespace {

struct Entry {
  TModuleInfo Info;
  int RefCount = 0;
};

struct Registry {
  std::mutex Lock;
  std::map<HMODULE, std::unique_ptr<Entry>> Modules;
  // Handles are made-up numbers: 0x10000, 0x20000 and so on. They start above 0 because 0 means no
  // module, and a removed module's number is not handed out again.
  HMODULE Next = 0x10000;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

rtl::String BaseName(const rtl::String& name) {
  rtl::String n = rtl::AsciiLowerCase(name);
  // "User32.DLL" and "user32" both become "user32". The size test leaves a bare ".dll" as it is
  // instead of making it empty.
  if (n.size() > 4 && n.compare(n.size() - 4, 4, u".dll") == 0) n.resize(n.size() - 4);
  return n;
}

Entry* FindByName(Registry& r, const rtl::String& name) {
  rtl::String wanted = BaseName(name);
  for (auto& [handle, entry] : r.Modules)
    if (BaseName(entry->Info.Name) == wanted) return entry.get();
  return nullptr;
}

HMODULE HandleOf(Registry& r, const Entry* e) {
  for (auto& [handle, entry] : r.Modules)
    if (entry.get() == e) return handle;
  return 0;
}

// The running program's file, as the kernel reports it; empty when it cannot.
rtl::String ExecutableFileName() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? rtl::String() : rtl::Utf8ToString(exe.string());
}

}  // namespace

HMODULE RegisterModule(TModuleInfo info) {
  auto& r = TheRegistry();
  std::lock_guard guard(r.Lock);
  if (Entry* existing = FindByName(r, info.Name)) {
    // Registering a known name replaces its contents but keeps handle and load count, so holders
    // of the handle see the new procedures and resources.
    existing->Info = std::move(info);
    return HandleOf(r, existing);
  }
  HMODULE handle = r.Next;
  r.Next += 0x10000;
  auto entry = std::make_unique<Entry>();
  entry->Info = std::move(info);
  r.Modules.emplace(handle, std::move(entry));
  return handle;
}

void UnregisterModule(HMODULE module) {
  auto& r = TheRegistry();
  std::lock_guard guard(r.Lock);
  // Removes the entry whatever its load count; its handle then finds nothing.
  r.Modules.erase(module);
}

HMODULE LoadLibraryW(const rtl::String& name) {
  auto& r = TheRegistry();
  std::lock_guard guard(r.Lock);
  Entry* e = FindByName(r, name);
  if (e == nullptr) return 0;
  ++e->RefCount;
  return HandleOf(r, e);
}

BOOL FreeLibrary(HMODULE module) {
  auto& r = TheRegistry();
  std::lock_guard guard(r.Lock);
  auto it = r.Modules.find(module);
  // A count of 0 fails instead of going negative. The last successful call leaves the module
  // registered, so it can be loaded again.
  if (it == r.Modules.end() || it->second->RefCount == 0) return FALSE;
  --it->second->RefCount;
  return TRUE;
}

int LoadCount(HMODULE module) {
  auto& r = TheRegistry();
  std::lock_guard guard(r.Lock);
  auto it = r.Modules.find(module);
  return it == r.Modules.end() ? 0 : it->second->RefCount;
}

HMODULE GetModuleHandleW(const rtl::String& name) {
  auto& r = TheRegistry();
  std::lock_guard guard(r.Lock);
  Entry* e = FindByName(r, name);
  // Leaves the load count alone, so it needs no matching FreeLibrary.
  return e ? HandleOf(r, e) : 0;
}

FARPROC GetProcAddress(HMODULE module, const std::string& procName) {
  auto& r = TheRegistry();
  std::lock_guard guard(r.Lock);
  auto it = r.Modules.find(module);
  if (it == r.Modules.end()) return nullptr;
  for (auto& [name, proc] : it->second->Info.Procs)
    if (name == procName) return proc;
  return nullptr;
}

rtl::String GetModuleFileNameW(HMODULE module, size_t maxLength) {
  // Handle 0 stands for the running program, which has no entry, so the registry and its lock are
  // not used.
  if (module == 0) {
    rtl::String name = ExecutableFileName();
    if (name.size() > maxLength) name.resize(maxLength);
    return name;
  }
  auto& r = TheRegistry();
  std::lock_guard guard(r.Lock);
  auto it = r.Modules.find(module);
  if (it == r.Modules.end()) return {};
  rtl::String name = it->second->Info.FileName;
  // A long name is cut without an error: "user32.dll" with a limit of 4 gives "user".
  if (name.size() > maxLength) name.resize(maxLength);
  return name;
}

std::optional<std::span<const unsigned char>> FindResourceData(HMODULE module,
                                                               const rtl::String& name,
                                                               const rtl::String& type) {
  auto& r = TheRegistry();
  std::lock_guard guard(r.Lock);
  auto it = r.Modules.find(module);
  if (it == r.Modules.end()) return std::nullopt;
  // Name and type both match without regard to ASCII case, and the first match wins. The span
  // points at the registered bytes without copying them, so they must outlive its use.
  for (const auto& res : it->second->Info.Resources)
    if (rtl::AsciiSameText(res.Name, name) && rtl::AsciiSameText(res.Type, type))
      return std::span<const unsigned char>(res.Data, res.Size);
  return std::nullopt;
}

}  // namespace winapi
