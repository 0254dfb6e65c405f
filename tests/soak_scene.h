// A long run of a host against the device, through its entries only: cycles of open, frames and
// close; every frame begins, fills, clears the depth, draws a seeded random scene of every
// primitive kind on both banks, ends and shows; frame buffers are resized, display modes
// changed (where the device lists them), shade sets made and dropped and depth buffering
// switched on the way. Shared by the Linux soak (under the sanitizers) and the Windows one
// (through the DLL, under Wine); each samples what it can measure between cycles.
#pragma once

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "camera_record.h"
#include "device_record.h"
#include "host/engine_host.h"
#include "kxdev.h"
#include "open_option.h"

namespace kxtest {

struct SoakPlan {
    int32_t frames = 200;            // frames in all
    int32_t framesPerCycle = 50;     // frames between an open and its close
    int32_t framesPerResize = 7;     // a camera gets a new size this often
    int32_t framesPerModeChange = 0; // DirectDraw display-mode change this often (0: never)
    std::vector<OpenOption> options;
    void* window = nullptr;          // the host's window, for open and begin update
    void* dc = nullptr;              // the device context frames are shown in
    int32_t framesPerSample = 0;     // calls `sample` with the device open this often (0: never)
    uint32_t seed = 15;
};

struct SoakProgress {
    int32_t frames = 0, cycles = 0, resizes = 0, modeChanges = 0, primitives = 0;
};

namespace soak {

inline uint16_t soakTexel(int32_t u, int32_t v) { return ((u ^ v) & 7) == 0 ? 0 : uint16_t(0x0841 + u * 0x0800 + v * 0x40); }

struct Scene {
    std::mt19937 rng;
    std::unique_ptr<host::Material> materials[4];
    explicit Scene(uint32_t seed) : rng(seed) {
        // Every material has a texture: the textured kinds draw with any of them.
        materials[0] = host::makeTexturedMaterial(128, soakTexel, 0, 255);
        materials[1] = host::makeTexturedMaterial(16, soakTexel, RenderSmallTexture, 96);
        materials[2] = host::makeTexturedMaterial(128, soakTexel, RenderLit | RenderDither, 255);
        materials[3] = host::makeTexturedMaterial(16, soakTexel, RenderSmallTexture | RenderLit, 140);
        materials[0]->record.colour = 0x7BEF;
        materials[1]->record.colour = 0x03E0;
    }
    int32_t below(int32_t n) { return int32_t(rng() % uint32_t(n)); }
    double unit() { return double(rng() % 65536) / 65536.0; }

    // A polygon of 3 to 6 vertices inside the viewport, in either orientation.
    std::unique_ptr<host::Polygon> polygon(const CameraRecord& c) {
        const int32_t count = 3 + below(4);
        const double cx = unit() * c.width, cy = unit() * c.height, r = 2 + unit() * 30;
        std::vector<host::VertexPlacement> v(count);
        for (int32_t i = 0; i < count; ++i) {
            const double a = 6.2831853 * i / count;
            auto clamp = [](double x, double hi) { return x < 0 ? 0 : x > hi ? hi : x; };
            v[i] = {.x = clamp(cx + r * __builtin_cos(a), c.width), .y = clamp(cy + r * __builtin_sin(a), c.height),
                    .z = 1 + unit() * 200, .u = unit() * 2, .v = unit() * 2, .red = unit() * 31, .green = unit() * 31,
                    .blue = unit() * 31, .viewDepth = float(1 + unit() * 100)};
        }
        MaterialRecord* m = &materials[below(4)]->record;
        return host::makePolygon(m, v, unit() * 31, unit() * 31, unit() * 31);
    }
};

struct Slot {
    std::unique_ptr<host::Camera> camera;
    bool made = false;
};

inline void linkCameras(host::Engine& engine, Slot* slots, int32_t count) {
    std::vector<host::Camera*> list;
    for (int32_t i = 0; i < count; ++i) list.push_back(slots[i].camera.get());
    host::setCameraList(engine, list);
}

inline bool makeFrameBuffer(host::Engine& engine, Slot* slots, int32_t count, int32_t i, int32_t width, int32_t height) {
    DeviceRecord* record = &engine.instance.device;
    if (slots[i].made) record->destroyFrameBuffer(&slots[i].camera->record);
    slots[i].made = false;
    slots[i].camera = host::makeCamera(width, height, 1, 4 + 16 * i, 4 + 8 * i);
    linkCameras(engine, slots, count);
    slots[i].made = record->createFrameBuffer(&slots[i].camera->record, width, height) == 1;
    return slots[i].made;
}

inline void frame(DeviceRecord* record, CameraRecord* c, Scene& scene, const SoakPlan& plan, SoakProgress& progress) {
    record->beginUpdate(c, plan.window);
    const int32_t all[4] = {0, 0, c->width, c->height};
    c->backgroundPixel = uint16_t(scene.rng());
    record->fillRectangle(c, all);
    record->clearDepth(all);
    const int32_t count = 20 + scene.below(20);
    for (int32_t i = 0; i < count; ++i) {
        auto polygon = scene.polygon(*c);
        const auto kind = PrimitiveKind(1 + scene.below(kPrimitiveKindCount));
        PrimitiveBank& bank = scene.below(4) ? record->scenePrimitives : record->directPrimitives;
        bankEntry(bank, kind)(polygon->record(), scene.below(2));
        ++progress.primitives;
    }
    record->endUpdate(c);
    record->show(c, all, plan.dc);
}

}  // namespace soak

// Runs the plan. `init` is the device's initialisation entry (from _kxdev); `sample` is called
// with the progress so far after every close (open false) and every plan.framesPerSample frames
// while the device is open (open true), and returns false to stop. False (with a message) when a
// step the host relies on failed or a sample said stop.
template <class Sample>
bool runSoak(host::Engine& engine, DeviceInitFn init, const SoakPlan& plan, SoakProgress& progress, Sample sample) {
    constexpr int32_t kCameras = 2;
    static constexpr int32_t sizes[][2] = {{160, 120}, {96, 64}, {200, 150}, {33, 17}, {128, 96}};
    DeviceRecord* record = &engine.instance.device;
    soak::Scene scene(plan.seed);
    while (progress.frames < plan.frames) {
        // The handshake leaves the host's half of the version word 0 when the versions agree.
        record->version = 0x02160000;
        if (init(record) != 1) return std::fprintf(stderr, "soak: DeviceInit failed\n"), false;
        std::vector<OpenOption> options = plan.options;
        if (record->open(record, plan.window, int32_t(options.size()), options.data()) != 1)
            return std::fprintf(stderr, "soak: open failed in cycle %d\n", progress.cycles), false;
        soak::Slot slots[kCameras];
        for (int32_t i = 0; i < kCameras; ++i) slots[i].camera = host::makeCamera(sizes[i][0], sizes[i][1]);
        for (int32_t i = 0; i < kCameras; ++i)
            if (!soak::makeFrameBuffer(engine, slots, kCameras, i, sizes[i][0], sizes[i][1]))
                return std::fprintf(stderr, "soak: frame buffer failed\n"), false;
        const int32_t colour[3] = {0x8000 + scene.below(0x8000), 0x4000, 0xC000};
        ShadeSet* shades = record->createShadeSet(colour);

        for (int32_t f = 0; f < plan.framesPerCycle && progress.frames < plan.frames; ++f) {
            if (progress.frames % plan.framesPerResize == plan.framesPerResize - 1) {
                const int32_t i = scene.below(kCameras);
                const auto& size = sizes[scene.below(5)];
                if (!soak::makeFrameBuffer(engine, slots, kCameras, i, size[0], size[1]))
                    return std::fprintf(stderr, "soak: resize failed at frame %d\n", progress.frames), false;
                ++progress.resizes;
            }
            if (plan.framesPerModeChange && progress.frames % plan.framesPerModeChange == plan.framesPerModeChange - 1) {
                uint32_t modes = 0;
                record->query(13, &modes, 4);
                const int32_t index = modes > 1 ? scene.below(int32_t(modes)) : 0;
                if (record->control(3, index, nullptr, 0) != 1)
                    return std::fprintf(stderr, "soak: mode change to %d failed\n", index), false;
                ++progress.modeChanges;
            }
            if (f % 16 == 5) record->selectShadeSet(scene.below(2) ? shades : nullptr);
            if (f % 23 == 11) {
                record->control(7, 0, nullptr, 0);
                if (record->control(7, 1, nullptr, 0) != 1) return std::fprintf(stderr, "soak: depth on failed\n"), false;
            }
            for (soak::Slot& slot : slots)
                if (slot.made) soak::frame(record, &slot.camera->record, scene, plan, progress);
            ++progress.frames;
            if (plan.framesPerSample && progress.frames % plan.framesPerSample == 0 && !sample(progress, true)) return false;
        }

        if (shades) record->destroyShadeSet(shades);
        for (soak::Slot& slot : slots)
            if (slot.made) record->destroyFrameBuffer(&slot.camera->record);
        record->close(0);
        record->release();
        ++progress.cycles;
        if (!sample(progress, false)) return false;
    }
    return true;
}

}  // namespace kxtest
