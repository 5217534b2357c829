// The shell's "open": hands a file or address to the desktop's opener program.
#pragma once

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi {

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// Runs Settings().OpenCommand (found on PATH) with the file, then the parameters when not
// empty, as its arguments: an argument vector, never a shell. The verb must be "open" or
// empty; the owner window, folder and show command do not matter here. Returns a value above
// 32 when the program was started (it is not waited for; a thread of the platform reaps
// it), else 2 (SE_ERR_FNF) when it could not be, or 31 (SE_ERR_NOASSOC) for another verb.
KT_PLATFORM_API HINSTANCE ShellExecuteW(HWND owner, const rtl::String& operation,
                                        const rtl::String& file, const rtl::String& parameters,
                                        const rtl::String& directory, int showCmd);

}  // namespace winapi
