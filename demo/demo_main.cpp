// The demo host: loads the Linux library as an engine core would, opens the device, and draws the
// courtyard (host/courtyard.h): one frame to DIR/demo.png, the camera's loop to DIR/demo.gif, and
// a contact sheet of every rasterizer member to DIR/gallery.png; then prints the frame rate of the
// camera's loop at the frame size asked for.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "demo/demo_options.h"
#include "demo/device_session.h"
#include "demo/gallery.h"
#include "demo/gif_animation.h"
#include "demo/texture_files.h"
#include "demo/windows_frames.h"
#include "host/courtyard.h"
#include "host/engine_host.h"
#include "host/png/png_image.h"

namespace {

// The still frame: from the south end of the court, down its length past the fountain.
constexpr double kStillPhase = 0.0;
constexpr int32_t kGifDelay = 5;  // centiseconds per frame: 20 frames a second

struct Frame {
    demo::DeviceSession& session;
    host::Courtyard& courtyard;
    std::unique_ptr<host::Camera> camera;
    bool ready = false;

    Frame(demo::DeviceSession& s, host::Courtyard& c, int32_t width, int32_t height) : session(s), courtyard(c) {
        camera = host::makeCamera(width, height);
        host::setCameraList(*s.engine, {camera.get()});
        ready = s.record().createFrameBuffer(&camera->record, width, height) == 1;
    }
    ~Frame() {
        if (ready) session.record().destroyFrameBuffer(&camera->record);
        host::setCameraList(*session.engine, {});
    }
    host::DrawCounts draw(double phase) {
        const host::DrawCounts counts = host::drawCourtyard(courtyard, session.engine->instance, camera->record, phase);
        if (session.showFrames) {
            const int32_t all[4] = {0, 0, camera->record.width, camera->record.height};
            session.record().show(&camera->record, all, nullptr);
        }
        return counts;
    }
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Draws `frames` frames of the loop at width x height and prints the rate.
bool measureRate(demo::DeviceSession& s, host::Courtyard& courtyard, int32_t width, int32_t height, int32_t frames) {
    Frame frame(s, courtyard, width, height);
    if (!frame.ready) {
        std::fprintf(stderr, "demo: no %d x %d frame buffer\n", width, height);
        return false;
    }
    frame.draw(0);  // the first frame grows the device's queue and depth buffer
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < frames; ++i) frame.draw(double(i) / frames);
    const double elapsed = seconds(std::chrono::steady_clock::now() - start);
    const double rate = frames / elapsed;
    std::printf("frame rate at %4d x %-4d: %7.1f frames/s, %6.1f Mpix/s (%d frames in %.2f s)\n", width, height, rate,
                rate * width * height / 1e6, frames, elapsed);
    return true;
}

int run(const demo::Options& o) {
    std::error_code ec;
    std::filesystem::create_directories(o.outDir, ec);
    if (ec) {
        std::fprintf(stderr, "demo: cannot make %s: %s\n", o.outDir.c_str(), ec.message().c_str());
        return 1;
    }
    std::string error;
    demo::DeviceSession session;
    if (!demo::openSession(session, o.mode, error, o.trace)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        demo::closeSession(session);
        return 1;
    }
    host::SceneTextures textures;
    if (!demo::loadSceneTextures(session.record(), textures, error)) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        demo::closeSession(session);
        return 1;
    }
    int status = 0;
    // Comparing with the Windows demo's frames needs the still frame only.
    const bool stillOnly = !o.compareDir.empty();
    {
        host::CourtyardPtr courtyard = host::makeCourtyard(textures);
        Frame frame(session, *courtyard, o.width, o.height);
        if (!frame.ready) {
            std::fprintf(stderr, "demo: no %d x %d frame buffer\n", o.width, o.height);
            status = 1;
        }
        // The still frame.
        const std::string still = o.outDir + "/demo.png";
        if (status == 0) {
            const host::DrawCounts counts = frame.draw(kStillPhase);
            const host::Image565 image = demo::readFrame(session, *frame.camera);
            if (host::writePng(still, image)) {
                std::printf("wrote %s (%d x %d): %u primitives drawn, %u clipped by the host, %u culled\n", still.c_str(),
                            o.width, o.height, counts.submitted, counts.clipped, counts.culled);
            } else {
                std::fprintf(stderr, "demo: could not write %s\n", still.c_str());
                status = 1;
            }
            if (stillOnly && !demo::compareWindowsFrames(o.compareDir, image)) status = 1;
        }
        // The animation: the whole loop.
        const std::string gifPath = o.outDir + "/demo.gif";
        if (status == 0 && !stillOnly) {
            demo::GifAnimation* gif = demo::openGif(gifPath, o.width, o.height, error);
            bool ok = gif != nullptr;
            double drawing = 0;
            for (int32_t i = 0; ok && i < o.frames; ++i) {
                const auto start = std::chrono::steady_clock::now();
                frame.draw(double(i) / o.frames);
                drawing += seconds(std::chrono::steady_clock::now() - start);
                ok = demo::addGifFrame(gif, demo::readFrame(session, *frame.camera), kGifDelay, error);
            }
            if (gif) ok = demo::closeGif(gif, error) && ok;
            if (ok) {
                std::printf("wrote %s (%d frames, %.1f s at %d frames/s; drawn in %.2f s)\n", gifPath.c_str(), o.frames,
                            o.frames * kGifDelay / 100.0, 100 / kGifDelay, drawing);
            } else {
                std::fprintf(stderr, "demo: %s: %s\n", gifPath.c_str(), error.c_str());
                status = 1;
            }
        }
    }
    // The gallery: one tile per member.
    const std::string galleryPath = o.outDir + "/gallery.png";
    if (status == 0 && !stillOnly) {
        if (demo::writeGallery(session, textures, galleryPath, error)) std::printf("wrote %s\n", galleryPath.c_str());
        else {
            std::fprintf(stderr, "demo: %s\n", error.c_str());
            status = 1;
        }
    }
    if (status == 0 && !stillOnly) {
        host::CourtyardPtr courtyard = host::makeCourtyard(textures);
        constexpr int32_t frames = 60;  // the loop in 60 frames, whatever the animation's length
        if (!measureRate(session, *courtyard, o.width, o.height, frames)) status = 1;
    }
    demo::closeSession(session);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    demo::Options options;
    std::string error;
    if (!demo::parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "demo: %s\n%s", error.c_str(), demo::kUsage);
        return 2;
    }
    if (options.help) {
        std::printf("%s", demo::kUsage);
        return 0;
    }
    if (options.version) {
        std::string version;
        if (!demo::deviceVersion(version, error)) {
            std::fprintf(stderr, "demo: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", version.c_str());
        return 0;
    }
    return run(options);
}
