// The two full-frame operations of every frame: the background fill and the DepthBuffer clear.
// The bytes written are those of the 32-bit word rule (words along spans longer than 16 bytes,
// half words else); long spans are written with aligned 16- or 32-byte stores between half-word
// ends, and rows that meet or overlap (a span as wide as the stride) as one span.
#include "display/frame_fill.h"

#include <algorithm>

#include <immintrin.h>

#include <cstring>

#include "camera_record.h"
#include "display/frame_update.h"
#include "entry/cpu_features.h"
#include "primitives/deferred_queue.h"
#include "raster/depth_buffer.h"
#include "raster/raster_state.h"

namespace kx {
namespace {

// Depth rows of an odd width do not start on a word boundary, so narrow stores are not assumed
// aligned (the processor takes them as they come; the copies compile to plain stores, where a
// store through a narrowed typedef is undefined for clang's sanitizer).
void storeWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }
void storeHalf(uint8_t* at, uint16_t value) { std::memcpy(at, &value, 2); }

constexpr int32_t kLongSpan = 16;  // bytes; longer spans are written in 32-bit words

// The rule's own row, store for store: bytes > 16 as whole words and a trailing half word,
// otherwise as half words, after touching each 16-byte stretch of a long span.
void fillRowNarrow(uint8_t* row, intptr_t bytes, uint32_t pair) {
    if (bytes > kLongSpan) {
        for (intptr_t offset = 0; offset < bytes; offset += 16) __builtin_prefetch(row + offset, 1);
        const intptr_t wordCount = bytes / 4;
        for (intptr_t i = 0; i < wordCount; ++i) storeWord(row + 4 * i, pair);
        uint8_t* tail = row + 4 * wordCount;
        for (intptr_t i = 0; i < (bytes & 3) / 2; ++i) storeHalf(tail + 2 * i, static_cast<uint16_t>(pair));
    } else {
        for (intptr_t i = 0; i < bytes / 2; ++i) storeHalf(row + 2 * i, static_cast<uint16_t>(pair));
    }
}

// Aligned wide stores over [p, end), both multiples of the store width.
void storeSse2(uint8_t* p, uint8_t* end, uint32_t pair) {
    const __m128i wide = _mm_set1_epi32(static_cast<int32_t>(pair));
    for (; p + 64 <= end; p += 64) {
        __m128i* q = reinterpret_cast<__m128i*>(p);
        _mm_store_si128(q, wide);
        _mm_store_si128(q + 1, wide);
        _mm_store_si128(q + 2, wide);
        _mm_store_si128(q + 3, wide);
    }
    for (; p < end; p += 16) _mm_store_si128(reinterpret_cast<__m128i*>(p), wide);
}

__attribute__((target("avx"))) void storeAvx(uint8_t* p, uint8_t* end, uint32_t pair) {
    const __m256i wide = _mm256_set1_epi32(static_cast<int32_t>(pair));
    for (; p + 128 <= end; p += 128) {
        __m256i* q = reinterpret_cast<__m256i*>(p);
        _mm256_store_si256(q, wide);
        _mm256_store_si256(q + 1, wide);
        _mm256_store_si256(q + 2, wide);
        _mm256_store_si256(q + 3, wide);
    }
    for (; p < end; p += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(p), wide);
    _mm256_zeroupper();
}

struct Sse2Stores {
    static constexpr uintptr_t kWidth = 16;
    static void store(uint8_t* p, uint8_t* end, uint32_t pair) { storeSse2(p, end, pair); }
};
struct AvxStores {
    static constexpr uintptr_t kWidth = 32;
    static void store(uint8_t* p, uint8_t* end, uint32_t pair) { storeAvx(p, end, pair); }
};

// The same bytes as fillRowNarrow: the pair holds one pixel twice, so a store of any width on an
// even address writes what the words and half words would. Half words up to a boundary of the
// store width, aligned wide stores, then half words for the rest. A span on an odd address
// (never the case for 16-bit pixels, but a host's rows are its own) keeps the narrow stores.
template <class Stores>
void fillRowWide(uint8_t* row, intptr_t bytes, uint32_t pair) {
    constexpr uintptr_t kWidth = Stores::kWidth;
    const uintptr_t address = reinterpret_cast<uintptr_t>(row);
    if (bytes <= intptr_t(2 * kWidth) || (address & 1)) return fillRowNarrow(row, bytes, pair);
    const intptr_t even = bytes & ~intptr_t(1);  // an odd byte count leaves its last byte alone
    uint8_t* const end = row + even;
    const uint16_t pixel = static_cast<uint16_t>(pair);
    uint8_t* p = row;
    for (; reinterpret_cast<uintptr_t>(p) & (kWidth - 1); p += 2) storeHalf(p, pixel);
    uint8_t* const wideEnd = row + (((address + uintptr_t(even)) & ~(kWidth - 1)) - address);
    Stores::store(p, wideEnd, pair);
    for (p = wideEnd; p < end; p += 2) storeHalf(p, pixel);
}

using FillRowFn = void (*)(uint8_t* row, intptr_t bytes, uint32_t pair);
constexpr FillRowFn kFillRows[] = {fillRowNarrow, fillRowWide<Sse2Stores>, fillRowWide<AvxStores>};
static_assert(sizeof(kFillRows) / sizeof(kFillRows[0]) == 3, "one row routine per FillStores");

FillStores chosenStores = hostSupportsAvx() ? FillStores::Avx : FillStores::Sse2;

// Rows of `bytes` from `start`, `stride` apart, `height` of them, the last stopping at `limit`
// when there is one: rows that meet or overlap go as one span, which writes the same bytes.
void fillRows(uint8_t* start, intptr_t bytes, intptr_t stride, int32_t height, const uint8_t* limit, uint32_t pair) {
    const FillRowFn fillRow = kFillRows[static_cast<int>(chosenStores)];
    const bool joined = chosenStores != FillStores::Narrow && stride > 0 && (bytes & ~intptr_t(1)) >= stride;
    if (joined) {
        intptr_t total = stride * (height - 1) + bytes;
        if (limit && total > limit - start) total = limit - start;
        if (total > 0) fillRow(start, total, pair);
        return;
    }
    for (int32_t row = 0; row < height; ++row, start += stride) {
        if (limit && start >= limit) break;
        fillRow(start, limit && bytes > limit - start ? limit - start : bytes, pair);
    }
}

}  // namespace

FillStores fillStores() { return chosenStores; }

void useFillStores(FillStores stores) {
    if (stores == FillStores::Avx && !hostSupportsAvx()) stores = FillStores::Sse2;
    chosenStores = stores;
}

int32_t KX_CDECL FillRectangle(CameraRecord* camera, const int32_t* rect) {
    int64_t x = rect[0], y = rect[1], width = rect[2], height = rect[3];
    if (height <= 0 || !raster.RowTable) return 1;
    // The row table holds the viewport's rows only: a rectangle reaching past the viewport fills
    // what lies inside it, never memory around the frame (or a row pointer past the table's end).
    const int64_t viewWidth = uint32_t(raster.ClipLimitX) >> 16, viewRows = uint32_t(raster.ClipLimitY) >> 16;
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    width = std::min(width, viewWidth - x);
    height = std::min(height, viewRows - y);
    if (height <= 0 || x >= viewWidth) return 1;
    uintptr_t start = reinterpret_cast<uintptr_t>(raster.RowTable[y]) + uintptr_t(2 * x);
    int32_t bytes = int32_t(2 * width);
    const uint32_t misalignment = start & 3;
    start -= misalignment;
    bytes += static_cast<int32_t>(misalignment);
    const uint32_t pixel = camera->backgroundPixel & 0xFFFF;
    fillRows(reinterpret_cast<uint8_t*>(start), bytes, raster.frameStride, int32_t(height), nullptr, pixel | (pixel << 16));
    return 1;
}

int32_t KX_CDECL ClearDepthRectangle(const int32_t* rect) {
    // Translucent primitives of this frame are drawn against its depths before they go.
    replayIfPending();
    if (!depthBuffer.base) return 1;
    // The rule's span: from the even pixel at or left of x, whole 32-bit words.
    const int64_t a = rect[0] & 1;
    int64_t first = int64_t(rect[0]) - a;
    int64_t bytes = ((int64_t(rect[2]) + a) * 2 + 3) & ~int64_t(3);
    int64_t top = rect[1], height = rect[3];
    if (height <= 0 || bytes <= 0) return 1;
    // A rectangle past the buffer's edges (or one whose sums overflow 32 bits) clears what lies
    // inside the buffer, never memory around it. A rectangle inside keeps the rule's bytes, the
    // pixel its rounding takes past the row's end included.
    if (first < 0) bytes += 2 * first, first = 0;
    bytes = std::min(bytes, (2 * (depthBuffer.stride / 2 - first) + 2) & ~int64_t(3));
    if (top < 0) height += top, top = 0;
    height = std::min(height, int64_t(depthBuffer.rows) - top);
    if (height <= 0 || bytes <= 0) return 1;
    const int32_t y = int32_t(top);
    uint8_t* start = reinterpret_cast<uint8_t*>(depthBuffer.base) + intptr_t(y) * depthBuffer.stride + 2 * intptr_t(first);
    // The rounding may reach one pixel past the end of a row; on the last row of the buffer that
    // pixel is not there, and the span stops at the buffer's end.
    const uint8_t* end = reinterpret_cast<uint8_t*>(depthBuffer.base) + intptr_t(depthBuffer.rows) * depthBuffer.stride;
    fillRows(start, intptr_t(bytes), depthBuffer.stride, int32_t(height), end, 0);
    return 1;
}

}  // namespace kx
