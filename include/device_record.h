/* DeviceRecord: the host-owned table of device entries and values, at byte 20 of the
   EngineInstance. The host allocates it (zeroed) with the instance and writes only the version
   word (20) and the words marked "host"; the device fills every slot below. "Slot N" is the byte
   offset N of this record (offset N + 20 of the EngineInstance). Every entry is cdecl.
   Three layers write it, in this order: DeviceInit (584, 600, 604, 628, 632, 636, 688), then at
   open the raster layer, then the presentation entries of the chosen mode and the primitive
   banks. Entries answer 1 for done and 0 (or null) for failure unless said otherwise. */
#ifndef KX_DEVICE_RECORD_H
#define KX_DEVICE_RECORD_H

#include "kx_abi.h"

/* A rectangle handed to a device entry: {x, y, width, height} in pixels. */
typedef int32_t DeviceRect[4];

/* Frame-buffer life and the frame sequence. */
typedef int32_t (KX_CDECL* CreateFrameBufferFn)(CameraRecord* camera, int32_t width, int32_t height);
typedef int32_t (KX_CDECL* DestroyFrameBufferFn)(CameraRecord* camera);
typedef int32_t (KX_CDECL* BeginUpdateFn)(CameraRecord* camera, void* window);
typedef int32_t (KX_CDECL* EndUpdateFn)(CameraRecord* camera);
typedef int32_t (KX_CDECL* FillRectangleFn)(CameraRecord* camera, const int32_t* rect);
typedef int32_t (KX_CDECL* CopyBackgroundFn)(CameraRecord* camera, const int32_t* rect, int32_t x, int32_t y);
typedef int32_t (KX_CDECL* ClearDepthFn)(const int32_t* rect);
typedef int32_t (KX_CDECL* ShowFn)(CameraRecord* camera, const int32_t* rect, void* targetDC);
typedef int32_t (KX_CDECL* BackgroundChangedFn)(CameraRecord* camera);

/* Raster services. */
typedef RasterRecord* (KX_CDECL* ConvertRasterFn)(RasterRecord* source, RasterRecord* destination, uint32_t flags);
typedef uint32_t (KX_CDECL* ImportBitmapFn)(void* source, uint32_t flags, RasterRecord* raster);
typedef uint32_t (KX_CDECL* ColourToPixelFn)(const uint32_t* colour);
typedef uint32_t (KX_CDECL* PixelToColourFn)(uint32_t pixel, uint32_t* colour);
typedef uint32_t (KX_CDECL* CombineFn)(uint32_t a, uint32_t b);
typedef void (KX_CDECL* FreePixelsFn)(RasterRecord* raster);
typedef RasterRecord* (KX_CDECL* AllocatePixelsFn)(RasterRecord* raster);
typedef RasterRecord* (KX_CDECL* ApplyMaskFn)(RasterRecord* target, RasterRecord* mask);
typedef int32_t (KX_CDECL* LockRasterFn)(RasterRecord* raster);
typedef uint32_t (KX_CDECL* NearestPaletteIndexFn)(const uint32_t* colour);
typedef void (KX_CDECL* TransformVerticesFn)(VertexRecord* vertices, int32_t count, const float* matrix,
                                             CameraRecord* camera, int32_t mode);
typedef ShadeSet* (KX_CDECL* CreateShadeSetFn)(const int32_t* colour);
typedef int32_t (KX_CDECL* DestroyShadeSetFn)(ShadeSet* set);
typedef int32_t (KX_CDECL* SelectShadeSetFn)(ShadeSet* set);
typedef int32_t (KX_CDECL* SetFogStartFn)(float start);

/* Device entries. */
typedef void (KX_CDECL* DeviceReleaseFn)(void);
typedef int32_t (KX_CDECL* DeviceQueryFn)(int32_t code, void* out, int32_t size);
typedef int32_t (KX_CDECL* DeviceControlFn)(int32_t code, int32_t value, void* buffer, int32_t size);
typedef int32_t (KX_CDECL* PaletteEntriesFn)(int32_t first, int32_t count, uint8_t* entries);
typedef int32_t (KX_CDECL* DeviceOpenFn)(DeviceRecord* record, void* window, int32_t optionCount, OpenOption* options);
typedef int32_t (KX_CDECL* DeviceCloseFn)(int32_t ignored);

/* Primitive entries: (polygon, reversed) and always 0, whether anything was drawn or not.
   reversed non-zero: the polygon's vertices run the other way round on the screen. */
typedef int32_t (KX_CDECL* PrimitiveFn)(PolygonRecord* polygon, int32_t reversed);

/* One bank of the 14 primitive entries (kinds 1..14); the words between them are never touched.
   Offsets are within the bank. */
typedef struct PrimitiveBank {
    PrimitiveFn pointsFlat;                 /* +0, kind 1: a point per vertex, face light */
    PrimitiveFn pointsSmooth;               /* +4, kind 2: points, vertex light */
    uint32_t untouched8[2];
    PrimitiveFn outlineFlat;                /* +16, kind 3: closed outline, face light */
    PrimitiveFn outlineSmooth;              /* +20, kind 4: closed outline, vertex 0's light (written into the face light) */
    uint32_t untouched24[2];
    PrimitiveFn polylineFlat;               /* +32, kind 5: open polyline */
    PrimitiveFn polylineSmooth;             /* +36, kind 6: open polyline, vertex 0's light */
    uint32_t untouched40[2];
    PrimitiveFn solidFlat;                  /* +48, kind 7: solid fill in the material colour, face light */
    PrimitiveFn solidSmooth;                /* +52, kind 8: solid Gouraud fill, vertex light */
    PrimitiveFn solidFlatTranslucent;       /* +56, kind 9 */
    PrimitiveFn solidSmoothTranslucent;     /* +60, kind 10 */
    uint32_t untouched64[4];
    PrimitiveFn texturedFlat;               /* +80, kind 11: textured, face light when the material is lit */
    PrimitiveFn texturedSmooth;             /* +84, kind 12: textured, vertex light when lit */
    PrimitiveFn texturedFlatTranslucent;    /* +88, kind 13 */
    PrimitiveFn texturedSmoothTranslucent;  /* +92, kind 14 */
} PrimitiveBank;

KX_AT(PrimitiveBank, pointsFlat, 0);
KX_AT(PrimitiveBank, pointsSmooth, 4);
KX_AT(PrimitiveBank, outlineFlat, 16);
KX_AT(PrimitiveBank, outlineSmooth, 20);
KX_AT(PrimitiveBank, polylineFlat, 32);
KX_AT(PrimitiveBank, polylineSmooth, 36);
KX_AT(PrimitiveBank, solidFlat, 48);
KX_AT(PrimitiveBank, solidSmooth, 52);
KX_AT(PrimitiveBank, solidFlatTranslucent, 56);
KX_AT(PrimitiveBank, solidSmoothTranslucent, 60);
KX_AT(PrimitiveBank, texturedFlat, 80);
KX_AT(PrimitiveBank, texturedSmooth, 84);
KX_AT(PrimitiveBank, texturedFlatTranslucent, 88);
KX_AT(PrimitiveBank, texturedSmoothTranslucent, 92);
KX_SIZE(PrimitiveBank, 96);

struct DeviceRecord {
    uint32_t frameBufferDepth;                 /* 0: bits per frame-buffer pixel, 16 after a good open */
    uint32_t hostWord4;                        /* host */
    uint32_t value32;                          /* 8: always 32 */
    uint32_t textureWidth;                     /* 12: texture width, 128 */
    uint32_t textureHeight;                    /* 16: texture height, 128 */
    uint32_t version;                          /* 20, host then DeviceInit: the host's version in the upper half (0x0216 << 16 for 2.1.6); the handshake clears it (equal) or writes the device's; lower half the host's */
    CreateFrameBufferFn createFrameBuffer;     /* 24: (camera, width, height) frame buffer, RowTable, depth raster (when 260 is set); 0: bad size, no memory, a platform call failed; mode 3 also: no raster at 256, or create flag 268 clear without a frame raster of that size made for another camera. Mode 2 does not check 256: set it */
    DestroyFrameBufferFn destroyFrameBuffer;   /* 28: (camera) frees what 24 made, the RowTable always; harmless on a camera without a frame buffer; 1 */
    BeginUpdateFn beginUpdate;                 /* 32: (camera, window) once per camera and frame, first; answers the frame stride in bytes (0 in mode 3 when the surface cannot be locked) */
    FillRectangleFn fillRectangle;             /* 36: (camera, rect) the camera's background pixel (152) into the frame, between 32 and 576; an odd x may fill the pixel to its left too; clipped to the viewport */
    CopyBackgroundFn copyBackground;           /* 40: (camera, rect, x, y) a rectangle of the camera's background raster (160) into the frame at (x, y) */
    ClearDepthFn clearDepth;                   /* 44: (rect) replays the deferred queue, then zeroes that span of the DepthBuffer all cameras share, widened by up to a pixel each side; does nothing while depth buffering is off */
    uint32_t hostWord48;                       /* host */
    ConvertRasterFn convertRaster;             /* 52: (source, destination, flags) destination in its own format (its depth, 36); null on failure */
    ImportBitmapFn importBitmap;               /* 56: (source: two words, the DC and the bitmap handle; flags, raster) width << 16 | height; 0 on failure (a bitmap of 8 bits per pixel or fewer needs the raster's palette) */
    uint32_t hostWord60;                       /* host */
    PrimitiveBank directPrimitives;            /* 64..156: drawn at once, without depth, over everything (replays the deferred queue first) */
    uint32_t hostWords160[40];                 /* 160..316: never touched */
    PrimitiveBank scenePrimitives;             /* 320..412: scene geometry; with depth buffering the translucent kinds wait for the replay */
    uint32_t hostWords416[40];                 /* 416..572: never touched */
    EndUpdateFn endUpdate;                     /* 576: (camera) replays the deferred queue; mode 3 unlocks the surface; answers the replay's result or 0 */
    ShowFn show;                               /* 580: (camera, rect, dc) copies the frame out; mode 2: 1 copied, else the system's error code (not 0); mode 3: 0 copied, else the DirectDraw error */
    DeviceReleaseFn release;                   /* 584: () frees the ModeList and unloads DirectDraw; last call of a host */
    ColourToPixelFn colourToPixel;             /* 588: (colour: three 16-bit fractions) the 5-6-5 pixel */
    PixelToColourFn pixelToColour;             /* 592: (pixel, colour out) three 16-bit fractions; answers the green one */
    CombineFn combine;                         /* 596: (a, b) a × 256 + b */
    DeviceQueryFn query;                       /* 600: (code, out, size) 1 answered (one word at out, size >= 4); 0 refused or unknown */
    DeviceControlFn control;                   /* 604: (code, value, buffer, size) 1 done; 0 refused or unknown */
    FreePixelsFn freePixels;                   /* 608: (raster) releases the pixel block 652 or 52 made */
    PaletteEntriesFn setPaletteEntries;        /* 612: (first, count, entries) 10..245 only; rebuilds the LightTable */
    PaletteEntriesFn getPaletteEntries;        /* 616: (first, count, out) 0..255 */
    BackgroundChangedFn backgroundChanged;     /* 620: (camera) after the host changed the camera's background */
    NearestPaletteIndexFn nearestPaletteIndex; /* 624: 0xFFFFFFFF at 16 bits per pixel */
    DeviceOpenFn open;                         /* 628: (record, window, count, options) 1 opened, 0 failed (see the diagnostic log); null after a good open */
    DeviceOpenFn probe;                        /* 632: (record, window, count, options) 1 when an open would get a 16-bit frame buffer */
    DeviceCloseFn close;                       /* 636: (ignored) frees what the open made; answers 0; null until an open succeeds */
    TransformVerticesFn transformVertices;     /* 640: (vertices, count, matrix, camera, mode) camera space, clip bits, screen x, y, z; mode 2 (low byte) clip-tests, any other declares every vertex inside */
    LockRasterFn lockRaster;                   /* 644: (raster) before touching pixels of a raster with RasterNeedsLock; 1 locked, 0 failed; mode 3: 1 without locking a frame raster of no camera in the list (EngineInstance 12) */
    LockRasterFn unlockRaster;                 /* 648: (raster) after; 1 */
    AllocatePixelsFn allocatePixels;           /* 652: (raster) pixels, stride and format from its size and depth; the raster, or null */
    ApplyMaskFn applyMask;                     /* 656: (target, mask) clears the pixels the mask marks; target, or null */
    CreateShadeSetFn createShadeSet;           /* 660: (colour: three 16.16 words) a LightTable for that shade colour, or null; the host destroys it (664) */
    DestroyShadeSetFn destroyShadeSet;         /* 664: (set) frees it, falling back to the default table if it was selected; 1 */
    SelectShadeSetFn selectShadeSet;           /* 668: (set or null) its table and fog colour current; null the default; 1 */
    uint32_t hostWord672;                      /* host */
    SetFogStartFn setFogStart;                 /* 676: (view distance where fog begins) 1 */
    uint32_t smallTextureWidth;                /* 680: small texture width, 16 */
    uint32_t smallTextureHeight;               /* 684: small texture height, 16 */
    const DeviceDescription* description;      /* 688: the device's description */
    uint32_t hostWords692[9];                  /* host */
    uint32_t lightTableState;                  /* 728: 0 until the first select shade set, then 1 while the default LightTable is selected, 2 while a shade set is */
};

KX_AT(DeviceRecord, frameBufferDepth, 0);
KX_AT(DeviceRecord, value32, 8);
KX_AT(DeviceRecord, textureWidth, 12);
KX_AT(DeviceRecord, textureHeight, 16);
KX_AT(DeviceRecord, version, 20);
KX_AT(DeviceRecord, createFrameBuffer, 24);
KX_AT(DeviceRecord, destroyFrameBuffer, 28);
KX_AT(DeviceRecord, beginUpdate, 32);
KX_AT(DeviceRecord, fillRectangle, 36);
KX_AT(DeviceRecord, copyBackground, 40);
KX_AT(DeviceRecord, clearDepth, 44);
KX_AT(DeviceRecord, convertRaster, 52);
KX_AT(DeviceRecord, importBitmap, 56);
KX_AT(DeviceRecord, directPrimitives, 64);
KX_AT(DeviceRecord, directPrimitives.pointsFlat, 64);
KX_AT(DeviceRecord, directPrimitives.pointsSmooth, 68);
KX_AT(DeviceRecord, directPrimitives.outlineFlat, 80);
KX_AT(DeviceRecord, directPrimitives.outlineSmooth, 84);
KX_AT(DeviceRecord, directPrimitives.polylineFlat, 96);
KX_AT(DeviceRecord, directPrimitives.polylineSmooth, 100);
KX_AT(DeviceRecord, directPrimitives.solidFlat, 112);
KX_AT(DeviceRecord, directPrimitives.solidSmooth, 116);
KX_AT(DeviceRecord, directPrimitives.solidFlatTranslucent, 120);
KX_AT(DeviceRecord, directPrimitives.solidSmoothTranslucent, 124);
KX_AT(DeviceRecord, directPrimitives.texturedFlat, 144);
KX_AT(DeviceRecord, directPrimitives.texturedSmooth, 148);
KX_AT(DeviceRecord, directPrimitives.texturedFlatTranslucent, 152);
KX_AT(DeviceRecord, directPrimitives.texturedSmoothTranslucent, 156);
KX_AT(DeviceRecord, scenePrimitives, 320);
KX_AT(DeviceRecord, scenePrimitives.pointsFlat, 320);
KX_AT(DeviceRecord, scenePrimitives.solidFlat, 368);
KX_AT(DeviceRecord, scenePrimitives.texturedFlat, 400);
KX_AT(DeviceRecord, scenePrimitives.texturedSmoothTranslucent, 412);
KX_AT(DeviceRecord, endUpdate, 576);
KX_AT(DeviceRecord, show, 580);
KX_AT(DeviceRecord, release, 584);
KX_AT(DeviceRecord, colourToPixel, 588);
KX_AT(DeviceRecord, pixelToColour, 592);
KX_AT(DeviceRecord, combine, 596);
KX_AT(DeviceRecord, query, 600);
KX_AT(DeviceRecord, control, 604);
KX_AT(DeviceRecord, freePixels, 608);
KX_AT(DeviceRecord, setPaletteEntries, 612);
KX_AT(DeviceRecord, getPaletteEntries, 616);
KX_AT(DeviceRecord, backgroundChanged, 620);
KX_AT(DeviceRecord, nearestPaletteIndex, 624);
KX_AT(DeviceRecord, open, 628);
KX_AT(DeviceRecord, probe, 632);
KX_AT(DeviceRecord, close, 636);
KX_AT(DeviceRecord, transformVertices, 640);
KX_AT(DeviceRecord, lockRaster, 644);
KX_AT(DeviceRecord, unlockRaster, 648);
KX_AT(DeviceRecord, allocatePixels, 652);
KX_AT(DeviceRecord, applyMask, 656);
KX_AT(DeviceRecord, createShadeSet, 660);
KX_AT(DeviceRecord, destroyShadeSet, 664);
KX_AT(DeviceRecord, selectShadeSet, 668);
KX_AT(DeviceRecord, setFogStart, 676);
KX_AT(DeviceRecord, smallTextureWidth, 680);
KX_AT(DeviceRecord, smallTextureHeight, 684);
KX_AT(DeviceRecord, description, 688);
KX_AT(DeviceRecord, lightTableState, 728);
KX_SIZE(DeviceRecord, 732);

#ifdef __cplusplus
/* The device's and the C++ host's view: the kinds by number, slot offsets by name. Both are
   read off the layout above, not written again. */

// The 14 primitive kinds, numbered 1..14 as the renderer tables number them.
enum class PrimitiveKind : uint32_t {
    PointsFlat = 1, PointsSmooth, OutlineFlat, OutlineSmooth, PolylineFlat, PolylineSmooth,
    SolidFlat, SolidSmooth, SolidFlatTranslucent, SolidSmoothTranslucent,
    TexturedFlat, TexturedSmooth, TexturedFlatTranslucent, TexturedSmoothTranslucent,
};
inline constexpr int kPrimitiveKindCount = 14;
// Byte offset inside a bank of the entry of kind k, at index k - 1.
inline constexpr uint32_t kPrimitiveBankOffsets[kPrimitiveKindCount] = {
    offsetof(PrimitiveBank, pointsFlat),           offsetof(PrimitiveBank, pointsSmooth),
    offsetof(PrimitiveBank, outlineFlat),          offsetof(PrimitiveBank, outlineSmooth),
    offsetof(PrimitiveBank, polylineFlat),         offsetof(PrimitiveBank, polylineSmooth),
    offsetof(PrimitiveBank, solidFlat),            offsetof(PrimitiveBank, solidSmooth),
    offsetof(PrimitiveBank, solidFlatTranslucent), offsetof(PrimitiveBank, solidSmoothTranslucent),
    offsetof(PrimitiveBank, texturedFlat),         offsetof(PrimitiveBank, texturedSmooth),
    offsetof(PrimitiveBank, texturedFlatTranslucent), offsetof(PrimitiveBank, texturedSmoothTranslucent),
};

// Entry of kind k (1..14) inside a bank.
inline PrimitiveFn& bankEntry(PrimitiveBank& bank, PrimitiveKind kind) {
    auto* bytes = reinterpret_cast<uint8_t*>(&bank);
    return *reinterpret_cast<PrimitiveFn*>(bytes + kPrimitiveBankOffsets[static_cast<uint32_t>(kind) - 1]);
}

// The slot map: the byte offset of every slot the device writes.
namespace DeviceSlot {
inline constexpr uint32_t FrameBufferDepth = offsetof(DeviceRecord, frameBufferDepth),
    Value32 = offsetof(DeviceRecord, value32), TextureWidth = offsetof(DeviceRecord, textureWidth),
    TextureHeight = offsetof(DeviceRecord, textureHeight), Version = offsetof(DeviceRecord, version),
    CreateFrameBuffer = offsetof(DeviceRecord, createFrameBuffer),
    DestroyFrameBuffer = offsetof(DeviceRecord, destroyFrameBuffer),
    BeginUpdate = offsetof(DeviceRecord, beginUpdate), FillRectangle = offsetof(DeviceRecord, fillRectangle),
    CopyBackground = offsetof(DeviceRecord, copyBackground), ClearDepth = offsetof(DeviceRecord, clearDepth),
    ConvertRaster = offsetof(DeviceRecord, convertRaster), ImportBitmap = offsetof(DeviceRecord, importBitmap),
    DirectPrimitives = offsetof(DeviceRecord, directPrimitives),
    ScenePrimitives = offsetof(DeviceRecord, scenePrimitives), EndUpdate = offsetof(DeviceRecord, endUpdate),
    Show = offsetof(DeviceRecord, show), Release = offsetof(DeviceRecord, release),
    ColourToPixel = offsetof(DeviceRecord, colourToPixel), PixelToColour = offsetof(DeviceRecord, pixelToColour),
    Combine = offsetof(DeviceRecord, combine), Query = offsetof(DeviceRecord, query),
    Control = offsetof(DeviceRecord, control), FreePixels = offsetof(DeviceRecord, freePixels),
    SetPaletteEntries = offsetof(DeviceRecord, setPaletteEntries),
    GetPaletteEntries = offsetof(DeviceRecord, getPaletteEntries),
    BackgroundChanged = offsetof(DeviceRecord, backgroundChanged),
    NearestPaletteIndex = offsetof(DeviceRecord, nearestPaletteIndex), Open = offsetof(DeviceRecord, open),
    Probe = offsetof(DeviceRecord, probe), Close = offsetof(DeviceRecord, close),
    TransformVertices = offsetof(DeviceRecord, transformVertices), LockRaster = offsetof(DeviceRecord, lockRaster),
    UnlockRaster = offsetof(DeviceRecord, unlockRaster), AllocatePixels = offsetof(DeviceRecord, allocatePixels),
    ApplyMask = offsetof(DeviceRecord, applyMask), CreateShadeSet = offsetof(DeviceRecord, createShadeSet),
    DestroyShadeSet = offsetof(DeviceRecord, destroyShadeSet), SelectShadeSet = offsetof(DeviceRecord, selectShadeSet),
    SetFogStart = offsetof(DeviceRecord, setFogStart), SmallTextureWidth = offsetof(DeviceRecord, smallTextureWidth),
    SmallTextureHeight = offsetof(DeviceRecord, smallTextureHeight), Description = offsetof(DeviceRecord, description),
    LightTableState = offsetof(DeviceRecord, lightTableState);
}  // namespace DeviceSlot
#endif

#endif /* KX_DEVICE_RECORD_H */
