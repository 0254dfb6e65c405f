// The demo host: loads the Linux library as an engine would, opens the "MSWindows" device, draws
// one frame (demo/scene.cpp) and writes it to out/demo.png (or the path given as argument), then
// shows it stretched and writes what arrived to out/demo-shown.png.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "demo/scene.h"
#include "device_description.h"
#include "host/engine_host.h"
#include "host/png/png_image.h"
#include "kxdev.h"
#include "open_option.h"

namespace {

using KxdevFn = DeviceInitFn (KX_CDECL*)(const char*, char*, EngineInstance*);

constexpr int32_t kWidth = 640, kHeight = 480;

uint32_t query(DeviceRecord& record, int32_t code) {
    uint32_t out = 0;
    return record.query(code, &out, 4) ? out : 0xFFFFFFFFu;
}

void printWhatTheDeviceFound(DeviceRecord& record) {
    const DeviceDescription& d = *record.description;
    std::printf("device: \"%s\" %u.%u.%u, frame buffers of %u bits, textures %u and %u texels square\n", d.name,
                d.major, d.minor, d.patch, d.frameBufferDepth, d.textureSize, d.smallTextureSize);
    std::printf("processor: offered the device, so it identifies itself as the device needs (MMX)\n");
    std::printf("presentation: %s (DIB section %u, DirectDraw %u), display modes %u\n",
                query(record, 1100) == 1 ? "DirectDraw" : query(record, 1004) == 1 ? "DIB section" : "other",
                query(record, 1004), query(record, 1100), query(record, 13));
    DisplayModeEntry mode{};
    if (record.control(4, 0, &mode, sizeof mode))
        std::printf("display mode 0: %d x %d, %d bits, flags %u\n", mode.width, mode.height, mode.bitsPerPixel,
                    mode.flags);
    std::printf("palette display %u, depth buffering %u, frame-buffer depth %u\n", query(record, 3),
                query(record, 16), query(record, 1));
}

// The frame-buffer raster's rows, top row first, as an image.
host::Image565 frameImage(const RasterRecord& frame, int32_t width, int32_t height) {
    host::Image565 image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&image.pixels[size_t(y) * width], frame.pixels + intptr_t(y) * frame.stride, size_t(width) * 2);
    return image;
}

// Shows the frame, stretched to 800 x 600, into a second frame buffer of the device, which stands
// in for a window here: its memory context is the target of the copy. Writes it beside the frame.
bool showStretched(DeviceRecord& record, CameraRecord& frameCamera, const std::string& framePath) {
    constexpr int32_t kShownWidth = 800, kShownHeight = 600;
    auto target = host::makeCamera(kShownWidth, kShownHeight);
    if (!record.createFrameBuffer(&target->record, kShownWidth, kShownHeight)) return false;
    struct { int32_t width, height; CameraRecord* camera; } stretch{kShownWidth, kShownHeight, &frameCamera};
    record.control(1000, 0, &stretch, sizeof stretch);
    const int32_t all[4] = {0, 0, frameCamera.width, frameCamera.height};
    const int32_t shown = record.show(&frameCamera, all, target->record.deviceHandle);
    const std::string path = framePath.substr(0, framePath.rfind('.')) + "-shown.png";
    const bool written = shown && host::writePng(path, frameImage(target->frameBuffer, kShownWidth, kShownHeight));
    if (written) std::printf("show: %d, wrote %s (%d x %d)\n", shown, path.c_str(), kShownWidth, kShownHeight);
    else std::fprintf(stderr, "demo: show answered %d\n", shown);
    record.destroyFrameBuffer(&target->record);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    const char* output = argc > 1 ? argv[1] : "out/demo.png";
    void* library = dlopen(KX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "demo: %s\n", dlerror());
        return 1;
    }
    auto kxdev = reinterpret_cast<KxdevFn>(dlsym(library, "_kxdev"));
    auto engine = host::makeEngine();
    DeviceRecord& record = engine->instance.device;
    const DeviceInitFn init = kxdev ? kxdev("MSWindows", nullptr, &engine->instance) : nullptr;
    if (!init) {
        std::fprintf(stderr, "demo: the device is not offered on this processor\n");
        return 1;
    }
    if (!init(&record)) {
        std::fprintf(stderr, "demo: DeviceInit refused the host\n");
        return 1;
    }
    std::printf("probe: an open would %s\n", record.probe(&record, nullptr, 0, nullptr) ? "succeed" : "fail");

    // DIB sections: the frame buffer is plain memory the host can read back.
    OpenOption options[] = {{1007, 0}};
    if (!record.open(&record, nullptr, 1, options)) {
        std::fprintf(stderr, "demo: the open failed\n");
        return 1;
    }
    printWhatTheDeviceFound(record);

    auto camera = host::makeCamera(kWidth, kHeight);
    host::setCameraList(*engine, {camera.get()});
    CameraRecord& c = camera->record;
    int status = 0;
    if (!record.createFrameBuffer(&c, kWidth, kHeight)) {
        std::fprintf(stderr, "demo: no frame buffer\n");
        status = 1;
    } else {
        record.beginUpdate(&c, nullptr);
        demo::drawScene(engine->instance, c);
        record.endUpdate(&c);
        if (host::writePng(output, frameImage(camera->frameBuffer, kWidth, kHeight))) {
            std::printf("wrote %s (%d x %d)\n", output, kWidth, kHeight);
        } else {
            std::fprintf(stderr, "demo: could not write %s\n", output);
            status = 1;
        }
        if (!showStretched(record, c, output)) status = 1;
        record.destroyFrameBuffer(&c);
    }
    record.close(0);
    record.release();
    const uint32_t left = host::memoryStats().liveBlocks;
    if (left) std::printf("device memory left behind: %u blocks\n", left);
    dlclose(library);
    return status;
}
