// GDI of the simulated machine: device contexts on the screen, on windows and on bitmaps,
// device-dependent bitmaps, DIB sections, palettes and the copies between them.
#include <cstring>

#include "platform/sim/sim_state.h"

namespace sim {
namespace {

constexpr uint32_t GdiError = 0xFFFFFFFF;
constexpr int32_t CapHorzSize = 4, CapVertSize = 6, CapNumColours = 24, CapLogPixelsX = 88,
                  CapLogPixelsY = 90, CapSizePalette = 104, CapNumReserved = 106, CapColourRes = 108;
constexpr int32_t RasterCaps = 0x7E99;  // bit blits, scaling, DIBs, stretching; no palette

DCObj* findDC(plat::DC dc) { return find(machine().dcs, fromHandle(dc)); }

// The kind is checked as well as the id, so a palette handle passed where a bitmap is expected
// counts as not found.
GdiObj* findGdi(plat::GdiObject object, GdiKind kind) {
    GdiObj* o = find(machine().gdi, fromHandle(object));
    return o && o->kind == kind ? o : nullptr;
}

// Screen and window contexts draw on pixmaps that are not GDI objects, so they have no selected
// bitmap to return.
GdiObj* bitmapOf(const DCObj& dc) { return dc.kind == DCKind::Memory ? find(machine().gdi, dc.bitmap) : nullptr; }

// A COLORREF keeps red in the low byte, while the pixmap helpers take red in bits 16 to 23. Pure
// red goes from 0x0000FF to 0xFF0000; green stays where it is.
uint32_t colourRefToRgb(uint32_t colour) {
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}
uint32_t rgbToColourRef(uint32_t rgb) { return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; }

// The format a 16-bit device-dependent bitmap takes: the screen's when it is 16 bits.
void setBitmapFormat(Pixmap& p) {
    const Machine& m = machine();
    // Depths up to 8 need a colour table and the others masks. Following a 16-bit screen's masks
    // means that a compatible bitmap and the screen agree on what a pixel value means.
    if (p.bpp <= 8) p.table = defaultTable(p.bpp);
    else if (p.bpp == 16 && m.screen.bpp == 16) setMasks(p, m.screen.red, m.screen.green, m.screen.blue);
    else setDefaultMasks(p);
}

bool validDepth(uint32_t bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// Rows are rounded up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
// units, so 12 bytes for 9 bytes of pixels.
uint32_t dibStride(int32_t width, int32_t bpp) { return (uint32_t(width) * uint32_t(bpp) + 31) / 32 * 4; }

plat::Bool copyBits(plat::DC destination, int32_t x, int32_t y, int32_t width, int32_t height, plat::DC source,
                    int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop) {
    // Handles are checked before the other arguments, so a call with both a bad context and a bad
    // size reports the bad handle.
    if (!findDC(destination) || !findDC(source)) {
        setLastError(ErrorInvalidHandle);
        return 0;
    }
    // Plain copying is the one raster operation carried out. A source extent of zero is refused
    // too, since no scale can be derived from it; BitBlt passes zeros on purpose to get this
    // error.
    if (rop != plat::SrcCopy || !sourceWidth || !sourceHeight) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    Pixmap* to = dcPixmap(fromHandle(destination));
    const Pixmap* from = dcPixmap(fromHandle(source));
    if (!to || !from) return 1;  // an empty window: nothing to draw
    // Clipping is against the whole destination pixmap, so a target that reaches past its edges is
    // cut and not refused.
    stretchCopy(*to, x, y, width, height, *from, sourceX, sourceY, sourceWidth, sourceHeight,
                plat::Rect{0, 0, to->width, to->height});
    return 1;
}

// The colours GetDIBits reports for an indexed format: the bitmap's own when it has that depth.
std::vector<plat::RgbQuad> tableFor(const Pixmap& p, int32_t bpp) {
    if (p.bpp == bpp) {
        std::vector<plat::RgbQuad> table = p.table;
        // The table is brought to its full length, 16 entries at 4 bits, with black for the
        // missing ones, because GetDIBits writes all of it to the caller.
        table.resize(size_t(1) << bpp, plat::RgbQuad{0, 0, 0, 0});
        return table;
    }
    return defaultTable(bpp);
}

}  // namespace

// Finds the pixels a context draws on, at the time of the call. Nothing is cached in the context,
// so a window that has gone or another bitmap that was selected is noticed by the next drawing
// call.
Pixmap* dcPixmap(uint32_t id) {
    Machine& m = machine();
    DCObj* dc = find(m.dcs, id);
    if (!dc) return nullptr;
    Pixmap* p = nullptr;
    switch (dc->kind) {
        case DCKind::Screen: p = &m.screen; break;
        case DCKind::Window: {
            WindowObj* w = findWindow(dc->window);
            p = w ? &w->pixmap : nullptr;
            break;
        }
        case DCKind::Memory: {
            GdiObj* b = find(m.gdi, dc->bitmap);
            p = b ? &b->pixmap : nullptr;
            break;
        }
    }
    // A pixmap without memory counts as none, so callers have one null check for a missing
    // context, a missing target and an empty one.
    return p && p->bits ? p : nullptr;
}

}  // namespace sim

namespace plat {

using namespace sim;

DC CreateCompatibleDC(DC dc) {
    if (injectedFailure(Call::CreateCompatibleDC)) {
        setLastError(ErrorNotEnoughMemory);
        return nullptr;
    }
    Machine& m = machine();
    if (dc && !findDC(dc)) {
        setLastError(ErrorInvalidHandle);
        return nullptr;
    }
    auto memory = std::make_unique<DCObj>();
    memory->kind = DCKind::Memory;
    // A new memory context starts with the stock bitmap and palette. Stock bitmaps are never
    // marked as selected, so many contexts can hold the same one at once.
    memory->bitmap = m.stockBitmap;
    memory->palette = m.stockPalette;
    const uint32_t id = newHandle();
    m.dcs[id] = std::move(memory);
    return toHandle<DC>(id);
}

Bool DeleteDC(DC dc) {
    if (injectedFailure(Call::DeleteDC)) {
        setLastError(ErrorInvalidHandle);
        return 0;
    }
    Machine& m = machine();
    DCObj* found = findDC(dc);
    if (!found || found->kind != DCKind::Memory) {  // GetDC contexts go back through ReleaseDC
        setLastError(ErrorInvalidHandle);
        return 0;
    }
    // The bitmap outlives the context. Clearing the mark lets it be selected elsewhere or deleted;
    // otherwise it would stay tied to a context that no longer exists.
    if (GdiObj* bitmap = bitmapOf(*found); bitmap && !bitmap->stock) bitmap->selectedInto = 0;
    m.dcs.erase(fromHandle(dc));
    return 1;
}

Bitmap CreateDIBSection(DC dc, const BitmapInfo* info, uint32_t usage, void** bits, void* section, uint32_t offset) {
    (void)offset;
    if (bits) *bits = nullptr;
    if (injectedFailure(Call::CreateDIBSection)) {
        setLastError(ErrorNotEnoughMemory);
        return nullptr;
    }
    Machine& m = machine();
    DCObj* context = dc ? findDC(dc) : nullptr;
    // A null context is allowed with RGB colours. Palette colours need one, since the table then
    // holds indices into the palette selected there. Sections backed by a file mapping are
    // refused.
    if ((dc && !context) || !info || section || (usage != DibRgbColours && usage != DibPalColours) ||
        (usage == DibPalColours && !context)) {
        setLastError(ErrorInvalidParameter);
        return nullptr;
    }
    const BitmapInfoHeader& h = info->header;
    const bool fields = h.compression == BiBitFields;
    // Larger header versions pass because only a minimum size is required. Bit-field masks are
    // accepted for 16 and 32 bits only.
    if (h.size < sizeof(BitmapInfoHeader) || h.width <= 0 || h.height == 0 || h.planes != 1 ||
        !validDepth(h.bitCount) || (h.compression != BiRgb && !fields) ||
        (fields && h.bitCount != 16 && h.bitCount != 32)) {
        setLastError(ErrorInvalidParameter);
        return nullptr;
    }
    auto object = std::make_unique<GdiObj>();
    object->dib = true;
    Pixmap& p = object->pixmap;
    const int32_t height = h.height > 0 ? h.height : -h.height;
    if (!allocatePixmap(p, object->memory, h.width, height, h.bitCount, 4)) {
        setLastError(ErrorNotEnoughMemory);
        return nullptr;
    }
    // The sign of the height gives the row order: 100 means that memory starts with the bottom
    // row, -100 that it starts with the top row. The pixmap itself has 100 rows either way.
    p.bottomUp = h.height > 0;
    // Bit-field masks sit right after the 40-byte header (inside the larger headers); the colour
    // table follows the header, whatever its size.
    const uint8_t* masksAt = reinterpret_cast<const uint8_t*>(info) + sizeof(BitmapInfoHeader);
    const uint8_t* extra = reinterpret_cast<const uint8_t*>(info) + h.size;
    if (fields) {
        uint32_t masks[3];
        std::memcpy(masks, masksAt, sizeof masks);
        if (!masks[0] || !masks[1] || !masks[2]) {
            setLastError(ErrorInvalidParameter);
            return nullptr;
        }
        setMasks(p, masks[0], masks[1], masks[2]);
    } else if (h.bitCount > 8) {
        setDefaultMasks(p);
    } else {
        const uint32_t size = 1u << h.bitCount;
        // Zero or too large a colour count means a full table. At 8 bits with colorsUsed 16, 16
        // entries are read from the caller and the other 240 stay black.
        const uint32_t given = h.colorsUsed && h.colorsUsed < size ? h.colorsUsed : size;
        p.table.assign(size, RgbQuad{0, 0, 0, 0});
        if (usage == DibRgbColours) {
            std::memcpy(p.table.data(), extra, given * sizeof(RgbQuad));
        } else {
            const GdiObj* palette = find(m.gdi, context->palette);
            const uint16_t* indices = reinterpret_cast<const uint16_t*>(extra);
            for (uint32_t i = 0; i < given && palette && !palette->entries.empty(); ++i) {
                // The index is wrapped to the palette's length, so 260 in a palette of 256 entries
                // picks entry 4. The loop condition has already ruled out an empty palette, which
                // would make this a division by zero.
                const PaletteEntry& e = palette->entries[indices[i] % palette->entries.size()];
                p.table[i] = {e.blue, e.green, e.red, 0};
            }
        }
    }
    const uint32_t id = newHandle();
    // The pixel pointer goes to the program, which may draw through it directly. Moving the owning
    // pointer into the map does not move the object, so p and its memory stay where they are.
    if (bits) *bits = p.bits;
    m.gdi[id] = std::move(object);
    return toHandle<Bitmap>(id);
}

GdiObject SelectObject(DC dc, GdiObject object) {
    if (injectedFailure(Call::SelectObject)) return nullptr;
    DCObj* context = findDC(dc);
    GdiObj* bitmap = findGdi(object, GdiKind::Bitmap);  // palettes go through SelectPalette
    const uint32_t dcId = fromHandle(dc), bitmapId = fromHandle(object);
    // A bitmap can be in one memory context at a time. Selecting it again into the context that
    // already holds it is allowed.
    if (!context || !bitmap || context->kind != DCKind::Memory ||
        (bitmap->selectedInto && bitmap->selectedInto != dcId)) {
        setLastError(ErrorInvalidParameter);
        return nullptr;
    }
    const uint32_t previous = context->bitmap;
    // The old bitmap is released before the new one is marked. When both are the same bitmap, the
    // reverse order would leave it selected but marked as free, and DeleteObject would then erase
    // it.
    if (GdiObj* old = find(machine().gdi, previous); old && !old->stock) old->selectedInto = 0;
    if (!bitmap->stock) bitmap->selectedInto = dcId;
    context->bitmap = bitmapId;
    // Programs keep this handle to put the earlier bitmap back before they delete their own.
    return toHandle<GdiObject>(previous);
}

Bool DeleteObject(GdiObject object) {
    if (injectedFailure(Call::DeleteObject)) return 0;
    Machine& m = machine();
    const uint32_t id = fromHandle(object);
    GdiObj* found = find(m.gdi, id);
    if (!found) {
        setLastError(ErrorInvalidHandle);
        return 0;
    }
    // Deleting a stock object succeeds and does nothing, so the handle CreateBitmap gives for an
    // empty size can be deleted like any other.
    if (found->stock) return 1;
    if (found->kind == GdiKind::Bitmap && found->selectedInto) return 0;  // still selected: kept
    // Unlike a bitmap, a palette in use can be deleted. Contexts that had it selected fall back to
    // the stock palette, so none keeps the id of an erased object.
    if (found->kind == GdiKind::Palette)
        for (auto& [dcId, dc] : m.dcs)
            if (dc->palette == id) dc->palette = m.stockPalette;
    m.gdi.erase(id);
    return 1;
}

Bool BitBlt(DC destination, int32_t x, int32_t y, int32_t width, int32_t height, DC source, int32_t sourceX,
            int32_t sourceY, uint32_t rop) {
    if (injectedFailure(Call::BitBlt)) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    // BitBlt does not mirror. The zero source extents make copyBits fail with an invalid
    // parameter, once it has checked both handles.
    if (width < 0 || height < 0) return copyBits(destination, x, y, width, height, source, sourceX, sourceY, 0, 0, rop);
    // An empty copy succeeds without drawing if both contexts exist, and the raster operation is
    // not looked at.
    if (!width || !height) return findDC(destination) && findDC(source) ? 1 : 0;
    return copyBits(destination, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

Bool StretchBlt(DC destination, int32_t x, int32_t y, int32_t width, int32_t height, DC source, int32_t sourceX,
                int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop) {
    if (injectedFailure(Call::StretchBlt)) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    if (!width || !height) return findDC(destination) && findDC(source) ? 1 : 0;
    // Negative extents are passed on unchanged, unlike in BitBlt; how they are drawn is up to
    // stretchCopy.
    return copyBits(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop);
}

Bool GdiFlush() {
    if (injectedFailure(Call::GdiFlush)) return 0;
    return 1;
}

Palette SelectPalette(DC dc, Palette palette, Bool forceBackground) {
    (void)forceBackground;
    if (injectedFailure(Call::SelectPalette)) return nullptr;
    DCObj* context = findDC(dc);
    if (!context || !findGdi(palette, GdiKind::Palette)) {
        setLastError(ErrorInvalidHandle);
        return nullptr;
    }
    // The palette is only recorded here. It matters later, when CreateDIBSection reads palette
    // indices or SetPixel is given a palette index.
    const uint32_t previous = context->palette;
    context->palette = fromHandle(palette);
    return toHandle<Palette>(previous);
}

uint32_t RealizePalette(DC dc) {
    if (injectedFailure(Call::RealizePalette)) return GdiError;
    Machine& m = machine();
    DCObj* context = findDC(dc);
    if (!context) {
        setLastError(ErrorInvalidHandle);
        return GdiError;
    }
    const GdiObj* palette = find(m.gdi, context->palette);
    // Zero entries are realized on a screen without palette support, and for the stock palette.
    // Otherwise the whole palette counts as realized, and no screen colours change.
    if (!m.config.paletteCapable || !palette || palette->stock) return 0;
    return uint32_t(palette->entries.size());
}

Palette CreatePalette(const LogPalette* palette) {
    if (injectedFailure(Call::CreatePalette)) {
        setLastError(ErrorNotEnoughMemory);
        return nullptr;
    }
    // 0x300 is the version number GDI defines for this structure. The count is limited to 1 to 256
    // before the entries behind it are read.
    if (!palette || palette->version != 0x300 || !palette->entryCount || palette->entryCount > 256) {
        setLastError(ErrorInvalidParameter);
        return nullptr;
    }
    auto object = std::make_unique<GdiObj>();
    object->kind = GdiKind::Palette;
    object->entries.assign(palette->entries, palette->entries + palette->entryCount);
    const uint32_t id = newHandle();
    machine().gdi[id] = std::move(object);
    return toHandle<Palette>(id);
}

uint32_t SetPaletteEntries(Palette palette, uint32_t start, uint32_t count, const PaletteEntry* entries) {
    if (injectedFailure(Call::SetPaletteEntries)) return 0;
    GdiObj* object = findGdi(palette, GdiKind::Palette);
    if (!object || object->stock || !entries || start >= object->entries.size()) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    // The count is cut at the palette's end: from entry 250 of 256, a request for 10 writes 6. The
    // check above keeps start inside the palette, so the subtraction cannot wrap.
    const uint32_t n = std::min<uint32_t>(count, uint32_t(object->entries.size()) - start);
    std::copy(entries, entries + n, object->entries.begin() + start);
    return n;
}

uint32_t SetDIBColorTable(DC dc, uint32_t start, uint32_t count, const RgbQuad* colours) {
    if (injectedFailure(Call::SetDIBColorTable)) return 0;
    DCObj* context = findDC(dc);
    GdiObj* bitmap = context ? bitmapOf(*context) : nullptr;
    // Only a DIB section of at most 8 bits that is selected into a memory context has a table to
    // set. Each other case returns 0 and leaves the last error as it was.
    if (!bitmap || !bitmap->dib || bitmap->pixmap.bpp > 8 || !colours || start >= bitmap->pixmap.table.size())
        return 0;
    std::vector<RgbQuad>& table = bitmap->pixmap.table;
    const uint32_t n = std::min<uint32_t>(count, uint32_t(table.size()) - start);
    // Changing the table recolours the existing pixels, since they are stored as indices. The
    // reserved byte is forced to zero.
    for (uint32_t i = 0; i < n; ++i) table[start + i] = {colours[i].blue, colours[i].green, colours[i].red, 0};
    return n;
}

int32_t GetDIBits(DC dc, Bitmap bitmap, uint32_t startScan, uint32_t scanLines, void* bits, BitmapInfo* info,
                  uint32_t usage) {
    if (injectedFailure(Call::GetDIBits)) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    GdiObj* object = findGdi(bitmap, GdiKind::Bitmap);
    if ((dc && !findDC(dc)) || !object || !info || info->header.size < sizeof(BitmapInfoHeader) ||
        (usage != DibRgbColours && usage != DibPalColours)) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    const Pixmap& p = object->pixmap;
    BitmapInfoHeader& h = info->header;
    // Rows available from startScan: a bitmap of 100 rows asked for 20 from row 90 gives 10. A
    // start past the end gives 0 and avoids a wrapped subtraction.
    const uint32_t lines = startScan >= uint32_t(p.height) ? 0 : std::min(scanLines, uint32_t(p.height) - startScan);
    // This has to come before the depth check below, which would refuse a bit count of zero.
    if (!bits && h.bitCount == 0) {
        // Format query: the bitmap's own format, no colour table.
        h.width = p.width;
        h.height = object->dib && !p.bottomUp ? -p.height : p.height;
        h.planes = 1;
        h.bitCount = uint16_t(p.bpp);
        h.compression = p.bpp == 16 || p.bpp == 32 ? BiBitFields : BiRgb;
        h.imageSize = dibStride(p.width, p.bpp) * uint32_t(p.height);
        h.colorsUsed = 0;
        h.colorsImportant = 0;
        // A query copies no rows but must not return 0, which means failure, so at least 1 is
        // reported.
        return int32_t(lines ? lines : 1);
    }
    const int32_t bpp = h.bitCount;
    if (!validDepth(uint32_t(bpp)) || h.width <= 0 || h.width > 65536 || h.height == 0 ||
        (h.compression != BiRgb && !(h.compression == BiBitFields && (bpp == 16 || bpp == 32)))) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    const int32_t outHeight = h.height > 0 ? h.height : -h.height;
    const uint32_t stride = dibStride(h.width, bpp);
    h.imageSize = stride * uint32_t(outHeight);

    // This pixmap describes a single row in the caller's format. It owns no memory: its bits are
    // pointed at each output row in turn, so writeRaw and rgbToRaw can be used on the caller's
    // buffer.
    Pixmap out;
    out.width = h.width;
    out.height = 1;
    out.bpp = bpp;
    out.stride = int32_t(stride);
    uint8_t* masksAt = reinterpret_cast<uint8_t*>(info) + sizeof(BitmapInfoHeader);
    uint8_t* extra = reinterpret_cast<uint8_t*>(info) + h.size;
    if (bpp <= 8) {
        out.table = tableFor(p, bpp);
        if (usage == DibRgbColours) {
            // The full table is written whatever colorsUsed says, so the caller needs room behind
            // the header for 2, 16 or 256 entries.
            std::memcpy(extra, out.table.data(), out.table.size() * sizeof(RgbQuad));
        } else {
            // With palette colours the table is just the numbers 0, 1, 2 and so on, as 16-bit
            // values, each entry standing for itself.
            for (uint32_t i = 0; i < out.table.size(); ++i) {
                const uint16_t index = uint16_t(i);
                std::memcpy(extra + 2 * i, &index, 2);
            }
        }
    } else if (h.compression == BiBitFields) {
        uint32_t masks[3];
        std::memcpy(masks, masksAt, sizeof masks);
        // Without a buffer this is a query, so the masks are filled in: the bitmap's own at equal
        // depth, else 5-5-5 or 8-8-8. With a buffer, the masks the caller left there decide the
        // output format.
        if (!bits) {
            if (p.bpp == bpp) masks[0] = p.red, masks[1] = p.green, masks[2] = p.blue;
            else if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
            else masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
            std::memcpy(masksAt, masks, sizeof masks);
        }
        setMasks(out, masks[0], masks[1], masks[2]);
    } else {
        setDefaultMasks(out);
    }
    if (!bits) return int32_t(lines ? lines : 1);

    const int32_t width = std::min(p.width, h.width);
    // At equal indexed depth the raw index is copied, because the table written above is the
    // bitmap's own. Going through RGB could turn one of two equal colours into the other's index.
    const bool sameIndexed = bpp <= 8 && p.bpp == bpp;
    for (uint32_t k = 0; k < lines; ++k) {
        const uint32_t scan = startScan + k;
        if (scan >= uint32_t(outHeight)) break;
        // A positive height asks for bottom-up rows, so scan 0 of a 100-row bitmap is row 99. With
        // a negative height scan 0 is row 0.
        const int32_t y = h.height > 0 ? p.height - 1 - int32_t(scan) : int32_t(scan);
        out.bits = static_cast<uint8_t*>(bits) + size_t(k) * stride;
        // The row is cleared first, so padding bytes and columns beyond the bitmap's width come
        // out as zero.
        std::memset(out.bits, 0, stride);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t raw = readRaw(p, x, y);
            writeRaw(out, x, 0, sameIndexed ? raw : rgbToRaw(out, rawToRgb(p, raw)));
        }
    }
    return int32_t(lines);
}

int32_t GetObjectA(GdiObject object, int32_t size, void* out) {
    if (injectedFailure(Call::GetObjectA)) return 0;
    GdiObj* found = find(machine().gdi, fromHandle(object));
    if (!found) {
        setLastError(ErrorInvalidHandle);
        return 0;
    }
    if (found->kind == GdiKind::Palette) {
        // For a palette the answer is just its number of entries as a 16-bit value. A null buffer
        // asks for the size needed, here as well as for bitmaps.
        if (!out) return 2;
        if (size < 2) return 0;
        const uint16_t count = uint16_t(found->entries.size());
        std::memcpy(out, &count, 2);
        return 2;
    }
    if (!out) return int32_t(sizeof(BitmapObjectInfo));
    if (size < int32_t(sizeof(BitmapObjectInfo))) return 0;
    const Pixmap& p = found->pixmap;
    BitmapObjectInfo info{};
    info.width = p.width;
    info.height = p.height;
    // A DIB section reports its real stride. Other bitmaps report rows padded to 16 bits, the
    // layout GetBitmapBits uses: 3 pixels of 24 bits give (72 + 15) / 16 * 2 = 10 bytes.
    info.widthBytes = found->dib ? p.stride : int32_t((uint32_t(p.width) * uint32_t(p.bpp) + 15) / 16 * 2);
    info.planes = 1;
    info.bitsPixel = uint16_t(p.bpp);
    // Only a DIB section shows its pixel address. A null here is how a program recognises a
    // device-dependent bitmap.
    info.bits = found->dib ? p.bits : nullptr;
    std::memcpy(out, &info, sizeof info);
    return int32_t(sizeof info);
}

int32_t GetDeviceCaps(DC dc, int32_t index) {
    if (injectedFailure(Call::GetDeviceCaps)) return 0;
    Machine& m = machine();
    if (!findDC(dc)) {
        setLastError(ErrorInvalidHandle);
        return 0;
    }
    const bool palette = m.config.paletteCapable;
    switch (index) {
        // 254 / 960 is 25.4 mm per inch over 96 dots per inch, kept in integers: 1920 pixels give
        // 508 mm. Multiplying first keeps the precision.
        case CapHorzSize: return m.mode.width * 254 / 960;  // millimetres at 96 dots per inch
        case CapVertSize: return m.mode.height * 254 / 960;
        case CapHorzRes: return m.mode.width;
        case CapVertRes: return m.mode.height;
        // The device depth is held apart from the mode's, so it can differ from the depth of the
        // screen's pixels.
        case CapBitsPixel: return m.deviceBits;
        case CapPlanes: return 1;
        case CapNumColours: return m.deviceBits <= 8 ? 20 : -1;
        case CapRasterCaps: return RasterCaps | (palette ? RasterCapsPalette : 0);
        case CapLogPixelsX: case CapLogPixelsY: return 96;
        case CapSizePalette: return palette ? 256 : 0;
        case CapNumReserved: return palette ? 20 : 0;
        case CapColourRes: return palette ? 18 : 0;
        default: return 0;
    }
}

Bitmap CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel, const void* bits) {
    if (injectedFailure(Call::CreateBitmap)) {
        setLastError(ErrorNotEnoughMemory);
        return nullptr;
    }
    Machine& m = machine();
    // Planes and bits are folded into one packed depth, so 4 planes of 1 bit make a 4-bit bitmap.
    // The limit of 32 on each factor below rules out a product that wrapped round to a valid
    // depth.
    const uint32_t depth = planes * bitsPerPixel;
    if (width < 0 || height < 0 || planes > 32 || bitsPerPixel > 32 || (width && height && !validDepth(depth))) {
        setLastError(ErrorInvalidParameter);
        return nullptr;
    }
    if (!width || !height) return toHandle<Bitmap>(m.stockBitmap);  // the stock 1 x 1 monochrome bitmap
    auto object = std::make_unique<GdiObj>();
    Pixmap& p = object->pixmap;
    if (!allocatePixmap(p, object->memory, width, height, int32_t(depth), 2)) {
        setLastError(ErrorNotEnoughMemory);
        return nullptr;
    }
    setBitmapFormat(p);
    // Exactly as many bytes are read as were allocated, so the caller's data must hold every row,
    // each padded to 16 bits.
    if (bits) std::memcpy(p.bits, bits, object->memory.size());
    const uint32_t id = newHandle();
    m.gdi[id] = std::move(object);
    return toHandle<Bitmap>(id);
}

uint32_t SetPixel(DC dc, int32_t x, int32_t y, uint32_t colour) {
    if (injectedFailure(Call::SetPixel)) return ClrInvalid;
    Machine& m = machine();
    DCObj* context = findDC(dc);
    Pixmap* p = context ? dcPixmap(fromHandle(dc)) : nullptr;
    if (!p || !p->contains(x, y)) return ClrInvalid;
    // The top byte is dropped, so a colour with a different marker there than the palette one is
    // drawn by its plain RGB value.
    uint32_t rgb = colourRefToRgb(colour & 0xFFFFFF);
    if ((colour >> 24) == 1) {  // PALETTEINDEX: an entry of the selected palette
        const GdiObj* palette = find(m.gdi, context->palette);
        // The low 16 bits are the index: 0x01000003 means entry 3. An index past the palette's end
        // draws nothing.
        const uint32_t index = colour & 0xFFFF;
        if (!palette || index >= palette->entries.size()) return ClrInvalid;
        const PaletteEntry& e = palette->entries[index];
        rgb = uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
    }
    writeRgb(*p, x, y, rgb);
    // The pixel is read back, so the result is the colour the bitmap could hold and may differ
    // from the one asked for at low depths.
    return rgbToColourRef(readRgb(*p, x, y));
}

int32_t GetBitmapBits(Bitmap bitmap, int32_t count, void* bits) {
    if (injectedFailure(Call::GetBitmapBits)) return 0;
    GdiObj* object = findGdi(bitmap, GdiKind::Bitmap);
    if (!object) {
        setLastError(ErrorInvalidHandle);
        return 0;
    }
    // Top-down rows padded to 16 bits, whatever the bitmap's own layout.
    const Pixmap& p = object->pixmap;
    const int32_t rowBytes = int32_t((uint32_t(p.width) * uint32_t(p.bpp) + 15) / 16 * 2);
    const int32_t total = rowBytes * p.height;
    if (!bits) return total;
    if (count <= 0) return 0;
    // A short buffer gets as much as fits, even part of a row. A 10 x 4 monochrome bitmap has
    // 2-byte rows and 8 bytes in all; a count of 5 copies 2, 2 and 1.
    const int32_t wanted = std::min(count, total);
    uint8_t* out = static_cast<uint8_t*>(bits);
    for (int32_t y = 0, done = 0; done < wanted; ++y) {
        const int32_t n = std::min(rowBytes, wanted - done);
        std::memcpy(out + done, p.row(y), size_t(n));
        done += n;
    }
    return wanted;
}

}  // namespace plat
