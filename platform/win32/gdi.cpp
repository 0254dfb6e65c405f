// Windows GDI calls, forwarded. The plat records are passed to the system as they are.
#include "platform/win32/win32_types.h"

namespace plat {

// Pins the plat records and constants to those of GDI, then forwards each call with its handles
// and record pointers merely cast. Nothing is copied or converted, so a caller's record is the
// very memory the system reads or fills. Return values pass straight back, including the null,
// zero or CLR_INVALID that marks a failure.
KX_SAME_LAYOUT(Rect, RECT);
KX_SAME_FIELD(Rect, left, RECT, left);
KX_SAME_FIELD(Rect, top, RECT, top);
KX_SAME_FIELD(Rect, right, RECT, right);
KX_SAME_FIELD(Rect, bottom, RECT, bottom);
KX_SAME_LAYOUT(Point, POINT);
KX_SAME_FIELD(Point, x, POINT, x);
KX_SAME_FIELD(Point, y, POINT, y);

// Red comes first here and blue first in RgbQuad, so the two cannot be cast to each other; a
// palette must be copied field by field between them.
KX_SAME_LAYOUT(PaletteEntry, PALETTEENTRY);
KX_SAME_FIELD(PaletteEntry, red, PALETTEENTRY, peRed);
KX_SAME_FIELD(PaletteEntry, green, PALETTEENTRY, peGreen);
KX_SAME_FIELD(PaletteEntry, blue, PALETTEENTRY, peBlue);
KX_SAME_FIELD(PaletteEntry, flags, PALETTEENTRY, peFlags);
// LOGPALETTE declares one entry; ours holds all 256 in the same place.
KX_SAME_FIELD(LogPalette, version, LOGPALETTE, palVersion);
// There is no whole-record check for LogPalette, as its size differs from the system's on purpose.
KX_SAME_FIELD(LogPalette, entryCount, LOGPALETTE, palNumEntries);
static_assert(offsetof(LogPalette, entries) == offsetof(LOGPALETTE, palPalEntry));
// With 4 bytes before the entries and 4 bytes each, the record takes 4 + 256 × 4 = 1028 bytes. The
// system takes the number of entries from entryCount, not from the size.
static_assert(sizeof(LogPalette) == offsetof(LOGPALETTE, palPalEntry) + 256 * sizeof(PALETTEENTRY));

// All four fields are single bytes, so only the offset checks would notice red and blue trading
// places.
KX_SAME_LAYOUT(RgbQuad, RGBQUAD);
KX_SAME_FIELD(RgbQuad, blue, RGBQUAD, rgbBlue);
KX_SAME_FIELD(RgbQuad, green, RGBQUAD, rgbGreen);
KX_SAME_FIELD(RgbQuad, red, RGBQUAD, rgbRed);
KX_SAME_FIELD(RgbQuad, reserved, RGBQUAD, rgbReserved);

KX_SAME_LAYOUT(BitmapInfoHeader, BITMAPINFOHEADER);
KX_SAME_FIELD(BitmapInfoHeader, size, BITMAPINFOHEADER, biSize);
KX_SAME_FIELD(BitmapInfoHeader, width, BITMAPINFOHEADER, biWidth);
KX_SAME_FIELD(BitmapInfoHeader, height, BITMAPINFOHEADER, biHeight);
KX_SAME_FIELD(BitmapInfoHeader, planes, BITMAPINFOHEADER, biPlanes);
KX_SAME_FIELD(BitmapInfoHeader, bitCount, BITMAPINFOHEADER, biBitCount);
KX_SAME_FIELD(BitmapInfoHeader, compression, BITMAPINFOHEADER, biCompression);
KX_SAME_FIELD(BitmapInfoHeader, imageSize, BITMAPINFOHEADER, biSizeImage);
KX_SAME_FIELD(BitmapInfoHeader, xPelsPerMeter, BITMAPINFOHEADER, biXPelsPerMeter);
KX_SAME_FIELD(BitmapInfoHeader, yPelsPerMeter, BITMAPINFOHEADER, biYPelsPerMeter);
KX_SAME_FIELD(BitmapInfoHeader, colorsUsed, BITMAPINFOHEADER, biClrUsed);
KX_SAME_FIELD(BitmapInfoHeader, colorsImportant, BITMAPINFOHEADER, biClrImportant);
// BITMAPINFO declares a single colour, and the equal size means BitmapInfo holds no more. A caller
// with a longer colour table must provide the memory behind the record itself.
KX_SAME_LAYOUT(BitmapInfo, BITMAPINFO);
KX_SAME_FIELD(BitmapInfo, header, BITMAPINFO, bmiHeader);
KX_SAME_FIELD(BitmapInfo, colours, BITMAPINFO, bmiColors);

// GetObjectA fills this record for a bitmap, so callers can pass its size and address directly.
KX_SAME_LAYOUT(BitmapObjectInfo, BITMAP);
KX_SAME_FIELD(BitmapObjectInfo, type, BITMAP, bmType);
KX_SAME_FIELD(BitmapObjectInfo, width, BITMAP, bmWidth);
KX_SAME_FIELD(BitmapObjectInfo, height, BITMAP, bmHeight);
KX_SAME_FIELD(BitmapObjectInfo, widthBytes, BITMAP, bmWidthBytes);
KX_SAME_FIELD(BitmapObjectInfo, planes, BITMAP, bmPlanes);
KX_SAME_FIELD(BitmapObjectInfo, bitsPixel, BITMAP, bmBitsPixel);
KX_SAME_FIELD(BitmapObjectInfo, bits, BITMAP, bmBits);

// Raster operations, usages and capability indexes are passed on as plain numbers, so a differing
// value would silently ask for something else.
static_assert(SrcCopy == SRCCOPY && ClrInvalid == CLR_INVALID);
static_assert(DibRgbColours == DIB_RGB_COLORS && DibPalColours == DIB_PAL_COLORS);
static_assert(BiRgb == BI_RGB && BiBitFields == BI_BITFIELDS);
static_assert(CapBitsPixel == BITSPIXEL && CapPlanes == PLANES && CapRasterCaps == RASTERCAPS &&
              RasterCapsPalette == RC_PALETTE);
static_assert(CapHorzRes == HORZRES && CapVertRes == VERTRES);

using win32::cast;

// A null dc is valid and yields a memory DC that matches the screen. It is given back with
// DeleteDC, not ReleaseDC.
DC CreateCompatibleDC(DC dc) { return cast<DC>(::CreateCompatibleDC(cast<HDC>(dc))); }

Bool DeleteDC(DC dc) { return ::DeleteDC(cast<HDC>(dc)); }

Bitmap CreateDIBSection(DC dc, const BitmapInfo* info, uint32_t usage, void** bits, void* section, uint32_t offset) {
    // On success bits receives the address of the pixels, which belong to the bitmap and vanish
    // with it unless a section was supplied.
    return cast<Bitmap>(::CreateDIBSection(cast<HDC>(dc), reinterpret_cast<const BITMAPINFO*>(info), usage, bits,
                                           static_cast<HANDLE>(section), offset));
}

GdiObject SelectObject(DC dc, GdiObject object) {
    // Returns the object that was selected before. Callers keep it and select it back before
    // deleting their own, since a bitmap or other object still in use by a DC should not be
    // deleted.
    return cast<GdiObject>(::SelectObject(cast<HDC>(dc), cast<HGDIOBJ>(object)));
}

Bool DeleteObject(GdiObject object) { return ::DeleteObject(cast<HGDIOBJ>(object)); }

Bool BitBlt(DC destination, int32_t x, int32_t y, int32_t width, int32_t height, DC source, int32_t sourceX,
            int32_t sourceY, uint32_t rop) {
    return ::BitBlt(cast<HDC>(destination), x, y, width, height, cast<HDC>(source), sourceX, sourceY, rop);
}

Bool StretchBlt(DC destination, int32_t x, int32_t y, int32_t width, int32_t height, DC source, int32_t sourceX,
                int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop) {
    return ::StretchBlt(cast<HDC>(destination), x, y, width, height, cast<HDC>(source), sourceX, sourceY,
                        sourceWidth, sourceHeight, rop);
}

// GDI may hold drawing calls back in a batch; this completes them before code touches a DIB
// section's pixels directly. The leading :: matters here: without it the function would call
// itself.
Bool GdiFlush() { return ::GdiFlush(); }

Palette SelectPalette(DC dc, Palette palette, Bool forceBackground) {
    // Selecting only attaches the palette; its colours take effect with RealizePalette.
    return cast<Palette>(::SelectPalette(cast<HDC>(dc), cast<HPALETTE>(palette), forceBackground));
}

uint32_t RealizePalette(DC dc) { return ::RealizePalette(cast<HDC>(dc)); }

Palette CreatePalette(const LogPalette* palette) {
    return cast<Palette>(::CreatePalette(reinterpret_cast<const LOGPALETTE*>(palette)));
}

uint32_t SetPaletteEntries(Palette palette, uint32_t start, uint32_t count, const PaletteEntry* entries) {
    return ::SetPaletteEntries(cast<HPALETTE>(palette), start, count, reinterpret_cast<const PALETTEENTRY*>(entries));
}

uint32_t SetDIBColorTable(DC dc, uint32_t start, uint32_t count, const RgbQuad* colours) {
    // Changes the table of the DIB section currently selected into the DC, so the bitmap must be
    // selected first.
    return ::SetDIBColorTable(cast<HDC>(dc), start, count, reinterpret_cast<const RGBQUAD*>(colours));
}

int32_t GetDIBits(DC dc, Bitmap bitmap, uint32_t startScan, uint32_t scanLines, void* bits, BitmapInfo* info,
                  uint32_t usage) {
    // The info record is both input and output: the requested format goes in, and the system may
    // write header fields and colours back. With null bits it fills in the description only.
    return ::GetDIBits(cast<HDC>(dc), cast<HBITMAP>(bitmap), startScan, scanLines, bits,
                       reinterpret_cast<BITMAPINFO*>(info), usage);
}

// The size is the room at out in bytes, which keeps the system from writing past a smaller record.
int32_t GetObjectA(GdiObject object, int32_t size, void* out) { return ::GetObjectA(cast<HGDIOBJ>(object), size, out); }

int32_t GetDeviceCaps(DC dc, int32_t index) { return ::GetDeviceCaps(cast<HDC>(dc), index); }

Bitmap CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel, const void* bits) {
    return cast<Bitmap>(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

uint32_t SetPixel(DC dc, int32_t x, int32_t y, uint32_t colour) { return ::SetPixel(cast<HDC>(dc), x, y, colour); }

int32_t GetBitmapBits(Bitmap bitmap, int32_t count, void* bits) {
    return ::GetBitmapBits(cast<HBITMAP>(bitmap), count, bits);
}

}  // namespace plat
