/*
 * Keeps a separate last error code for each thread, starting at ERROR_SUCCESS.
 */
#include <doZeraDazivod23/platform/winapi/Errors.h>

namespace winapi {

namespace {
thread_local DWORD tLastError = ERROR_SUCCESS;
}

DWORD GetLastError() {
  return tLastError;
}
void SetLastError(DWORD error) {
  tLastError = error;
}

}  // namespace winapi
