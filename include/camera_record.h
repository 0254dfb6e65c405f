/* CameraRecord: the host's camera, 556 bytes, host-owned. The host writes the viewport and the
   projection; the device writes the frame buffer's rasters, the device handle and the RowTable
   at CreateFrameBuffer, and reads the rest at begin update and while drawing. Bytes not named
   here are the host's and never touched. */
#ifndef KX_CAMERA_RECORD_H
#define KX_CAMERA_RECORD_H

#include "kx_abi.h"

/* Camera flag bits (offset 552). */
KX_ENUM(CameraFlag, uint32_t) {
    CameraRebuildRows = 1u << 1,   /* rows must be rebuilt at the next begin update (device and host set it) */
    CameraEveryOtherRow = 1u << 2  /* host: use every second raster row (the stride is doubled at begin update) */
};

/* Projection word (offset 536): the low byte. Parallel projection (bit 1) also turns
   perspective-correct texturing off for the camera. */
KX_ENUM(Projection, uint32_t) { ProjectionPerspective = 1, ProjectionParallel = 2 };

struct CameraRecord {
    CameraRecord* next;            /* 0, host: next camera of the EngineInstance's list (12), or null */
    uint8_t hostData4[80];
    int32_t windowX;               /* 84, host: viewport position in the window, pixels (show; bits 0..2 also set the dither phase) */
    int32_t windowY;               /* 88, host */
    int32_t width;                 /* 92, host: viewport width in pixels; vertices lie in 0..width */
    int32_t height;                /* 96, host: viewport height in pixels; vertices lie in 0..height */
    int32_t originX;               /* 100, host: viewport origin inside the frame buffer, pixels (0 for a frame of the viewport's size) */
    int32_t originY;               /* 104, host */
    float xScale;                  /* 108, host: screen x = x / z × xScale (parallel: x × xScale), 16.16 factor included, no centre
                                      added: the view runs from camera x 0 to z (parallel: 0 to 1) (transform entry 640) */
    float yScale;                  /* 112, host */
    float nearDistance;            /* 116, host: near plane (the transform entry's clip test) */
    float farDistance;             /* 120, host: far plane (clip test); fog reaches full strength there (the current camera's,
                                      taken at begin update) */
    uint8_t hostData124[8];
    float depthOffset;             /* 132, host: screen z = (depthOffset − z) / z × depthScale + 256.0 (parallel: (depthOffset − z)
                                      × depthScale + 256.0), 16.16 (transform entry) */
    float depthScale;              /* 136, host */
    uint8_t hostData140[12];
    uint32_t backgroundPixel;      /* 152, host: the fill colour of entry 36, a 5-6-5 pixel in the low 16 bits */
    uint32_t hostWord156;
    RasterRecord* background;      /* 160, host: the background raster entry 40 copies from, or null */
    uint8_t hostData164[92];
    RasterRecord* frameBuffer;     /* 256, host: a RasterRecord the device describes (create flag set) or the host filled; required by CreateFrameBuffer */
    RasterRecord* depthRaster;     /* 260, host: a RasterRecord the device describes as the DepthBuffer (kind 4), when set; the one
                                      DepthBuffer all cameras share, its pixels through lock raster (644) */
    void* deviceHandle;            /* 264, device: the frame's memory DC (mode 2) or surface (mode 3) */
    uint32_t createFrameBuffer;    /* 268, host: non-zero: the device makes the frame buffer; 0: mode 2, the host supplies its pixels
                                      (read at begin update); mode 3, the camera shares the frame raster made for another camera */
    uint8_t hostData272[264];
    uint32_t projection;           /* 536, host: Projection in the low byte */
    uint32_t hostWord540;
    uint8_t** rowTable;            /* 544, device: first pixel of each viewport row, made by CreateFrameBuffer, freed by DestroyFrameBuffer */
    uint32_t hostWord548;
    uint32_t flags;                /* 552, device and host: CameraFlag bits */
};

KX_AT(CameraRecord, next, 0);
KX_AT(CameraRecord, windowX, 84);
KX_AT(CameraRecord, windowY, 88);
KX_AT(CameraRecord, width, 92);
KX_AT(CameraRecord, height, 96);
KX_AT(CameraRecord, originX, 100);
KX_AT(CameraRecord, originY, 104);
KX_AT(CameraRecord, xScale, 108);
KX_AT(CameraRecord, yScale, 112);
KX_AT(CameraRecord, nearDistance, 116);
KX_AT(CameraRecord, farDistance, 120);
KX_AT(CameraRecord, depthOffset, 132);
KX_AT(CameraRecord, depthScale, 136);
KX_AT(CameraRecord, backgroundPixel, 152);
KX_AT(CameraRecord, background, 160);
KX_AT(CameraRecord, frameBuffer, 256);
KX_AT(CameraRecord, depthRaster, 260);
KX_AT(CameraRecord, deviceHandle, 264);
KX_AT(CameraRecord, createFrameBuffer, 268);
KX_AT(CameraRecord, projection, 536);
KX_AT(CameraRecord, rowTable, 544);
KX_AT(CameraRecord, flags, 552);
KX_SIZE(CameraRecord, 556);

#endif /* KX_CAMERA_RECORD_H */
