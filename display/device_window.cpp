/*
 * Registers a window class and creates one overlapped window of it, held in driverWindow, with
 * DriverWindowProc answering its messages. DestroyDriverWindow has to run between two creations,
 * because registering a class name that is still registered fails.
 */
#include "display/device_window.h"


namespace kx {
namespace {

constexpr int32_t kWindowSize = 100;

}  // namespace

intptr_t KX_STDCALL DriverWindowProc(plat::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case plat::WmCreate:
        case plat::WmDestroy:
        case plat::WmSize:
        case plat::WmPaint:
        // Zero lets creation continue on WmCreate, and on WmClose it keeps the default procedure
        // from destroying the window.
        case plat::WmClose: return 0;
        default: return plat::DefWindowProcA(window, message, wParam, lParam);
    }
}

int32_t CreateDriverWindow() {
    plat::WndClass windowClass{};
    windowClass.style = plat::CsByteAlignWindow;
    windowClass.windowProc = DriverWindowProc;
    windowClass.instance = plat::libraryModule;
    windowClass.className = kDriverWindowClass;
    if (!plat::RegisterClassA(&windowClass)) return 0;
    driverWindow = plat::CreateWindowExA(0, kDriverWindowClass, kDriverWindowTitle, plat::WsOverlappedWindow, 0, 0,
                                         kWindowSize, kWindowSize, nullptr, nullptr, plat::libraryModule, nullptr);
    return driverWindow ? 1 : 0;
}

void DestroyDriverWindow() {
    if (driverWindow) {
        plat::DestroyWindow(driverWindow);
        driverWindow = nullptr;
    }
    // Comes after the destruction because a class with a live window cannot be unregistered.
    plat::UnregisterClassA(kDriverWindowClass, plat::libraryModule);
}

}  // namespace kx
