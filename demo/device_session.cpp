/*
 * Carries a device from library file to drawn pixels and back down again. Opening runs in a fixed
 * order: load the library, make an engine, offer the device by name, then open its record with
 * options. The session remembers how far this got, so closeSession can undo a complete or a
 * partial opening. Once the device is open, callers draw through its record and copy the result
 * out with readFrame.
 */
#include "demo/device_session.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device_description.h"
#include "kxdev.h"
#include "open_option.h"

namespace demo {
namespace {

using KxdevFn = DeviceInitFn (KX_CDECL*)(const char*, char*, EngineInstance*);

// A refused query gives 0xFFFFFFFF, which no caller mistakes for the 1 it compares with.
uint32_t query(DeviceRecord& record, int32_t code) {
    uint32_t out = 0;
    return record.query(code, &out, 4) ? out : 0xFFFFFFFFu;
}

const char* modeOf(DeviceRecord& record) {
    if (query(record, 1100) == 1) return "DirectDraw (mode 3)";
    if (query(record, 1004) == 1) return "DIB section (mode 2)";
    return "unknown";
}

// Needs the library and the engine already in the session. The library's entry point turns the
// name into an init function, and that function receives the engine's device record; the calls
// made through the record afterwards depend on it having succeeded.
bool offer(DeviceSession& s, const char* name, std::string& error) {
    auto kxdev = reinterpret_cast<KxdevFn>(dlsym(s.library, "_kxdev"));
    if (!kxdev) {
        error = "the library exports no _kxdev";
        return false;
    }
    const DeviceInitFn init = kxdev(name, nullptr, &s.engine->instance);
    if (!init) {
        error = std::string("the device \"") + name + "\" is not offered on this processor";
        return false;
    }
    if (!init(&s.record())) {
        error = "DeviceInit refused the host";
        return false;
    }
    return true;
}

// The result is kept in the session because closeSession calls close only after a successful open.
// An empty list passes a count of 0, and the option array lives no longer than this call.
bool tryOpen(DeviceSession& s, std::initializer_list<OpenOption> list) {
    std::vector<OpenOption> options(list);
    DeviceRecord& r = s.record();
    s.opened = r.open(&r, nullptr, int32_t(options.size()), options.data()) == 1;
    return s.opened;
}

}  // namespace

// After a false return the session may still hold a library and an engine, so the caller must pass
// it to closeSession all the same.
bool openSession(DeviceSession& s, OpenMode mode, std::string& error, const std::string& trace) {
    if (trace.empty()) {
        s.library = dlopen(KX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    } else {
        // The twin reads the variable once, when it is loaded.
        setenv("KXMMXDEV_TRACE", trace.c_str(), 1);
        s.library = dlopen(KX_DIAGNOSTIC_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        unsetenv("KXMMXDEV_TRACE");
        s.showFrames = true;
        std::printf("recording the session into %s through %s\n", trace.c_str(), KX_DIAGNOSTIC_LIBRARY_PATH);
    }
    if (!s.library) {
        error = dlerror();
        return false;
    }
    s.engine = host::makeEngine();
    const char* name = mode == OpenMode::DirectDraw ? "MSWindowsDD" : "MSWindows";
    if (!offer(s, name, error)) return false;
    switch (mode) {
        case OpenMode::DibSection:
            if (!tryOpen(s, {{1007, 0}})) error = "the open with option 1007 (DIB sections) failed";
            break;
        case OpenMode::DirectDraw:
            if (!tryOpen(s, {{1005, 0}})) error = "the open of \"MSWindowsDD\" with option 1005 (DirectDraw) failed";
            break;
        case OpenMode::Default:
            if (!tryOpen(s, {})) {
                // A device that cannot open as it chooses still draws into DIB sections.
                std::printf("open: without options the open failed; opening again with option 1007 (DIB sections)\n");
                DeviceRecord& failed = s.record();
                // The retry replaces the engine, and closeSession will see just the new one, so
                // the first record has to be released here. The reference dies with the old engine
                // on the next assignment.
                if (failed.close) failed.close(0);  // installed only by an open that succeeds
                if (failed.release) failed.release();
                s.engine = host::makeEngine();
                if (!offer(s, name, error)) return false;
                if (!tryOpen(s, {{1007, 0}})) error = "the open failed, with and without option 1007";
            }
            break;
    }
    // After a retry this holds the second attempt's result; the message was set where the last
    // attempt failed.
    if (!s.opened) return false;
    DeviceRecord& r = s.record();
    s.modeName = modeOf(r);
    const DeviceDescription& d = *r.description;
    std::printf("device: \"%s\" %u.%u.%u, %u-bit frame buffers, presentation %s, depth buffering %s\n", d.name,
                d.major, d.minor, d.patch, d.frameBufferDepth, s.modeName.c_str(), query(r, 16) == 1 ? "on" : "off");
    return true;
}

bool deviceVersion(std::string& version, std::string& error) {
    DeviceSession s;
    s.library = dlopen(KX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!s.library) {
        error = dlerror();
        return false;
    }
    s.engine = host::makeEngine();
    bool ok = offer(s, "MSWindows", error);
    const DeviceDescription* d = nullptr;
    if (ok && !(s.record().query(12, &d, 4) && d)) {
        error = "the device gives no description (query 12)";
        ok = false;
    }
    // The numbers are copied into the string before closeSession unloads the library that supplied
    // the description.
    if (ok) version = std::to_string(d->major) + "." + std::to_string(d->minor) + "." + std::to_string(d->patch);
    closeSession(s);
    return ok;
}

// Order matters: the record's functions are called while the library is still loaded, blocks are
// counted after release has had its chance to free them, and dlclose comes last. Null checks let a
// half-opened session through, and a second call does nothing.
void closeSession(DeviceSession& s) {
    if (s.engine) {
        DeviceRecord& r = s.record();
        if (s.opened && r.close) r.close(0);
        if (r.release) r.release();
        const uint32_t left = host::memoryStats().liveBlocks;
        if (left) std::printf("device memory left behind: %u blocks\n", left);
    }
    s.engine.reset();
    if (s.library) dlclose(s.library);
    s.library = nullptr;
}

// Returns an image of width 0 when the lock is refused or the frame has no pixels; writeGallery
// tests for that.
host::Image565 readFrame(DeviceSession& s, host::Camera& camera) {
    RasterRecord& frame = camera.frameBuffer;
    DeviceRecord& r = s.record();
    const bool lock = (frame.flags & RasterNeedsLock) != 0;
    host::Image565 image;
    if (lock && !r.lockRaster(&frame)) return image;
    if (frame.pixels) {
        image.width = camera.record.width;
        image.height = camera.record.height;
        image.pixels.resize(size_t(image.width) * image.height);
        // Copied row by row because the frame's stride may differ from the image's, whose rows are
        // packed at 2 bytes a pixel.
        for (int32_t y = 0; y < image.height; ++y)
            std::memcpy(&image.pixels[size_t(y) * image.width], frame.pixels + intptr_t(y) * frame.stride,
                        size_t(image.width) * 2);
    }
    if (lock) r.unlockRaster(&frame);
    return image;
}

}  // namespace demo
