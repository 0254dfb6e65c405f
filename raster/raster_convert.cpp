// Raster conversion between pixel formats, mask application and the background copy.
#include <cstring>

#include "camera_record.h"
#include "engine_instance.h"
#include "entry/entry_state.h"
#include "raster/raster_pixels.h"
#include "raster/raster_state.h"

namespace kx {
namespace {

constexpr uint32_t kFlagDestinationAlphaFromBlue = 1u << 2;
constexpr uint32_t kFlagSourceAlpha = 1u << 3;

// Rasters locked through the record's lock entry (slot 644), unlocked in the same order.
struct Locks {
    RasterRecord* held[2] = {};
    int count = 0;
};

// Locks the raster when it asks for it and the host's record has a lock entry. False when the
// lock fails.
bool lockIfNeeded(RasterRecord* raster, Locks& locks) {
    if (!(raster->flags & RasterNeedsLock) || !engine || !engine->device.lockRaster) return true;
    if (!engine->device.lockRaster(raster)) return false;
    locks.held[locks.count++] = raster;
    return true;
}

void unlockAll(Locks& locks) {
    for (int i = 0; i < locks.count; ++i)
        if (engine && engine->device.unlockRaster) engine->device.unlockRaster(locks.held[i]);
    locks.count = 0;
}

// Bytes per stored pixel for the bits per pixel the device reads and writes; 0 for others.
int32_t bytesForBits(uint32_t bits) {
    switch (bits) {
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

// Bytes per pixel by a raster's depth (8, 15/16, 24, 32); 0 for others.
int32_t bytesForDepth(uint32_t depth) { return depth == 15 ? 2 : bytesForBits(depth); }

// Index of the highest set bit; -1 for an empty mask.
int32_t top(uint32_t mask) { return mask ? 31 - __builtin_clz(mask) : -1; }

// Moves bits right by a positive shift, left by a negative one.
uint32_t shifted(uint32_t value, int32_t shift) {
    if (shift >= 32 || shift <= -32) return 0;
    return shift >= 0 ? value >> shift : value << -shift;
}

uint32_t readPixel(const uint8_t* p, int32_t bytes) {
    switch (bytes) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    case 3: return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    default: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

void writePixel(uint8_t* p, int32_t bytes, uint32_t v) {
    switch (bytes) {
    case 1: p[0] = uint8_t(v); break;
    case 2: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); break;
    case 3: p[0] = uint8_t(v >> 16); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v); break;
    default: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); break;
    }
}

struct Channel {
    uint32_t sourceMask, destinationMask;
    int32_t shift;
};

struct Conversion {
    bool palettized;
    Channel colour[3];  // red, green, blue
    Channel alpha;
    uint32_t destinationAlpha, destinationBlue;
    int32_t blueToAlpha;  // shift from the blue top to the alpha top
    uint32_t lowestBlue;
    uint32_t flags;
};

Conversion describe(const RasterRecord& s, const RasterRecord& d, uint32_t flags) {
    Conversion c{};
    c.palettized = s.kind == RasterPalettized;
    const uint32_t sourceMasks[4] = {s.redMask, s.greenMask, s.blueMask, s.alphaMask};
    const uint32_t destinationMasks[4] = {d.redMask, d.greenMask, d.blueMask, d.alphaMask};
    for (int i = 0; i < 4; ++i) {
        const int32_t sourceTop = c.palettized ? 7 : top(sourceMasks[i]);
        Channel& ch = i < 3 ? c.colour[i] : c.alpha;
        ch = {sourceMasks[i], destinationMasks[i], sourceTop - top(destinationMasks[i])};
    }
    c.destinationAlpha = d.alphaMask;
    c.destinationBlue = d.blueMask;
    c.blueToAlpha = top(d.blueMask) - top(d.alphaMask);
    c.lowestBlue = d.blueMask & (~d.blueMask + 1);
    c.flags = flags;
    return c;
}

uint32_t convertPixel(const Conversion& c, const uint8_t* source, int32_t sourceBytes, const uint8_t* palette) {
    uint32_t v = 0;
    uint32_t pixel = 0;
    if (c.palettized) {
        const uint8_t* entry = palette + 3 * source[0];
        for (int i = 0; i < 3; ++i) v |= shifted(entry[i], c.colour[i].shift) & c.colour[i].destinationMask;
    } else {
        pixel = readPixel(source, sourceBytes);
        for (int i = 0; i < 3; ++i)
            v += shifted(pixel & c.colour[i].sourceMask, c.colour[i].shift) & c.colour[i].destinationMask;
    }

    if ((c.flags & kFlagSourceAlpha) && !c.palettized) {
        if (c.destinationAlpha) {
            const uint32_t alpha = c.alpha.sourceMask ? shifted(pixel & c.alpha.sourceMask, c.alpha.shift)
                                                      : (pixel != 0 ? 0xFFFFFFFFu : 0u);
            return v + (alpha & c.destinationAlpha);
        }
        // No alpha to move the source's into: the pixel is transparent when its alpha bits are all
        // clear (with no alpha mask, when the whole pixel is 0).
        const uint32_t alpha = c.alpha.sourceMask ? pixel & c.alpha.sourceMask : pixel;
        if (alpha == 0) return 0;
        // An opaque source stays visible: a black result takes the lowest blue bit.
        return v ? v : c.lowestBlue;
    }
    if (c.destinationAlpha) {
        if (c.flags & kFlagDestinationAlphaFromBlue)
            return v | (c.destinationAlpha & shifted(v & c.destinationBlue, c.blueToAlpha));
        return v | c.destinationAlpha;
    }
    return v ? v : c.lowestBlue;
}

}  // namespace

RasterRecord* KX_CDECL ConvertRaster(RasterRecord* source, RasterRecord* destination, uint32_t flags) {
    if (!source || !destination) return nullptr;
    const bool palettized = source->kind == RasterPalettized;
    if (palettized && !source->palette) return nullptr;
    const int32_t sourceBytes = palettized ? (source->bitsPerPixel == 8 ? 1 : 0) : bytesForBits(source->bitsPerPixel);
    if (!sourceBytes) return nullptr;

    // The pixels are allocated for the destination's depth: a destination described with wider
    // pixels than that would be written past the end of its block.
    const uint32_t allocatedBits = destination->depth == 15 ? 16 : destination->depth;
    if (destination->bitsPerPixel > allocatedBits) return nullptr;
    destination->width = source->width;
    destination->height = source->height;
    if (!AllocateRasterPixels(destination)) return nullptr;
    const int32_t destinationBytes = bytesForBits(destination->bitsPerPixel);
    if (!destinationBytes) return nullptr;

    const Conversion c = describe(*source, *destination, flags);
    Locks locks;
    if (!lockIfNeeded(source, locks) || !lockIfNeeded(destination, locks)) {
        unlockAll(locks);
        return nullptr;
    }
    if (!source->pixels || !destination->pixels) {
        unlockAll(locks);
        return nullptr;
    }
    for (int32_t y = 0; y < source->height; ++y) {
        const uint8_t* from = source->pixels + int64_t(y) * source->stride;
        uint8_t* to = destination->pixels + int64_t(y) * destination->stride;
        for (int32_t x = 0; x < source->width; ++x)
            writePixel(to + x * destinationBytes, destinationBytes,
                       convertPixel(c, from + x * sourceBytes, sourceBytes, source->palette));
    }
    unlockAll(locks);
    return destination;
}

RasterRecord* KX_CDECL ApplyMaskRaster(RasterRecord* target, RasterRecord* mask) {
    if (!mask) return nullptr;
    Locks locks;
    const bool maskLocked = lockIfNeeded(mask, locks);
    mask->flags |= RasterWritten;
    if (!maskLocked || !mask->pixels) {
        unlockAll(locks);
        return nullptr;
    }
    if (!target || !lockIfNeeded(target, locks) || !target->pixels) {
        unlockAll(locks);
        return nullptr;
    }
    const int32_t maskBytes = bytesForDepth(mask->depth);
    const int32_t targetBytes = bytesForDepth(target->depth);
    if (target->width != mask->width || target->height != mask->height || !maskBytes || !targetBytes) {
        unlockAll(locks);
        return nullptr;
    }
    for (int32_t y = 0; y < target->height; ++y) {
        const uint8_t* m = mask->pixels + int64_t(y) * mask->stride;
        uint8_t* t = target->pixels + int64_t(y) * target->stride;
        for (int32_t x = 0; x < target->width; ++x, m += maskBytes, t += targetBytes) {
            const bool clear = maskBytes == 1 ? m[0] < 0x80 : maskBytes == 2 ? (m[0] & 0x1F) < 16 : m[1] < 0x80;
            if (clear) std::memset(t, 0, targetBytes);
        }
    }
    target->flags |= RasterWritten;
    unlockAll(locks);
    return target;
}

int32_t KX_CDECL CopyBackground(CameraRecord* camera, const int32_t* rect, int32_t x, int32_t y) {
    if (!camera || !rect || !camera->background || !camera->background->pixels || !raster.RowTable) return 0;
    const RasterRecord& source = *camera->background;
    const int32_t sx = rect[0], sy = rect[1], width = rect[2], height = rect[3];
    // An empty copy reads nothing, not even the RowTable entry of a row on the bottom limit.
    if (width <= 0 || height <= 0) return 0;
    uint8_t* frame = raster.RowTable[y] + 2 * x;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* from = source.pixels + int64_t(sy + row) * source.stride + 2 * int64_t(sx);
        std::memcpy(frame, from, 2 * size_t(width));
        frame += raster.frameStride;
    }
    return 0;
}

}  // namespace kx
