// What the Windows host tests share: the DLL's `_kxdev`, a message pump and a plain popup window
// of the host's own, with a device context for showing frames and reading pixels back.
#pragma once

#include <windows.h>

#include "host/engine_host.h"
#include "kxdev.h"
#include "open_option.h"
#include "tests/wine/wine_test.h"

namespace wine_test {

using KxdevFn = DeviceInitFn(KX_CDECL*)(const char* deviceName, char* deviceInfo, EngineInstance* engine);

// `_kxdev` of KXMMXDEV.DLL, loaded once; null when the DLL or the export is missing.
inline KxdevFn kxdevOfDll() {
    static HMODULE module = LoadLibraryA(dllPath());
    return module ? reinterpret_cast<KxdevFn>(reinterpret_cast<void*>(GetProcAddress(module, "_kxdev"))) : nullptr;
}

// Offers the DLL's "MSWindows" device to the engine, initialises it and opens it in DIB-section
// mode for the window (which may be null). 1002 takes the display for what it reports: Wine's
// 1 x 1 bitmap probe reads white back as 0x7FFF on a 16-bit display. 1007 asks for DIB sections.
// Every step is checked; false when one failed.
inline bool openDibSectionDevice(host::Engine& engine, HWND window) {
    const KxdevFn kxdev = kxdevOfDll();
    if (!CHECK(kxdev != nullptr)) return false;
    DeviceRecord* record = &engine.instance.device;
    const DeviceInitFn init = kxdev("MSWindows", nullptr, &engine.instance);
    if (!CHECK(init != nullptr) || !CHECK_EQ(init(record), 1)) return false;
    OpenOption options[] = {{1002, 1}, {1007, 0}};
    return CHECK_EQ(record->open(record, window, 2, options), 1);
}

inline void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// A visible popup window with a black background, registered under its own class name.
struct HostWindow {
    const char* className;
    int32_t width, height;
    HWND window = nullptr;
    HDC dc = nullptr;

    HostWindow(const char* windowClassName, const char* title, int32_t clientWidth, int32_t clientHeight)
        : className(windowClassName), width(clientWidth), height(clientHeight) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = className;
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, className, title, WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
        if (window) {
            UpdateWindow(window);
            pumpMessages();
            dc = GetDC(window);
        }
    }
    ~HostWindow() {
        if (dc) ReleaseDC(window, dc);
        if (window) DestroyWindow(window);
        pumpMessages();
        UnregisterClassA(className, GetModuleHandleA(nullptr));
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    void clear() {
        RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        GdiFlush();
    }
};

}  // namespace wine_test
