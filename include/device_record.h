// The DeviceRecord: the host-owned table of device entries and values that the device fills.
// Layers write it in this order: DeviceInit, then at open the raster layer, then the device
// layer (presentation entries, chaining to the raster layer's), then the primitive banks.
#pragma once

#include "kx_abi.h"

struct CameraRecord;
struct RasterRecord;
struct PolygonRecord;
struct VertexRecord;
struct OpenOption;
struct ShadeSet;
struct DeviceDescription;
struct DeviceRecord;

// A rectangle handed to a device entry: {x, y, width, height} in pixels.
using DeviceRect = int32_t[4];

// Frame-buffer lifetime and the frame sequence (presentation layer).
using CreateFrameBufferFn = int32_t (KX_CDECL*)(CameraRecord* camera, int32_t width, int32_t height);
using DestroyFrameBufferFn = int32_t (KX_CDECL*)(CameraRecord* camera);
using BeginUpdateFn = int32_t (KX_CDECL*)(CameraRecord* camera, void* window);  // returns the frame stride
using EndUpdateFn = int32_t (KX_CDECL*)(CameraRecord* camera);
using FillRectangleFn = int32_t (KX_CDECL*)(CameraRecord* camera, const int32_t* rect);
using CopyBackgroundFn = int32_t (KX_CDECL*)(CameraRecord* camera, const int32_t* rect, int32_t x, int32_t y);
using ClearDepthFn = int32_t (KX_CDECL*)(const int32_t* rect);
using ShowFn = int32_t (KX_CDECL*)(CameraRecord* camera, const int32_t* rect, void* targetDC);
using BackgroundChangedFn = int32_t (KX_CDECL*)(CameraRecord* camera);

// Raster services.
using ConvertRasterFn = RasterRecord* (KX_CDECL*)(RasterRecord* source, RasterRecord* destination, uint32_t flags);
using ImportBitmapFn = uint32_t (KX_CDECL*)(void* source, uint32_t flags, RasterRecord* raster);
using ColourToPixelFn = uint32_t (KX_CDECL*)(const uint32_t* colour);
using PixelToColourFn = uint32_t (KX_CDECL*)(uint32_t pixel, uint32_t* colour);
using CombineFn = uint32_t (KX_CDECL*)(uint32_t a, uint32_t b);
using FreePixelsFn = void (KX_CDECL*)(RasterRecord* raster);
using AllocatePixelsFn = RasterRecord* (KX_CDECL*)(RasterRecord* raster);
using ApplyMaskFn = RasterRecord* (KX_CDECL*)(RasterRecord* target, RasterRecord* mask);
using LockRasterFn = int32_t (KX_CDECL*)(RasterRecord* raster);
using NearestPaletteIndexFn = uint32_t (KX_CDECL*)(const uint32_t* colour);
using TransformVerticesFn = void (KX_CDECL*)(VertexRecord* vertices, int32_t count, const float* matrix,
                                             CameraRecord* camera, int32_t mode);
using CreateShadeSetFn = ShadeSet* (KX_CDECL*)(const int32_t* colour);
using DestroyShadeSetFn = int32_t (KX_CDECL*)(ShadeSet* set);
using SelectShadeSetFn = int32_t (KX_CDECL*)(ShadeSet* set);
using SetFogStartFn = int32_t (KX_CDECL*)(float start);

// Device entries.
using DeviceReleaseFn = void (KX_CDECL*)();
using DeviceQueryFn = int32_t (KX_CDECL*)(int32_t code, void* out, int32_t size);
using DeviceControlFn = int32_t (KX_CDECL*)(int32_t code, int32_t value, void* buffer, int32_t size);
using PaletteEntriesFn = int32_t (KX_CDECL*)(int32_t first, int32_t count, uint8_t* entries);
using DeviceOpenFn = int32_t (KX_CDECL*)(DeviceRecord* record, void* window, int32_t optionCount, OpenOption* options);
using DeviceCloseFn = int32_t (KX_CDECL*)(int32_t ignored);

// Primitive entries: (polygon, reversed) -> 0.
using PrimitiveFn = int32_t (KX_CDECL*)(PolygonRecord* polygon, int32_t reversed);

// One bank of 14 primitive entries; the words between them are never touched.
struct PrimitiveBank {
    PrimitiveFn pointsFlat;                 // +0
    PrimitiveFn pointsSmooth;               // +4
    uint32_t untouched8[2];
    PrimitiveFn outlineFlat;                // +16
    PrimitiveFn outlineSmooth;              // +20
    uint32_t untouched24[2];
    PrimitiveFn polylineFlat;               // +32
    PrimitiveFn polylineSmooth;             // +36
    uint32_t untouched40[2];
    PrimitiveFn solidFlat;                  // +48
    PrimitiveFn solidSmooth;                // +52
    PrimitiveFn solidFlatTranslucent;       // +56
    PrimitiveFn solidSmoothTranslucent;     // +60
    uint32_t untouched64[4];
    PrimitiveFn texturedFlat;               // +80
    PrimitiveFn texturedSmooth;             // +84
    PrimitiveFn texturedFlatTranslucent;    // +88
    PrimitiveFn texturedSmoothTranslucent;  // +92
};
static_assert(sizeof(PrimitiveBank) == 96);

// The 14 primitive kinds (numbered 1..14) and their byte offsets inside a bank.
enum class PrimitiveKind : uint32_t {
    PointsFlat = 1, PointsSmooth, OutlineFlat, OutlineSmooth, PolylineFlat, PolylineSmooth,
    SolidFlat, SolidSmooth, SolidFlatTranslucent, SolidSmoothTranslucent,
    TexturedFlat, TexturedSmooth, TexturedFlatTranslucent, TexturedSmoothTranslucent,
};
inline constexpr int kPrimitiveKindCount = 14;
inline constexpr uint32_t kPrimitiveBankOffsets[kPrimitiveKindCount] = {
    0, 4, 16, 20, 32, 36, 48, 52, 56, 60, 80, 84, 88, 92,
};

// Entry of kind k (1..14) inside a bank.
inline PrimitiveFn& bankEntry(PrimitiveBank& bank, PrimitiveKind kind) {
    auto* bytes = reinterpret_cast<uint8_t*>(&bank);
    return *reinterpret_cast<PrimitiveFn*>(bytes + kPrimitiveBankOffsets[static_cast<uint32_t>(kind) - 1]);
}

struct DeviceRecord {
    uint32_t frameBufferDepth;                 // 0: bits per pixel of the frame buffer
    uint32_t hostWord4;
    uint32_t value32;                          // 8: always 32
    uint32_t textureWidth;                     // 12: 128
    uint32_t textureHeight;                    // 16: 128
    uint32_t version;                          // 20: upper half host version, rewritten by the handshake
    CreateFrameBufferFn createFrameBuffer;     // 24: (camera, w, h) makes the frame buffer, RowTable, depth raster; 1/0
    DestroyFrameBufferFn destroyFrameBuffer;   // 28: (camera) frees what create made, the RowTable always
    BeginUpdateFn beginUpdate;                 // 32: (camera, window) per frame: rows, clip limits, dither, fog; stride
    FillRectangleFn fillRectangle;             // 36: (camera, rect) background pixel into the frame, inside an update
    CopyBackgroundFn copyBackground;           // 40: (camera, rect, x, y) background raster into the frame
    ClearDepthFn clearDepth;                   // 44: (rect) replays the queue, then zeroes the DepthBuffer span
    uint32_t hostWord48;
    ConvertRasterFn convertRaster;             // 52: (source, destination, flags) destination or null
    ImportBitmapFn importBitmap;               // 56: (dc and bitmap, flags, raster) width << 16 | height, or 0
    uint32_t hostWord60;
    PrimitiveBank directPrimitives;            // 64..156: drawn at once without depth, after replaying the queue
    uint32_t hostWords160[40];                 // 160..316: never touched
    PrimitiveBank scenePrimitives;             // 320..412: scene geometry; translucent kinds deferred with depth
    uint32_t hostWords416[40];                 // 416..572: never touched
    EndUpdateFn endUpdate;                     // 576: (camera) replays the queue; its result or 0
    ShowFn show;                               // 580: (camera, rect, dc) copies the frame out; the copy's status
    DeviceReleaseFn release;                   // 584: () frees the ModeList and unloads DirectDraw
    ColourToPixelFn colourToPixel;             // 588: (three 16-bit fractions) 5-6-5 pixel
    PixelToColourFn pixelToColour;             // 592: (pixel, colour out) the green value
    CombineFn combine;                         // 596: (a, b) a × 256 + b
    DeviceQueryFn query;                       // 600: (code, out, size) 1 answered; unknown codes chained
    DeviceControlFn control;                   // 604: (code, value, buffer, size) 1 done; unknown codes chained
    FreePixelsFn freePixels;                   // 608: (raster) releases the pixel block
    PaletteEntriesFn setPaletteEntries;        // 612: (first, count, entries) 10..245 only; rebuilds the LightTable
    PaletteEntriesFn getPaletteEntries;        // 616: (first, count, out) 0..255
    BackgroundChangedFn backgroundChanged;     // 620: (camera) colour table of the frame's DC
    NearestPaletteIndexFn nearestPaletteIndex; // 624: 0xFFFFFFFF at 16 bits per pixel
    DeviceOpenFn open;                         // 628: (record, window, count, options) 1/0; null after success
    DeviceOpenFn probe;                        // 632: 1 when an open would get a 16-bit frame buffer
    DeviceCloseFn close;                       // 636: frees everything but the probe's; 0; null until an open succeeds
    TransformVerticesFn transformVertices;     // 640: camera space, clip bits, screen x, y, z
    LockRasterFn lockRaster;                   // 644: depth rasters get the DepthBuffer; 1
    LockRasterFn unlockRaster;                 // 648: 1
    AllocatePixelsFn allocatePixels;           // 652: (raster) pixels, stride and format; the raster or null
    ApplyMaskFn applyMask;                     // 656: (target, mask) clears masked pixels; target or null
    CreateShadeSetFn createShadeSet;           // 660: (colour) a LightTable for that shade colour, or null
    DestroyShadeSetFn destroyShadeSet;         // 664: (set) frees it; the default table if it was current; 1
    SelectShadeSetFn selectShadeSet;           // 668: (set or null) its table and fog colour current; 1
    uint32_t hostWord672;
    SetFogStartFn setFogStart;                 // 676: (distance) 1
    uint32_t smallTextureWidth;                // 680: 16
    uint32_t smallTextureHeight;               // 684: 16
    const DeviceDescription* description;      // 688
    uint32_t hostWords692[9];
    uint32_t lightTableState;                  // 728: 1 default LightTable, 2 a ShadeSet
};

// The slot map: byte offsets of every slot the device writes.
namespace DeviceSlot {
inline constexpr uint32_t FrameBufferDepth = 0, Value32 = 8, TextureWidth = 12, TextureHeight = 16,
    Version = 20, CreateFrameBuffer = 24, DestroyFrameBuffer = 28, BeginUpdate = 32, FillRectangle = 36,
    CopyBackground = 40, ClearDepth = 44, ConvertRaster = 52, ImportBitmap = 56, DirectPrimitives = 64,
    ScenePrimitives = 320, EndUpdate = 576, Show = 580, Release = 584, ColourToPixel = 588,
    PixelToColour = 592, Combine = 596, Query = 600, Control = 604, FreePixels = 608,
    SetPaletteEntries = 612, GetPaletteEntries = 616, BackgroundChanged = 620, NearestPaletteIndex = 624,
    Open = 628, Probe = 632, Close = 636, TransformVertices = 640, LockRaster = 644, UnlockRaster = 648,
    AllocatePixels = 652, ApplyMask = 656, CreateShadeSet = 660, DestroyShadeSet = 664,
    SelectShadeSet = 668, SetFogStart = 676, SmallTextureWidth = 680, SmallTextureHeight = 684,
    Description = 688, LightTableState = 728;
}  // namespace DeviceSlot

KX_AT(DeviceRecord, frameBufferDepth, DeviceSlot::FrameBufferDepth);
KX_AT(DeviceRecord, value32, DeviceSlot::Value32);
KX_AT(DeviceRecord, textureWidth, DeviceSlot::TextureWidth);
KX_AT(DeviceRecord, textureHeight, DeviceSlot::TextureHeight);
KX_AT(DeviceRecord, version, DeviceSlot::Version);
KX_AT(DeviceRecord, createFrameBuffer, DeviceSlot::CreateFrameBuffer);
KX_AT(DeviceRecord, destroyFrameBuffer, DeviceSlot::DestroyFrameBuffer);
KX_AT(DeviceRecord, beginUpdate, DeviceSlot::BeginUpdate);
KX_AT(DeviceRecord, fillRectangle, DeviceSlot::FillRectangle);
KX_AT(DeviceRecord, copyBackground, DeviceSlot::CopyBackground);
KX_AT(DeviceRecord, clearDepth, DeviceSlot::ClearDepth);
KX_AT(DeviceRecord, convertRaster, DeviceSlot::ConvertRaster);
KX_AT(DeviceRecord, importBitmap, DeviceSlot::ImportBitmap);
KX_AT(DeviceRecord, directPrimitives, DeviceSlot::DirectPrimitives);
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
KX_AT(DeviceRecord, scenePrimitives, DeviceSlot::ScenePrimitives);
KX_AT(DeviceRecord, scenePrimitives.texturedSmoothTranslucent, 412);
KX_AT(DeviceRecord, endUpdate, DeviceSlot::EndUpdate);
KX_AT(DeviceRecord, show, DeviceSlot::Show);
KX_AT(DeviceRecord, release, DeviceSlot::Release);
KX_AT(DeviceRecord, colourToPixel, DeviceSlot::ColourToPixel);
KX_AT(DeviceRecord, pixelToColour, DeviceSlot::PixelToColour);
KX_AT(DeviceRecord, combine, DeviceSlot::Combine);
KX_AT(DeviceRecord, query, DeviceSlot::Query);
KX_AT(DeviceRecord, control, DeviceSlot::Control);
KX_AT(DeviceRecord, freePixels, DeviceSlot::FreePixels);
KX_AT(DeviceRecord, setPaletteEntries, DeviceSlot::SetPaletteEntries);
KX_AT(DeviceRecord, getPaletteEntries, DeviceSlot::GetPaletteEntries);
KX_AT(DeviceRecord, backgroundChanged, DeviceSlot::BackgroundChanged);
KX_AT(DeviceRecord, nearestPaletteIndex, DeviceSlot::NearestPaletteIndex);
KX_AT(DeviceRecord, open, DeviceSlot::Open);
KX_AT(DeviceRecord, probe, DeviceSlot::Probe);
KX_AT(DeviceRecord, close, DeviceSlot::Close);
KX_AT(DeviceRecord, transformVertices, DeviceSlot::TransformVertices);
KX_AT(DeviceRecord, lockRaster, DeviceSlot::LockRaster);
KX_AT(DeviceRecord, unlockRaster, DeviceSlot::UnlockRaster);
KX_AT(DeviceRecord, allocatePixels, DeviceSlot::AllocatePixels);
KX_AT(DeviceRecord, applyMask, DeviceSlot::ApplyMask);
KX_AT(DeviceRecord, createShadeSet, DeviceSlot::CreateShadeSet);
KX_AT(DeviceRecord, destroyShadeSet, DeviceSlot::DestroyShadeSet);
KX_AT(DeviceRecord, selectShadeSet, DeviceSlot::SelectShadeSet);
KX_AT(DeviceRecord, setFogStart, DeviceSlot::SetFogStart);
KX_AT(DeviceRecord, smallTextureWidth, DeviceSlot::SmallTextureWidth);
KX_AT(DeviceRecord, smallTextureHeight, DeviceSlot::SmallTextureHeight);
KX_AT(DeviceRecord, description, DeviceSlot::Description);
KX_AT(DeviceRecord, lightTableState, DeviceSlot::LightTableState);
static_assert(sizeof(DeviceRecord) == 732);
