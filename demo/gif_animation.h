// An animated GIF written through giflib: each frame gets its own 256-colour palette from
// giflib's median-cut quantizer, and the animation loops.
#pragma once

#include <string>

#include "host/png/png_image.h"

namespace demo {

struct GifAnimation;

// Opens the file; null with a message in `error` when it cannot be written.
GifAnimation* openGif(const std::string& path, int32_t width, int32_t height, std::string& error);
// Appends a frame shown for `delayCentiseconds`; false on a write error.
bool addGifFrame(GifAnimation* gif, const host::Image565& frame, int32_t delayCentiseconds, std::string& error);
// Finishes and closes the file (also after an error); false when finishing failed.
bool closeGif(GifAnimation* gif, std::string& error);

}  // namespace demo
