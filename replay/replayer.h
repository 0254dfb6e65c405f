// Replaying a trace (docs/trace.md) against a device: each recorded call made again, as the
// recording host made it, on host records rebuilt from the trace; each shown frame's hashes taken
// the way the recorder took them. The replayer checks every record before it acts on it, so a
// bad or truncated trace ends the replay with a message naming the byte offset, never with a
// call the device could not take from a host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "device_record.h"
#include "kxdev.h"
#include "host/png/png_image.h"

struct EngineInstance;

namespace replay {

using KxdevFn = DeviceInitFn (KX_CDECL*)(const char*, char*, EngineInstance*);

struct Options {
    bool compare = false;          // check each shown frame's hashes against the recorded ones
    int32_t firstFrame = 0;        // shown frames first..last are compared and handed out
    int32_t lastFrame = INT32_MAX; // the replay stops after this one
    bool wantImages = false;       // hand each shown frame of the range to `onFrame`
};

// How the replayer reaches a library: `load` gives a fresh library's _kxdev at the start of each
// session (null when it cannot be loaded), `unload` ends it.
struct Library {
    std::function<KxdevFn()> load;
    std::function<void()> unload;
};

struct Report {
    uint32_t sessions = 0;
    uint32_t calls = 0;             // calls replayed
    uint32_t skipped = 0;           // calls that cannot be made here (GDI bitmap import)
    int32_t frames = 0;             // shows replayed
    int32_t compared = 0, differing = 0;
    std::string firstDifference;    // names the first differing frame and the calls since the last equal one
    std::string firstCallDifference;  // each-call traces: the first call after which the frame differs
    std::string error;              // a bad trace, or a device that refused what it took when recorded
    uint64_t errorOffset = 0;
    std::string notes;              // what the replay met that is worth telling (a crash, skipped calls)
    int32_t framesInRange = 0;      // shows replayed inside the asked range
    double rangeSeconds = 0;        // from the first of them to the last
    bool ok() const { return error.empty() && differing == 0; }
};

// Replays the trace in `data`. `onFrame` gets each shown frame of the range (when asked for).
Report replayTrace(const uint8_t* data, size_t size, const Library& library, const Options& options,
                   const std::function<void(int32_t frame, const host::Image565& image)>& onFrame);

}  // namespace replay
