// Modules and their resources. A module is a record in a process-wide registry: a name, a
// file name, named resources (byte blobs of a type) and named entry points. The library
// registers itself when it is loaded; tests and hosts register stand-in modules (a help
// viewer, "user32.dll"). LoadLibraryW finds registered modules only, never files.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi {

struct KT_PLATFORM_API TResourceBlob {
  const char16_t* Type;
  const char16_t* Name;
  const unsigned char* Data;
  size_t Size;
};

// Resource types by name, as the resource compiler spells them.
inline constexpr const char16_t* RT_RCDATA = u"RCDATA";
inline constexpr const char16_t* RT_BITMAP = u"BITMAP";

using FARPROC = void*;

struct KT_PLATFORM_API TModuleInfo {
  rtl::String Name;      // matched case-insensitively by LoadLibraryW/GetModuleHandleW
  rtl::String FileName;  // full path reported by GetModuleFileNameW
  std::vector<TResourceBlob> Resources;
  std::vector<std::pair<std::string, FARPROC>> Procs;
};

// Adds a module to the registry and returns its handle (never 0). A module registered under
// a name already present replaces the earlier record's contents and keeps its handle.
KT_PLATFORM_API HMODULE RegisterModule(TModuleInfo info);
// Removes the module; its handle becomes invalid.
KT_PLATFORM_API void UnregisterModule(HMODULE module);

// Finds a registered module by name (case-insensitive, with or without a ".dll" suffix) and
// takes a reference to it; 0 when none is registered under that name.
KT_PLATFORM_API HMODULE LoadLibraryW(const rtl::String& name);
// Drops a reference taken by LoadLibraryW. Returns false for an unknown handle.
KT_PLATFORM_API BOOL FreeLibrary(HMODULE module);
// The reference count LoadLibraryW/FreeLibrary keep (for tests).
KT_PLATFORM_API int LoadCount(HMODULE module);
KT_PLATFORM_API HMODULE GetModuleHandleW(const rtl::String& name);
// An entry point of the module, or null.
KT_PLATFORM_API FARPROC GetProcAddress(HMODULE module, const std::string& procName);
// The module's file name, cut to maxLength characters; empty for an unknown handle. Handle 0
// stands for the running program: its executable file.
KT_PLATFORM_API rtl::String GetModuleFileNameW(HMODULE module, size_t maxLength = 260);

// A resource's bytes, or nothing. Names and types compare case-insensitively (ASCII).
KT_PLATFORM_API std::optional<std::span<const unsigned char>> FindResourceData(
    HMODULE module, const rtl::String& name, const rtl::String& type);

}  // namespace winapi
