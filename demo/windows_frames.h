// The frames that the Windows demo (demo/windows/, run by scripts/demo --windows) wrote as BMP
// files beside the Linux demo's outputs: each is copied as a PNG and compared with the Linux frame.
#pragma once

#include <string>

#include "host/png/png_image.h"

namespace demo {

// For N = 2 and 3: DIR/windows-modeN-frame.bmp (the DLL's frame buffer) and -window.bmp (a
// screenshot of the window showing it) become DIR/demo-windows-modeN-frame.png and -window.png,
// and each is compared with `frame`. Prints one line per file; false when a file differs from
// the Linux frame or when no frame of mode 2 is there.
bool compareWindowsFrames(const std::string& dir, const host::Image565& frame);

}  // namespace demo
