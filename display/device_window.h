// The device's own window: a plain, never-painted top-level window that exclusive full-screen
// DirectDraw can own when the host gave no window. At most one exists; its class is registered
// only while it does.
#pragma once

#include "kx_abi.h"
#include "platform/platform.h"

namespace kx {

inline constexpr char kDriverWindowClass[] = "KXDRVCLASS";
inline constexpr char kDriverWindowTitle[] = "KXDRVWND";

inline plat::Window driverWindow = nullptr;

// Registers the class and creates the window. 1 when both worked (driverWindow set), else 0; a
// failed creation leaves the class registered.
int32_t CreateDriverWindow();
// Destroys the window if there is one, then unregisters the class.
void DestroyDriverWindow();

// Answers create, destroy, size, paint and close with 0 and nothing else; every other message
// goes to the default procedure. The window thus never paints and never closes on request.
intptr_t KX_STDCALL DriverWindowProc(plat::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace kx
