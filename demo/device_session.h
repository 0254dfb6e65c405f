// The demo's device: the Linux library loaded as an engine core loads it, the device offered,
// initialised and opened in the asked mode, and closed again; frames read back from a camera.
#pragma once

#include <memory>
#include <string>

#include "demo/demo_options.h"
#include "host/engine_host.h"
#include "host/png/png_image.h"

namespace demo {

struct DeviceSession {
    void* library = nullptr;
    std::unique_ptr<host::Engine> engine;
    bool opened = false;
    std::string modeName;  // the presentation mode the device chose
    bool showFrames = false;  // show each drawn frame (a recorded session compares what it shows)
    DeviceRecord& record() { return engine->instance.device; }
};

// Loads the library, offers the device and opens it as `mode` asks; prints what it found. With a
// `trace` file, loads the diagnostic twin instead, recording the session into that file.
// False with a message in `error`.
bool openSession(DeviceSession& session, OpenMode mode, std::string& error, const std::string& trace = {});
// The device's version as its description gives it ("2.1.6"), from the library offered and
// initialised but not opened; false with a message in `error`.
bool deviceVersion(std::string& version, std::string& error);
// Closes and releases the device and unloads the library; prints any device memory left behind.
void closeSession(DeviceSession& session);

// The camera's frame as an image, read through the raster lock where the mode needs one.
host::Image565 readFrame(DeviceSession& session, host::Camera& camera);

}  // namespace demo
