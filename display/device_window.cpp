#include "display/device_window.h"


namespace kx {
namespace {

constexpr uint32_t kByteAlignWindow = 0x2000;        // class style
constexpr uint32_t kOverlappedWindow = 0xCF0000;     // window style
constexpr int32_t kWindowSize = 100;

namespace Message {
constexpr uint32_t Create = 1, Destroy = 2, Size = 5, Paint = 15, Close = 16;
}

}  // namespace

intptr_t KX_STDCALL DriverWindowProc(plat::Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case Message::Create:
        case Message::Destroy:
        case Message::Size:
        case Message::Paint:
        case Message::Close: return 0;
        default: return plat::DefWindowProcA(window, message, wParam, lParam);
    }
}

int32_t CreateDriverWindow() {
    plat::WndClass windowClass{};
    windowClass.style = kByteAlignWindow;
    windowClass.windowProc = DriverWindowProc;
    windowClass.instance = plat::libraryModule;
    windowClass.className = kDriverWindowClass;
    if (!plat::RegisterClassA(&windowClass)) return 0;
    driverWindow = plat::CreateWindowExA(0, kDriverWindowClass, kDriverWindowTitle, kOverlappedWindow, 0, 0,
                                         kWindowSize, kWindowSize, nullptr, nullptr, plat::libraryModule, nullptr);
    return driverWindow ? 1 : 0;
}

void DestroyDriverWindow() {
    if (driverWindow) {
        plat::DestroyWindow(driverWindow);
        driverWindow = nullptr;
    }
    plat::UnregisterClassA(kDriverWindowClass, plat::libraryModule);
}

}  // namespace kx
