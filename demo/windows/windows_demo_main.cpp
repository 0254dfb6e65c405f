// The demo on Windows: a host window, KXMMXDEV.DLL loaded as an engine core loads it, and the
// courtyard animated in the window for a few seconds, once with DIB sections (mode 2) and once
// with DirectDraw (mode 3, when the device opens in it). After the animation the still frame is
// drawn and shown; the program writes the frame (read from the device's frame buffer) and a
// screenshot of the window as BMP files, DIR\windows-modeN-frame.bmp and -window.bmp, and checks
// that the window shows the frame's pixels. scripts/demo --windows runs it under Wine and compares
// the frames with the Linux demo's.
//
// Usage: kx_demo.exe [--frames N] [--size WxH] [--out DIR] [--dll PATH]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/courtyard.h"
#include "host/engine_host.h"
#include "kxdev.h"
#include "open_option.h"
#include "tests/golden/textured_scene_golden.h"

namespace {

using KxdevFn = DeviceInitFn(KX_CDECL*)(const char*, char*, EngineInstance*);

struct Options {
    int32_t frames = 60;
    int32_t width = 640, height = 480;
    std::string outDir = ".";
    std::string dll;
};

constexpr double kStillPhase = 0.0;
constexpr DWORD kFrameMilliseconds = 50;  // 20 frames a second

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// A 24-bit bottom-up BMP of 5-6-5 pixels, each component widened by bit replication.
bool writeBmp(const std::string& path, const std::vector<uint16_t>& pixels, int32_t width, int32_t height) {
    const int32_t rowBytes = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + DWORD(rowBytes) * height;
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1;
    std::vector<uint8_t> row(rowBytes, 0);
    for (int32_t y = height - 1; ok && y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t p = pixels[size_t(y) * width + x];
            const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            row[3 * x + 0] = uint8_t((b << 3) | (b >> 2));
            row[3 * x + 1] = uint8_t((g << 2) | (g >> 4));
            row[3 * x + 2] = uint8_t((r << 3) | (r >> 2));
        }
        ok = std::fwrite(row.data(), 1, row.size(), out) == row.size();
    }
    return std::fclose(out) == 0 && ok;
}

// The window's client area as shown on the screen, as 5-6-5 pixels. A windowed DirectDraw blit
// lands on the screen behind the window's own surface, so the screen is read, not the window.
std::vector<uint16_t> screenshot(HWND window, int32_t width, int32_t height) {
    std::vector<uint16_t> pixels;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY)) {
            GdiFlush();
            const auto* p = static_cast<const uint32_t*>(bits);
            pixels.resize(size_t(width) * height);
            for (size_t i = 0; i < pixels.size(); ++i) {
                const uint32_t c = p[i];  // 0x00RRGGBB
                pixels[i] = uint16_t(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
            }
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Pixels that differ once the ignored bit 5 (the lowest green bit) is set aside.
int32_t differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    if (a.size() != b.size()) return -1;
    int32_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += (a[i] | 0x20) != (b[i] | 0x20);
    return n;
}

struct ModeRun {
    const char* name;
    int mode;
    std::vector<OpenOption> options;
};

// One mode: open, animate, the still frame, the files and the window check. 0 when all went well,
// 1 on a failure, 2 when the device does not open in this mode here.
int runMode(KxdevFn kxdev, const ModeRun& run, const Options& o, HWND window, const host::SceneTextures& textures) {
    auto engine = host::makeEngine();
    DeviceRecord& r = engine->instance.device;
    const DeviceInitFn init = kxdev("MSWindows", nullptr, &engine->instance);
    if (!init || !init(&r)) {
        std::printf("%s: the device is not offered or refused the host\n", run.name);
        return 1;
    }
    std::vector<OpenOption> options = run.options;
    if (r.open(&r, window, int32_t(options.size()), options.data()) != 1) {
        std::printf("%s: the open failed; this mode cannot be shown here\n", run.name);
        return 2;
    }
    uint32_t mode3 = 0, mode2 = 0;
    r.query(1100, &mode3, 4);
    r.query(1004, &mode2, 4);
    const int opened = mode3 ? 3 : mode2 ? 2 : 0;
    int status = 0;
    if (opened != run.mode) {
        std::printf("%s: the device opened in mode %d instead\n", run.name, opened);
        status = 2;
    }
    auto camera = host::makeCamera(o.width, o.height);
    host::setCameraList(*engine, {camera.get()});
    CameraRecord& c = camera->record;
    if (status == 0 && r.createFrameBuffer(&c, o.width, o.height) != 1) {
        std::printf("%s: no frame buffer\n", run.name);
        status = 1;
    }
    if (status == 0) {
        host::CourtyardPtr courtyard = host::makeCourtyard(textures);
        HDC dc = GetDC(window);
        // Black first, so that what the window shows at the end is this mode's doing.
        RECT client{0, 0, o.width, o.height};
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        GdiFlush();
        const int32_t all[4] = {0, 0, o.width, o.height};
        auto drawAndShow = [&](double phase) {
            host::drawCourtyard(*courtyard, engine->instance, c, phase, window);
            r.show(&c, all, dc);
            pumpMessages();
        };
        const DWORD start = GetTickCount();
        for (int32_t i = 0; i < o.frames; ++i) {
            drawAndShow(double(i) / o.frames);
            const DWORD due = start + DWORD(i + 1) * kFrameMilliseconds;
            const DWORD now = GetTickCount();
            if (int32_t(due - now) > 0) Sleep(due - now);
        }
        const double seconds = (GetTickCount() - start) / 1000.0;
        drawAndShow(kStillPhase);
        GdiFlush();
        Sleep(300);
        pumpMessages();

        std::vector<uint16_t> frame(size_t(o.width) * o.height);
        RasterRecord& raster = camera->frameBuffer;
        const bool lock = (raster.flags & RasterNeedsLock) != 0;
        if (!lock || r.lockRaster(&raster)) {
            for (int32_t y = 0; y < o.height; ++y)
                std::memcpy(&frame[size_t(y) * o.width], raster.pixels + intptr_t(y) * raster.stride, size_t(o.width) * 2);
            if (lock) r.unlockRaster(&raster);
        }
        const std::vector<uint16_t> shown = screenshot(window, o.width, o.height);
        const std::string base = o.outDir + "\\windows-mode" + std::to_string(run.mode);
        const bool written = writeBmp(base + "-frame.bmp", frame, o.width, o.height) &&
                             (shown.empty() || writeBmp(base + "-window.bmp", shown, o.width, o.height));
        const int32_t off = differing(frame, shown);
        std::printf("%s: %d frames in %.1f s in the window; frame hash 0x%016llX; the window shows %s\n", run.name,
                    o.frames, seconds,
                    static_cast<unsigned long long>(golden::frameHash(frame.data(), frame.size())),
                    off == 0 ? "the same pixels" : off < 0 ? "nothing readable" : "different pixels");
        if (off != 0) {
            std::printf("%s: %d of %d window pixels differ from the frame\n", run.name, off, o.width * o.height);
            status = 1;
        }
        if (!written) {
            std::printf("%s: could not write %s-*.bmp\n", run.name, base.c_str());
            status = 1;
        }
        ReleaseDC(window, dc);
        r.destroyFrameBuffer(&c);
    }
    r.close(0);
    r.release();
    return status;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (arg == "--frames") o.frames = std::atoi(value);
        else if (arg == "--size") {
            if (std::sscanf(value, "%dx%d", &o.width, &o.height) != 2) return false;
        } else if (arg == "--out") o.outDir = value;
        else if (arg == "--dll") o.dll = value;
        else return false;
    }
    return o.frames >= 1 && o.width >= 16 && o.height >= 16 && o.width <= 2048 && o.height <= 2048;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::printf("usage: kx_demo.exe [--frames N] [--size WxH] [--out DIR] [--dll PATH]\n");
        return 2;
    }
    if (o.dll.empty()) {
        char path[MAX_PATH];
        const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string self(path, length < MAX_PATH ? length : 0);
        o.dll = self.substr(0, self.find_last_of("\\/") + 1) + "KXMMXDEV.DLL";
    }
    HMODULE library = LoadLibraryA(o.dll.c_str());
    auto kxdev = library ? reinterpret_cast<KxdevFn>(reinterpret_cast<void*>(GetProcAddress(library, "_kxdev"))) : nullptr;
    if (!kxdev) {
        std::printf("cannot load %s or find its _kxdev\n", o.dll.c_str());
        return 1;
    }
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = "KXDEMOWINDOW";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "KXMMXDEV demo", WS_POPUP | WS_VISIBLE, 0, 0, o.width,
                                  o.height, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) {
        std::printf("cannot make the window\n");
        return 1;
    }
    UpdateWindow(window);
    pumpMessages();

    // The textures as painted in code: the same texels as the files the Linux demo loads.
    const host::SceneTextures textures = host::makeSceneTextures();
    // 1002: Wine's 1 x 1 bitmap probe reads white as 0x7FFF on a 16-bit display, so the display is
    // taken for what it reports; 1007 asks for DIB sections, no option lets the device choose.
    const ModeRun runs[] = {
        {"mode 2 (DIB section)", 2, {{1002, 1}, {1007, 0}}},
        {"mode 3 (DirectDraw)", 3, {{1002, 1}}},
    };
    int status = 0;
    for (const ModeRun& run : runs) {
        const int result = runMode(kxdev, run, o, window, textures);
        if (result == 1) status = 1;
    }
    DestroyWindow(window);
    pumpMessages();
    return status;
}
