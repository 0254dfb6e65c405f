// The two full-frame operations of every frame: the background fill and the DepthBuffer clear.
// Long spans are written with aligned 16-byte stores between half-word ends; the bytes written
// are those of the 32-bit word rule (words along spans longer than 16 bytes, half words else).
#include <emmintrin.h>

#include "camera_record.h"
#include "display/frame_update.h"
#include "display/span_inputs.h"
#include "primitives/deferred_queue.h"
#include "raster/depth_buffer.h"

namespace kx {
namespace {

// Depth rows of an odd width do not start on a word boundary, so narrow stores are not assumed
// aligned (the processor takes them as they come).
using Word = uint32_t __attribute__((may_alias, aligned(1)));
using Half = uint16_t __attribute__((may_alias, aligned(1)));

constexpr int32_t kLongSpan = 16;  // bytes; longer spans are written in 32-bit words or wider
constexpr uintptr_t kWide = 16;    // bytes of one aligned SSE2 store

// The rule's own row, store for store: bytes > 16 as whole words and a trailing half word,
// otherwise as half words, after touching each 16-byte stretch of a long span.
void fillRowNarrow(uint8_t* row, int32_t bytes, uint32_t pair) {
    if (bytes > kLongSpan) {
        for (int32_t offset = 0; offset < bytes; offset += 16) __builtin_prefetch(row + offset, 1);
        Word* words = reinterpret_cast<Word*>(row);
        const int32_t wordCount = bytes / 4;
        for (int32_t i = 0; i < wordCount; ++i) words[i] = pair;
        Half* tail = reinterpret_cast<Half*>(row + 4 * wordCount);
        for (int32_t i = 0; i < (bytes & 3) / 2; ++i) tail[i] = static_cast<uint16_t>(pair);
    } else {
        Half* halves = reinterpret_cast<Half*>(row);
        for (int32_t i = 0; i < bytes / 2; ++i) halves[i] = static_cast<uint16_t>(pair);
    }
}

// The same bytes as fillRowNarrow: the pair holds one pixel twice, so a store of any width on an
// even address writes what the words and half words would. Half words up to a 16-byte boundary,
// aligned 16-byte stores, then half words for the rest. A row on an odd address (never the case
// for 16-bit pixels, but a host's rows are its own) keeps the narrow stores.
void fillRow(uint8_t* row, int32_t bytes, uint32_t pair) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(row);
    if (bytes <= int32_t(2 * kWide) || (address & 1)) return fillRowNarrow(row, bytes, pair);
    const int32_t even = bytes & ~1;  // an odd byte count leaves its last byte alone
    uint8_t* const end = row + even;
    const uint16_t pixel = static_cast<uint16_t>(pair);
    uint8_t* p = row;
    for (; reinterpret_cast<uintptr_t>(p) & (kWide - 1); p += 2) *reinterpret_cast<Half*>(p) = pixel;
    const __m128i wide = _mm_set1_epi32(static_cast<int32_t>(pair));
    uint8_t* const wideEnd = row + ((address + even) & ~(kWide - 1)) - address;
    for (; p + 4 * kWide <= wideEnd; p += 4 * kWide) {
        __m128i* q = reinterpret_cast<__m128i*>(p);
        _mm_store_si128(q, wide);
        _mm_store_si128(q + 1, wide);
        _mm_store_si128(q + 2, wide);
        _mm_store_si128(q + 3, wide);
    }
    for (; p < wideEnd; p += kWide) _mm_store_si128(reinterpret_cast<__m128i*>(p), wide);
    for (; p < end; p += 2) *reinterpret_cast<Half*>(p) = pixel;
}

}  // namespace

int32_t KX_CDECL FillRectangle(CameraRecord* camera, const int32_t* rect) {
    const int32_t x = rect[0], y = rect[1], width = rect[2], height = rect[3];
    if (height <= 0 || !raster.RowTable) return 1;
    uintptr_t start = reinterpret_cast<uintptr_t>(raster.RowTable[y]) + uintptr_t(2 * x);
    int32_t bytes = 2 * width;
    const uint32_t misalignment = start & 3;
    start -= misalignment;
    bytes += static_cast<int32_t>(misalignment);
    const uint32_t pixel = camera->backgroundPixel & 0xFFFF;
    const uint32_t pair = pixel | (pixel << 16);
    for (int32_t row = 0; row < height; ++row) {
        fillRow(reinterpret_cast<uint8_t*>(start), bytes, pair);
        start += uintptr_t(intptr_t(spanInputs.frameStride));
    }
    return 1;
}

int32_t KX_CDECL ClearDepthRectangle(const int32_t* rect) {
    // Translucent primitives of this frame are drawn against its depths before they go.
    replayIfPending();
    const int32_t x = rect[0], y = rect[1], width = rect[2], height = rect[3];
    const int32_t a = x & 1;
    const int32_t bytes = ((width + a) * 2 + 3) & ~3;
    if (height <= 0 || bytes <= 0 || !depthBuffer.base) return 1;
    uint8_t* start = reinterpret_cast<uint8_t*>(depthBuffer.base) + intptr_t(y) * depthBuffer.stride + 2 * (x - a);
    // The rounding may reach one pixel past the end of a row; on the last row of the buffer that
    // pixel is not there, and the span stops at the buffer's end.
    const uint8_t* end = reinterpret_cast<uint8_t*>(depthBuffer.base) + intptr_t(depthBuffer.rows) * depthBuffer.stride;
    for (int32_t row = 0; row < height && start < end; ++row) {
        const intptr_t room = end - start;
        fillRow(start, room < bytes ? static_cast<int32_t>(room) : bytes, 0);
        start += depthBuffer.stride;
    }
    return 1;
}

}  // namespace kx
