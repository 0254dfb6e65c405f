/* RasterRecord: host images, textures, frame buffers and depth rasters, 68 bytes, host-owned.
   The device fills the format (4..20), pixels, stride and flags when it allocates pixels (652),
   converts into the raster (52), imports a bitmap (56) or makes a frame buffer (24). */
#ifndef KX_RASTER_RECORD_H
#define KX_RASTER_RECORD_H

#include "kx_abi.h"

KX_ENUM(RasterKind, uint32_t) { RasterPalettized = 1, RasterDirect = 2, RasterDepth3 = 3, RasterDepth = 4 };

/* Raster flag bits (offset 64). */
KX_ENUM(RasterFlag, uint32_t) {
    RasterWritten = 1u << 0,      /* device: it has written the pixels */
    RasterNeedsLock = 1u << 1,    /* device: call lock (644) before and unlock (648) after touching the pixels */
    RasterUnavailable = 1u << 2,  /* device, mode 3: the surface cannot be used this frame */
    RasterRowsMoved = 1u << 3     /* device: the pixels moved, rows are rebuilt at the next begin update */
};

struct RasterRecord {
    uint32_t kind;               /* 0: RasterKind */
    uint32_t bitsPerPixel;       /* 4: bits of the stored pixels (8, 16, 24, 32); 0 = not yet described, the device fills 0..20 from depth */
    uint32_t redMask;            /* 8: direct colour masks (a 5-6-5 raster: 0xF800, 0x07E0, 0x001F, 0) */
    uint32_t greenMask;          /* 12 */
    uint32_t blueMask;           /* 16 */
    uint32_t alphaMask;          /* 20 */
    uint8_t* pixels;             /* 24: first byte of row 0 (the top row); a mode-3 frame's only between begin and end update or
                                    lock and unlock (end update leaves the stale address; unlock clears it) */
    int32_t width;               /* 28: pixels */
    int32_t height;              /* 32: rows */
    uint32_t depth;              /* 36, host: depth in bits as the host asks for it (8, 15, 16, 24, 32) */
    int32_t stride;              /* 40: signed row stride in bytes (negative for the bottom-up DIB sections of mode 2) */
    PresentRecord* present;      /* 44, device: presentation data of a device-made frame buffer; 0 otherwise */
    uint32_t hostWord48;
    uint8_t* palette;            /* 52, host: 256 entries of red, green, blue bytes (palettized rasters) */
    uint32_t hostWords56[2];
    uint32_t flags;              /* 64: RasterFlag bits */
};

KX_AT(RasterRecord, kind, 0);
KX_AT(RasterRecord, bitsPerPixel, 4);
KX_AT(RasterRecord, redMask, 8);
KX_AT(RasterRecord, greenMask, 12);
KX_AT(RasterRecord, blueMask, 16);
KX_AT(RasterRecord, alphaMask, 20);
KX_AT(RasterRecord, pixels, 24);
KX_AT(RasterRecord, width, 28);
KX_AT(RasterRecord, height, 32);
KX_AT(RasterRecord, depth, 36);
KX_AT(RasterRecord, stride, 40);
KX_AT(RasterRecord, present, 44);
KX_AT(RasterRecord, palette, 52);
KX_AT(RasterRecord, flags, 64);
KX_SIZE(RasterRecord, 68);

#endif /* KX_RASTER_RECORD_H */
