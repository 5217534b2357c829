// Inside the library: the unit ktDPIAwareUtils resolves the optional "user32.dll" entry
// points at set-up and forgets them at tear-down.
#pragma once

namespace ktDPIAwareUtils_Impl {
// Loads "user32.dll" and looks up the four entry points; a missing one stays missing.
void LoadEntryPoints();
// Sets the four entry points to missing; the library is not released.
void ForgetEntryPoints();
}  // namespace ktDPIAwareUtils_Impl
