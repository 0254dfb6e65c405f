/*
 * Reads, writes, converts, fills and copies pixels of 1, 4, 8, 16, 24 and 32 bits in plain memory.
 * A raw value is the pixel as stored; between formats it travels as 0xRRGGBB, through the colour
 * table up to 8 bits and through the masks at 16 and 32. allocatePixmap sets size, stride and
 * memory, after which the caller supplies masks or a table that fit the depth. stretchCopy builds
 * on the readers and converters and takes shortcuts when both sides share a format. Both it and
 * fillRaw clip to the destination, while the single-pixel functions leave bounds to their callers.
 */
#include "platform/sim/sim_pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sim {
namespace {

// Extracts one colour field and scales it to 0..255. The mask's lowest set bit gives the position
// and its set bits the width, so the bits of a mask must be contiguous.
uint32_t component(uint32_t raw, uint32_t mask) {
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask >> shift);
    const uint32_t value = (raw & mask) >> shift;
    if (bits >= 8) return value >> (bits - 8);
    // Narrow fields are widened by repeating their bits, as the system does (5 bits: v << 3 | v >> 2).
    uint32_t wide = 0;
    // For 5 bits, at runs through 3 and -2, so the value 16 gives 128 | 4 = 132, and 31 gives 248
    // | 7 = 255. Full intensity thus stays full, which a plain shift would miss.
    for (int at = 8 - bits; at > -bits; at -= bits) wide |= at >= 0 ? value << at : value >> -at;
    return wide & 255;
}

// The inverse of component: an 8-bit value is cut to the field's width by dropping low bits. With
// 5 bits, 132 >> 3 gives back 16, so a widened value returns unchanged.
uint32_t place(uint32_t value8, uint32_t mask) {
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask >> shift);
    const uint32_t value = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
    return (value << shift) & mask;
}

}  // namespace

bool allocatePixmap(Pixmap& pixmap, std::vector<uint8_t>& memory, int32_t width, int32_t height, int32_t bpp,
                    int32_t alignBytes) {
    // Every refusal comes before the first assignment, so on failure the pixmap and its memory
    // remain as they were.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
    const uint64_t rowBits = uint64_t(width) * uint64_t(bpp);
    const uint64_t align = uint64_t(alignBytes) * 8;
    // Rows are rounded up to whole alignment units: 5 pixels at 24 bits are 120 bits, which with
    // 8-byte alignment becomes 2 units, or 16 bytes. The 64-bit arithmetic keeps large sizes from
    // overflowing before the limit is tested.
    const uint64_t stride = (rowBits + align - 1) / align * alignBytes;
    if (stride * uint64_t(height) > MaxPixelBytes) return false;
    memory.assign(size_t(stride * uint64_t(height)), 0);
    pixmap.width = width;
    pixmap.height = height;
    pixmap.bpp = bpp;
    pixmap.stride = int32_t(stride);
    // The pixmap only borrows these bytes: the vector must outlive it and must not be resized
    // while the pixmap is in use.
    pixmap.bits = memory.data();
    return true;
}

void setMasks(Pixmap& pixmap, uint32_t red, uint32_t green, uint32_t blue) {
    pixmap.red = red;
    pixmap.green = green;
    pixmap.blue = blue;
}

void setDefaultMasks(Pixmap& pixmap) {
    // 16-bit pixels default to five bits per colour with the top bit unused; 5-6-5 needs an
    // explicit setMasks. Depths without masks get zeros.
    if (pixmap.bpp == 16) setMasks(pixmap, 0x7C00, 0x03E0, 0x001F);
    else if (pixmap.bpp == 24 || pixmap.bpp == 32) setMasks(pixmap, 0xFF0000, 0x00FF00, 0x0000FF);
    else setMasks(pixmap, 0, 0, 0);
}

std::vector<plat::RgbQuad> defaultTable(int32_t bpp) {
    std::vector<plat::RgbQuad> table;
    if (bpp == 1) {
        table = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    } else if (bpp == 4) {
        static constexpr uint8_t vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                               {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                               {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                               {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        // The list above is written red, green, blue, while RgbQuad stores blue first, hence the
        // reversed order.
        for (const auto& c : vga) table.push_back({c[2], c[1], c[0], 0});
    } else if (bpp == 8) {
        // 3-3-2 colour cube: red in bits 5..7, green in bits 2..4, blue in bits 0..1.
        for (uint32_t i = 0; i < 256; ++i)
            table.push_back({uint8_t((i & 3) * 255 / 3), uint8_t(((i >> 2) & 7) * 255 / 7),
                             uint8_t(((i >> 5) & 7) * 255 / 7), 0});
    }
    return table;
}

// Coordinates are not checked here, so the caller must keep them inside the pixmap. Depths other
// than those listed read as 0.
uint32_t readRaw(const Pixmap& p, int32_t x, int32_t y) {
    const uint8_t* row = p.row(y);
    switch (p.bpp) {
        // The leftmost pixel sits in the highest bit: x = 10 is in byte 1, shifted down by 5. At 4
        // bits the even pixel likewise takes the upper half of its byte.
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
        case 8: return row[x];
        // memcpy avoids reading through a pointer that may not be aligned for the wider type.
        case 16: { uint16_t v; std::memcpy(&v, row + 2 * x, 2); return v; }
        case 24: return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
        case 32: { uint32_t v; std::memcpy(&v, row + 4 * x, 4); return v; }
        default: return 0;
    }
}

void writeRaw(Pixmap& p, int32_t x, int32_t y, uint32_t raw) {
    uint8_t* row = p.row(y);
    switch (p.bpp) {
        case 1: {
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            // Pixels of 1 and 4 bits share a byte with their neighbours, so the byte is read,
            // changed in place and written back.
            row[x >> 3] = uint8_t((row[x >> 3] & ~bit) | ((raw & 1) ? bit : 0));
            break;
        }
        case 4: {
            const int shift = (x & 1) ? 0 : 4;
            row[x >> 1] = uint8_t((row[x >> 1] & ~(15 << shift)) | ((raw & 15) << shift));
            break;
        }
        case 8: row[x] = uint8_t(raw); break;
        case 16: { const uint16_t v = uint16_t(raw); std::memcpy(row + 2 * x, &v, 2); break; }
        case 24:
            row[3 * x] = uint8_t(raw);
            row[3 * x + 1] = uint8_t(raw >> 8);
            row[3 * x + 2] = uint8_t(raw >> 16);
            break;
        case 32: std::memcpy(row + 4 * x, &raw, 4); break;
        default: break;
    }
}

uint32_t rawToRgb(const Pixmap& p, uint32_t raw) {
    if (p.bpp <= 8) {
        // An index beyond the colour table gives black rather than a read past its end.
        if (raw >= p.table.size()) return 0;
        const plat::RgbQuad& q = p.table[raw];
        return uint32_t(q.red) << 16 | uint32_t(q.green) << 8 | q.blue;
    }
    // 24-bit pixels always count as blue, green, red in memory, so their masks are not consulted
    // here or in rgbToRaw.
    if (p.bpp == 24) return raw & 0xFFFFFF;
    return component(raw, p.red) << 16 | component(raw, p.green) << 8 | component(raw, p.blue);
}

uint32_t nearestIndex(const std::vector<plat::RgbQuad>& table, uint32_t rgb) {
    const int r = int(rgb >> 16 & 255), g = int(rgb >> 8 & 255), b = int(rgb & 255);
    uint32_t best = 0;
    // Larger than any possible distance, 3 * 255 * 255 = 195075, so the first entry is always
    // taken as a start. Ties keep the lower index, and an empty table gives 0.
    int bestDistance = 1 << 30;
    for (uint32_t i = 0; i < table.size(); ++i) {
        const int dr = r - table[i].red, dg = g - table[i].green, db = b - table[i].blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (!distance) break;
        }
    }
    return best;
}

uint32_t rgbToRaw(const Pixmap& p, uint32_t rgb) {
    if (p.bpp <= 8) return nearestIndex(p.table, rgb);
    if (p.bpp == 24) return rgb & 0xFFFFFF;
    return place(rgb >> 16 & 255, p.red) | place(rgb >> 8 & 255, p.green) | place(rgb & 255, p.blue);
}

uint16_t rgbTo565(uint32_t rgb) {
    // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF8040 becomes 31, 32 and 8, packed
    // as 0xFC08.
    return uint16_t(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

namespace {

bool sameFormat(const Pixmap& a, const Pixmap& b) {
    if (a.bpp != b.bpp) return false;
    if (a.bpp <= 8) return false;  // indexed pixels go through the colour tables
    if (a.bpp == 24) return true;
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Compares the whole memory blocks, not the rectangles being copied, so copying a pixmap onto
// itself always counts as overlapping.
bool overlaps(const Pixmap& a, const Pixmap& b) {
    const uintptr_t aBegin = reinterpret_cast<uintptr_t>(a.bits), bBegin = reinterpret_cast<uintptr_t>(b.bits);
    const uintptr_t aEnd = aBegin + size_t(a.stride) * size_t(a.height);
    const uintptr_t bEnd = bBegin + size_t(b.stride) * size_t(b.height);
    return aBegin < bEnd && bBegin < aEnd;
}

}  // namespace

void stretchCopy(Pixmap& destination, int32_t x, int32_t y, int32_t width, int32_t height, const Pixmap& source,
                 int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                 const plat::Rect& clip) {
    // A zero size draws nothing, and this test also keeps the scaling divisions below from
    // dividing by zero.
    if (!width || !height || !sourceWidth || !sourceHeight || !destination.bits || !source.bits) return;
    // A copy within one memory reads from a snapshot, so overlapping rectangles come out right.
    Pixmap snapshot;
    std::vector<uint8_t> snapshotMemory;
    const Pixmap* from = &source;
    if (overlaps(destination, source)) {
        // Copying the pixmap brings its masks and colour table along; only the pointer is then
        // turned to the copied bytes.
        snapshot = source;
        snapshotMemory.assign(source.bits, source.bits + size_t(source.stride) * size_t(source.height));
        snapshot.bits = snapshotMemory.data();
        from = &snapshot;
    }
    // The clip is narrowed to the destination, so a clip or target that reaches outside never
    // writes past its memory.
    const int32_t left = std::max({clip.left, int32_t(0)}), top = std::max({clip.top, int32_t(0)});
    const int32_t right = std::min(clip.right, destination.width), bottom = std::min(clip.bottom, destination.height);
    // A negative size means a mirrored copy. Widening to 64 bits before the negation keeps even
    // the smallest 32-bit value from overflowing.
    const int64_t absWidth = width < 0 ? -int64_t(width) : width, absHeight = height < 0 ? -int64_t(height) : height;
    const int64_t absSourceWidth = sourceWidth < 0 ? -int64_t(sourceWidth) : sourceWidth;
    const int64_t absSourceHeight = sourceHeight < 0 ? -int64_t(sourceHeight) : sourceHeight;
    const bool direct = sameFormat(destination, *from) && width > 0 && sourceWidth > 0 && absWidth == absSourceWidth;
    const int32_t bytes = destination.bpp / 8;
    // Indexed pixels copy as they are when both sides have the same colours.
    const bool rawCopy = from->bpp == destination.bpp &&
                         (from->bpp > 8 ? sameFormat(*from, destination)
                                        : std::equal(from->table.begin(), from->table.end(), destination.table.begin(),
                                                     destination.table.end(), [](auto a, auto b) {
                                                         return a.red == b.red && a.green == b.green && a.blue == b.blue;
                                                     }));

    // Only the steps that land inside [low, high) of the destination are visited.
    auto steps = [](int64_t origin, int32_t size, int64_t count, int64_t low, int64_t high, int64_t& first,
                    int64_t& last) {
        // Steps are counted from the start of the unclipped rectangle, so clipping skips steps
        // without shifting the scale. With origin 10 and size -4, steps 0..3 land on 9, 8, 7 and
        // 6.
        if (size > 0) first = low - origin, last = high - origin;     // d = origin + i
        else first = origin - high, last = origin - low;              // d = origin - 1 - i
        first = std::max<int64_t>(first, 0);
        last = std::min<int64_t>(last, count);
    };
    int64_t firstRow, lastRow, firstColumn, lastColumn;
    steps(y, height, absHeight, top, bottom, firstRow, lastRow);
    steps(x, width, absWidth, left, right, firstColumn, lastColumn);
    for (int64_t j = firstRow; j < lastRow; ++j) {
        const int64_t dy = height > 0 ? y + j : int64_t(y) - 1 - j;
        if (dy < top || dy >= bottom) continue;
        // Each destination row picks one source row by integer division: stretching 2 rows to 4
        // reads rows 0, 0, 1, 1. Columns work the same way, and no blending takes place.
        const int64_t sj = j * absSourceHeight / absHeight;
        const int64_t sy = sourceHeight > 0 ? sourceY + sj : int64_t(sourceY) - 1 - sj;
        if (sy < 0 || sy >= from->height) continue;
        if (direct) {
            // Same format, no horizontal scaling: copy the overlapping run of the row at once.
            int64_t first = std::max<int64_t>({0, left - int64_t(x), -int64_t(sourceX)});
            int64_t last = std::min<int64_t>({absWidth, right - int64_t(x), from->width - int64_t(sourceX)});
            if (first < last)
                std::memcpy(destination.row(int32_t(dy)) + (x + first) * bytes,
                            from->row(int32_t(sy)) + (sourceX + first) * bytes, size_t((last - first) * bytes));
            continue;
        }
        for (int64_t i = firstColumn; i < lastColumn; ++i) {
            const int64_t dx = width > 0 ? x + i : int64_t(x) - 1 - i;
            if (dx < left || dx >= right) continue;
            const int64_t si = i * absSourceWidth / absWidth;
            const int64_t sx = sourceWidth > 0 ? sourceX + si : int64_t(sourceX) - 1 - si;
            // Source positions outside the pixmap are skipped, which leaves the destination pixel
            // as it was.
            if (sx < 0 || sx >= from->width) continue;
            const uint32_t raw = readRaw(*from, int32_t(sx), int32_t(sy));
            if (rawCopy)
                writeRaw(destination, int32_t(dx), int32_t(dy), raw);
            else
                writeRgb(destination, int32_t(dx), int32_t(dy), rawToRgb(*from, raw));
        }
    }
}

// The value must already be in the pixmap's own format, as no colour conversion happens here. An
// empty or inverted rectangle makes the loops end at once and fills nothing.
void fillRaw(Pixmap& pixmap, const plat::Rect& rect, uint32_t raw) {
    const int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, pixmap.width), bottom = std::min(rect.bottom, pixmap.height);
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) writeRaw(pixmap, x, y, raw);
}

}  // namespace sim
