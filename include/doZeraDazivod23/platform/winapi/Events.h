// Events and waits: the kernel objects that threads signal each other with. Handles are
// process-wide values; a named event is shared by every handle opened under its name.
#pragma once

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

namespace winapi {

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

struct SECURITY_ATTRIBUTES;

// Creates an event, manual-reset or automatic, in the given state. A name already in use
// by a live event opens that event (its reset kind and state stay as they are); null or
// empty makes an unnamed one. Never 0.
KT_PLATFORM_API HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset,
                                    BOOL initialState, const char16_t* name);
// Signal / unsignal. FALSE for a handle that is not an open event.
KT_PLATFORM_API BOOL SetEvent(HANDLE event);
KT_PLATFORM_API BOOL ResetEvent(HANDLE event);
// Waits up to ms milliseconds (INFINITE: without limit) for the event: WAIT_OBJECT_0 when
// it is signalled (an automatic-reset event is unsignalled again by this wait),
// WAIT_TIMEOUT, or WAIT_FAILED for a bad handle. Runs no messages meanwhile.
KT_PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
// Closes a handle; the event ends with its last handle, and its name is free again.
// FALSE for a handle that is not open.
KT_PLATFORM_API BOOL CloseHandle(HANDLE handle);

}  // namespace winapi
