// The demo's command line: scripts/demo [--frames N] [--size WxH] [--mode dib|directdraw]
// [--out DIR] [--trace FILE]. A bad option is reported with the usage and exit status 2.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

// How the device is opened: as a host would with no options (the device chooses), or asking for
// DIB sections (option 1007) or DirectDraw ("MSWindowsDD" with option 1005).
enum class OpenMode { Default, DibSection, DirectDraw };

struct Options {
    int32_t frames = 96;          // frames of the animation
    int32_t width = 640, height = 480;
    OpenMode mode = OpenMode::Default;
    std::string outDir = "out";
    std::string compareDir;       // the Windows demo's frames to compare with (scripts/demo --windows)
    std::string trace;            // draw through the diagnostic twin, recording the session here
    bool help = false;
    bool version = false;         // print the device's version and stop
};

inline constexpr const char* kUsage =
    "usage: scripts/demo [--frames N] [--size WxH] [--mode dib|directdraw] [--out DIR] [--trace FILE]\n"
    "                    [--windows]\n"
    "  --frames N   frames of the animation, 1..2000 (default 96)\n"
    "  --size WxH   frame size, 16x16 .. 2048x2048 (default 640x480)\n"
    "  --mode M     dib: DIB sections (option 1007); directdraw: DirectDraw (\"MSWindowsDD\", 1005);\n"
    "               default: no options, the device chooses as it would for any host\n"
    "  --out DIR    where demo.png, demo.gif and gallery.png go (default out)\n"
    "  --trace FILE draw through the diagnostic twin with its recorder on, appending the session\n"
    "               (every frame shown) to FILE; build/linux/kxreplay FILE --compare replays it\n"
    "  --windows    the same scene through KXMMXDEV.DLL in a window under Wine (scripts/demo only)\n"
    "  --version    print the device's version (from the library) and stop\n"
    "  --compare DIR  compare the Windows demo's frames in DIR with this one (used by --windows)\n";

// Parses argv; false with a message in `error` for a bad option.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

}  // namespace demo
