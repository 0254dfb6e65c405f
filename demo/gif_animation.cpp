/*
 * Writes a looping GIF frame by frame through giflib. openGif puts down the header and the loop
 * block, addGifFrame appends one image with its own palette, and closeGif ends the stream and
 * frees the handle. The three share a GifAnimation, whose failed flag latches: after one bad frame
 * further frames are refused, yet closeGif must still be called to release the file.
 */
#include "demo/gif_animation.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace demo {

struct GifAnimation {
    GifFileType* file = nullptr;
    int32_t width = 0, height = 0;
    bool failed = false;
};

namespace {

// Repeats the top bits in the low ones so the full range is reached: 31 gives 248 | 7 = 255, 16
// gives 128 | 4 = 132, and 0 stays 0.
uint8_t widen5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }
uint8_t widen6(uint32_t c) { return uint8_t((c << 2) | (c >> 4)); }

// GifErrorString returns null for codes it doesn't know, hence the numeric fallback.
std::string gifError(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "GIF error " + std::to_string(code);
}

// The NETSCAPE2.0 application block that makes browsers loop the animation forever.
bool putLoopForever(GifFileType* file) {
    static const GifByteType kApplication[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block id 1, then the repeat count with its low byte first; a count of 0 means endless.
    static const GifByteType kLoop[3] = {1, 0, 0};
    return EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(file, sizeof kApplication, kApplication) == GIF_OK &&
           EGifPutExtensionBlock(file, sizeof kLoop, kLoop) == GIF_OK && EGifPutExtensionTrailer(file) == GIF_OK;
}

}  // namespace

GifAnimation* openGif(const std::string& path, int32_t width, int32_t height, std::string& error) {
    int code = 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        error = "cannot write " + path;
        return nullptr;
    }
    GifFileType* file = EGifOpenFileHandle(fd, &code);
    if (!file) {
        // giflib takes over the descriptor only on success, so here it is still ours to close.
        close(fd);
        error = "cannot write " + path + ": " + gifError(code);
        return nullptr;
    }
    // Must precede the screen descriptor, which writes the version header; the extension blocks
    // need GIF89.
    EGifSetGifVersion(file, true);
    if (EGifPutScreenDesc(file, width, height, 8, 0, nullptr) != GIF_OK || !putLoopForever(file)) {
        // Read the error before closing, because EGifCloseFile frees the structure that holds it.
        error = "cannot write " + path + ": " + gifError(file->Error);
        EGifCloseFile(file, &code);
        return nullptr;
    }
    return new GifAnimation{file, width, height};
}

bool addGifFrame(GifAnimation* gif, const host::Image565& frame, int32_t delayCentiseconds, std::string& error) {
    // Leaves the message alone, so the first failure's text survives later calls.
    if (!gif || gif->failed) return false;
    if (frame.width != gif->width || frame.height != gif->height) {
        error = "frame size differs from the animation's";
        gif->failed = true;
        return false;
    }
    const size_t count = size_t(frame.width) * frame.height;
    std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t p = frame.pixels[i];
        red[i] = widen5(p >> 11);
        green[i] = widen6((p >> 5) & 63);
        blue[i] = widen5(p & 31);
    }
    int colours = 256;
    std::vector<GifColorType> palette(256);
    if (GifQuantizeBuffer(frame.width, frame.height, &colours, red.data(), green.data(), blue.data(), indices.data(),
                          palette.data()) != GIF_OK) {
        error = "the quantizer failed";
        gif->failed = true;
        return false;
    }
    // The quantizer may lower `colours`, but GifMakeMapObject accepts only powers of two, so the
    // full 256 entries are passed.
    ColorMapObject* map = GifMakeMapObject(256, palette.data());
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delayCentiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t extensionSize = EGifGCBToExtension(&control, extension);
    // The graphics control block applies to the image that follows it, so it goes out first.
    bool ok = map && EGifPutExtension(gif->file, GRAPHICS_EXT_FUNC_CODE, int(extensionSize), extension) == GIF_OK &&
              EGifPutImageDesc(gif->file, 0, 0, frame.width, frame.height, false, map) == GIF_OK;
    for (int32_t y = 0; ok && y < frame.height; ++y)
        ok = EGifPutLine(gif->file, indices.data() + size_t(y) * frame.width, frame.width) == GIF_OK;
    // EGifPutImageDesc keeps its own copy of the map, and freeing null is harmless.
    GifFreeMapObject(map);
    if (!ok) {
        error = gifError(gif->file->Error);
        gif->failed = true;
    }
    return ok;
}

bool closeGif(GifAnimation* gif, std::string& error) {
    if (!gif) return false;
    int code = 0;
    const bool closed = EGifCloseFile(gif->file, &code) == GIF_OK;
    // An earlier message, such as a failed frame's, takes precedence over the closing error.
    if (!closed && error.empty()) error = gifError(code);
    const bool ok = closed && !gif->failed;
    delete gif;
    return ok;
}

}  // namespace demo
