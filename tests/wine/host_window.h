// What the Windows host tests share: the DLL's `_kxdev`, a message pump and a plain popup window
// of the host's own, with a device context for showing frames and reading pixels back.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <vector>

#include "host/engine_host.h"
#include "kxdev.h"
#include "open_option.h"
#include "platform/platform.h"
#include "tests/wine/wine_test.h"

namespace wine_test {

using KxdevFn = DeviceInitFn(KX_CDECL*)(const char* deviceName, char* deviceInfo, EngineInstance* engine);

// `_kxdev` of KXMMXDEV.DLL, loaded once; null when the DLL or the export is missing.
inline KxdevFn kxdevOfDll() {
    static HMODULE module = LoadLibraryA(dllPath());
    return module ? reinterpret_cast<KxdevFn>(reinterpret_cast<void*>(GetProcAddress(module, "_kxdev"))) : nullptr;
}

// Offers the DLL's "MSWindows" device to the engine, initialises it and opens it for the window
// (which may be null) with the given options. Every step is checked; false when one failed.
inline bool openDevice(host::Engine& engine, HWND window, std::initializer_list<OpenOption> list) {
    const KxdevFn kxdev = kxdevOfDll();
    if (!CHECK(kxdev != nullptr)) return false;
    DeviceRecord* record = &engine.instance.device;
    const DeviceInitFn init = kxdev("MSWindows", nullptr, &engine.instance);
    if (!CHECK(init != nullptr) || !CHECK_EQ(init(record), 1)) return false;
    std::vector<OpenOption> options(list);
    return CHECK_EQ(record->open(record, window, int32_t(options.size()), options.data()), 1);
}

// The device in DIB-section mode (1007). 1002 takes the display for what it reports: Wine's
// 1 x 1 bitmap probe reads white back as 0x7FFF on a 16-bit display.
inline bool openDibSectionDevice(host::Engine& engine, HWND window) {
    return openDevice(engine, window, {{1002, 1}, {1007, 0}});
}

inline void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// What reaches the screen may reach it late: the system flushes windows and presents DirectDraw
// frames on its own time. Asks `seen` again, pumping messages between tries, until it holds or
// the bound has passed; true when it held.
template <class Predicate>
bool waitUntil(Predicate seen, DWORD boundMilliseconds = 2000) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (seen()) return true;
        if (GetTickCount() - start >= boundMilliseconds) return false;
        pumpMessages();
        Sleep(10);
    }
}

// The 5-6-5 pixels of a width x height rectangle of a device context, copied through a top-down
// 16-bit DIB section; empty when a call failed.
inline std::vector<uint16_t> readPixels565(HDC source, int32_t x, int32_t y, int32_t width, int32_t height) {
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(source, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(source);
    std::vector<uint16_t> pixels;
    if (bitmap && memory && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY)) {
            GdiFlush();
            const auto* rows = static_cast<const uint16_t*>(bits);
            const int32_t stride = (width + 1) & ~1;  // DIB rows are padded to 4 bytes
            for (int32_t row = 0; row < height; ++row)
                pixels.insert(pixels.end(), rows + row * stride, rows + row * stride + width);
        }
        SelectObject(memory, old);
    }
    if (memory) DeleteDC(memory);
    if (bitmap) DeleteObject(bitmap);
    return pixels;
}

// What the screen shows in a rectangle, in screen coordinates, whatever window is on top.
inline std::vector<uint16_t> readScreen565(int32_t x, int32_t y, int32_t width, int32_t height) {
    HDC screen = GetDC(nullptr);
    std::vector<uint16_t> pixels = screen ? readPixels565(screen, x, y, width, height) : std::vector<uint16_t>{};
    if (screen) ReleaseDC(nullptr, screen);
    return pixels;
}

// The 5-6-5 pixels of a rectangle of a 16-bit DirectDraw surface (the primary, say), read through
// a lock; empty when the lock failed or the surface is not 16 bits deep.
inline std::vector<uint16_t> readSurface565(plat::DDSurface surface, int32_t x, int32_t y, int32_t width,
                                            int32_t height) {
    plat::DDSurfaceDesc view{};
    view.size = sizeof view;
    std::vector<uint16_t> pixels;
    if (plat::SurfaceLock(surface, nullptr, &view, plat::DdlockWait, nullptr) != plat::DDOk) return pixels;
    if (view.surface && view.pixelFormat.rgbBitCount == 16 && x >= 0 && y >= 0 &&
        uint32_t(x + width) <= view.width && uint32_t(y + height) <= view.height) {
        for (int32_t row = 0; row < height; ++row) {
            const auto* line = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(view.surface) +
                                                                 intptr_t(y + row) * view.pitch) + x;
            pixels.insert(pixels.end(), line, line + width);
        }
    }
    plat::SurfaceUnlock(surface, nullptr);
    return pixels;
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
