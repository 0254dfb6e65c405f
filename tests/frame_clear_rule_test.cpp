// The background fill and the DepthBuffer clear against their rule, for every x and width of a
// small frame and depth buffer at every even alignment of the buffer, with guard words around
// it and between the frame rows: the wide stores must write exactly the bytes of the rule's
// 32-bit words and half words, no more, no fewer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera_record.h"
#include "display/frame_update.h"
#include "display/span_inputs.h"
#include "raster/depth_buffer.h"
#include "raster/raster_state.h"

namespace {

constexpr uint16_t kGuard = 0xDEAD, kOld = 0x5A5A;
constexpr int32_t kGuardWords = 24;  // before and after the buffer

// The byte range [first, first + count) of one row that the rule writes, for a long or short span.
int32_t ruleBytes(int32_t bytes) {
    return bytes > 16 ? 4 * (bytes / 4) + 2 * ((bytes & 3) / 2) : 2 * (bytes / 2);
}

// 16-bit words with guards on both sides, the usable part starting `shift` bytes past a 16-byte
// boundary.
struct GuardedWords {
    std::vector<uint16_t> store;
    uint16_t* base;
    GuardedWords(size_t words, int32_t shift) : store(words + 2 * kGuardWords + 16, kGuard) {
        uintptr_t a = reinterpret_cast<uintptr_t>(store.data() + kGuardWords);
        a = (a + 15) & ~uintptr_t(15);
        base = reinterpret_cast<uint16_t*>(a + uintptr_t(shift));
    }
};

TEST(FrameClearRule, FillWritesTheRuleBytesAtEveryXWidthAndAlignment) {
    constexpr int32_t kWidth = 44, kRows = 3, kPad = 4;  // kPad guard pixels between rows
    constexpr int32_t kStride = 2 * (kWidth + kPad);
    CameraRecord camera{};
    camera.backgroundPixel = 0xFFFF0000u | 0x7BEF;
    for (int32_t shift = 0; shift < 16; shift += 2) {
        GuardedWords frame(size_t(kRows) * (kWidth + kPad) + kPad, shift);
        uint16_t* first = frame.base + kPad;
        uint8_t* rows[kRows];
        for (int32_t y = 0; y < kRows; ++y) rows[y] = reinterpret_cast<uint8_t*>(first + y * (kWidth + kPad));
        kx::raster.RowTable = rows;
        kx::spanInputs.frameStride = kStride;
        for (int32_t x = 0; x < kWidth; ++x) {
            for (int32_t width = -1; width <= kWidth - x; ++width) {
                for (int32_t y = 0; y < kRows; ++y)
                    for (int32_t i = -kPad; i < kWidth; ++i) first[y * (kWidth + kPad) + i] = kOld;
                const int32_t rect[4] = {x, 1, width, 2};
                kx::FillRectangle(&camera, rect);
                // Expected: the rule on pixel indices relative to the frame rows.
                const uintptr_t start = reinterpret_cast<uintptr_t>(rows[1]) + 2 * x;
                const int32_t m = int32_t(start & 3);
                const int32_t from = x - m / 2, count = width > 0 || m ? ruleBytes(2 * width + m) / 2 : 0;
                for (int32_t y = 0; y < kRows; ++y) {
                    for (int32_t i = -kPad; i < kWidth; ++i) {
                        const bool filled = y >= 1 && i >= from && i < from + count;
                        ASSERT_EQ(first[y * (kWidth + kPad) + i], filled ? 0x7BEF : kOld)
                            << "shift " << shift << " x " << x << " width " << width << " row " << y << " pixel " << i;
                    }
                }
            }
        }
        for (int32_t i = 0; i < kGuardWords; ++i) ASSERT_EQ(frame.store[i], kGuard) << "guard before, shift " << shift;
        for (size_t i = frame.store.size() - kGuardWords; i < frame.store.size(); ++i)
            ASSERT_EQ(frame.store[i], kGuard) << "guard after, shift " << shift;
    }
    kx::raster.RowTable = nullptr;
}

TEST(FrameClearRule, DepthClearWritesTheRuleBytesAtEveryXWidthAndAlignment) {
    constexpr int32_t kRows = 3;
    const kx::DepthBufferState saved = kx::depthBuffer;
    for (int32_t bufferWidth : {40, 41}) {  // rows of an odd width alternate their alignment
        for (int32_t shift = 0; shift < 16; shift += 2) {
            GuardedWords depth(size_t(kRows) * bufferWidth, shift);
            kx::depthBuffer = {depth.base, 2 * bufferWidth, kRows};
            for (int32_t row = 0; row < kRows; ++row) {
                for (int32_t x = 0; x < bufferWidth; ++x) {
                    for (int32_t width = -1; width <= bufferWidth - x; ++width) {
                        for (int32_t i = 0; i < kRows * bufferWidth; ++i) depth.base[i] = kOld;
                        const int32_t rect[4] = {x, row, width, kRows - row};
                        kx::ClearDepthRectangle(rect);
                        const int32_t a = x & 1, bytes = ((width + a) * 2 + 3) & ~3;
                        const int32_t count = bytes > 0 ? ruleBytes(bytes) / 2 : 0;
                        std::vector<bool> cleared(size_t(kRows) * bufferWidth, false);
                        for (int32_t y = row; y < kRows; ++y)
                            for (int32_t i = 0; i < count; ++i) {
                                const int32_t at = y * bufferWidth + x - a + i;
                                if (at < kRows * bufferWidth) cleared[at] = true;  // the span stops at the buffer's end
                            }
                        for (int32_t i = 0; i < kRows * bufferWidth; ++i)
                            ASSERT_EQ(depth.base[i], cleared[i] ? 0 : kOld)
                                << "buffer width " << bufferWidth << " shift " << shift << " row " << row << " x " << x
                                << " width " << width << " pixel " << i;
                    }
                }
            }
            for (int32_t i = 0; i < kGuardWords; ++i) ASSERT_EQ(depth.store[i], kGuard);
            for (size_t i = depth.store.size() - kGuardWords; i < depth.store.size(); ++i)
                ASSERT_EQ(depth.store[i], kGuard) << "guard after, width " << bufferWidth << " shift " << shift;
        }
    }
    kx::depthBuffer = saved;
}

}  // namespace
