// The background fill and the DepthBuffer clear against their rule, for every x and width of a
// small frame and depth buffer at every even alignment of the buffer, with every choice of
// stores (the rule's own, 16-byte SSE2, 32-byte AVX where the processor has it), with guard words
// around the buffer: the wide stores and the joining of rows that meet must write exactly the
// bytes of the rule's 32-bit words and half words, no more, no fewer.
#include <gtest/gtest.h>

#include <vector>

#include "camera_record.h"
#include "display/frame_fill.h"
#include "display/frame_update.h"
#include "entry/cpu_features.h"
#include "raster/depth_buffer.h"
#include "raster/raster_state.h"

namespace {

constexpr uint16_t kGuard = 0xDEAD, kOld = 0x5A5A;
constexpr int32_t kGuardWords = 40;  // at least this many before and after the buffer

// Bytes of one row that the rule writes: whole words and a half word, or half words.
int32_t ruleBytes(int32_t bytes) {
    if (bytes <= 0) return 0;
    return bytes > 16 ? 4 * (bytes / 4) + 2 * ((bytes & 3) / 2) : 2 * (bytes / 2);
}

// 16-bit words with guards on both sides; the buffer starts `shift` bytes past a 32-byte boundary.
struct GuardedWords {
    std::vector<uint16_t> store;
    uint16_t* base;
    GuardedWords(size_t words, int32_t shift) : store(words + 2 * kGuardWords + 32, kGuard) {
        uintptr_t a = reinterpret_cast<uintptr_t>(store.data() + kGuardWords);
        a = (a + 31) & ~uintptr_t(31);
        base = reinterpret_cast<uint16_t*>(a + uintptr_t(shift));
    }
    size_t index(const void* p) const { return size_t(reinterpret_cast<const uint16_t*>(p) - store.data()); }
};

std::vector<kx::FillStores> everyStores() {
    std::vector<kx::FillStores> all = {kx::FillStores::Narrow, kx::FillStores::Sse2};
    if (kx::hostSupportsAvx()) all.push_back(kx::FillStores::Avx);
    return all;
}

struct RestoreStores {
    kx::FillStores saved = kx::fillStores();
    ~RestoreStores() { kx::useFillStores(saved); }
};

TEST(FrameClearRule, FillWritesTheRuleBytesAtEveryXWidthAndAlignment) {
    constexpr int32_t kWidth = 72, kRows = 3;
    RestoreStores restore;
    CameraRecord camera{};
    camera.backgroundPixel = 0xFFFF0000u | 0x7BEF;
    for (kx::FillStores stores : everyStores()) {
        kx::useFillStores(stores);
        for (int32_t pad : {0, 4}) {  // rows that meet, and rows with room between them
            const int32_t pitch = kWidth + pad;
            for (int32_t shift = 0; shift < 32; shift += 2) {
                GuardedWords frame(size_t(kRows) * pitch, shift);
                uint8_t* rows[kRows];
                for (int32_t y = 0; y < kRows; ++y) rows[y] = reinterpret_cast<uint8_t*>(frame.base + y * pitch);
                kx::raster.RowTable = rows;
                kx::raster.frameStride = 2 * pitch;
                kx::raster.ClipLimitX = kWidth << 16;
                kx::raster.ClipLimitY = kRows << 16;
                for (int32_t x = 0; x < kWidth; ++x) {
                    for (int32_t width = -1; width <= kWidth - x; ++width) {
                        std::vector<uint16_t> expected(frame.store.size(), kGuard);
                        for (int32_t i = 0; i < kRows * pitch; ++i) frame.base[i] = kOld;
                        for (int32_t i = 0; i < kRows * pitch; ++i) expected[frame.index(frame.base + i)] = kOld;
                        const int32_t rect[4] = {x, 1, width, 2};
                        for (int32_t y = 1; y < 3; ++y) {
                            const uintptr_t start = reinterpret_cast<uintptr_t>(rows[y]) + 2 * x;
                            const uintptr_t m = start & 3;
                            const size_t first = frame.index(reinterpret_cast<void*>(start - m));
                            for (int32_t i = 0; i < ruleBytes(2 * width + int32_t(m)) / 2; ++i) expected[first + i] = 0x7BEF;
                        }
                        kx::FillRectangle(&camera, rect);
                        for (size_t i = 0; i < expected.size(); ++i)
                            ASSERT_EQ(frame.store[i], expected[i])
                                << "stores " << int(stores) << " pad " << pad << " shift " << shift << " x " << x
                                << " width " << width << " word " << (long(i) - long(frame.index(frame.base)));
                    }
                }
            }
        }
    }
    kx::raster.RowTable = nullptr;
}

// Rectangles past the viewport's edges, or with sums past 32 bits: the fill covers the part
// inside the viewport (by the rule, from the even pixel at or left of x), never a pixel around it
// nor a row pointer past the table's end.
TEST(FrameClearRule, FillPastTheViewportStaysInsideIt) {
    constexpr int32_t kWidth = 21, kRows = 5, kPitch = 24;
    constexpr int32_t kMax = 0x7FFFFFFF, kMin = -0x7FFFFFFF - 1;
    CameraRecord camera{};
    camera.backgroundPixel = 0x7BEF;
    struct Case { int32_t x, y, width, height; int32_t left, top, right, bottom; };  // expected, right/bottom exclusive
    const Case cases[] = {
        {-4, -3, kWidth + 8, kRows + 6, 0, 0, kWidth, kRows},
        {-1, 0, kMax, kMax, 0, 0, kWidth, kRows},
        {kMin, kMin, kMax, kMax, 0, 0, 0, 0},
        {0, kMin, kWidth, kMax, 0, 0, 0, 0},
        {kWidth, 0, 4, kRows, 0, 0, 0, 0},
        {kWidth - 3, kRows - 1, kMax, kMax, kWidth - 3, kRows - 1, kWidth, kRows},
        {kMax, kMax, kMax, kMax, 0, 0, 0, 0},
        {-100, 2, 50, 1, 0, 0, 0, 0},
        {3, kRows, 4, 10, 0, 0, 0, 0},
        {5, 1, 40, 2, 4, 1, kWidth, 3},  // an odd x fills the pixel on its left, as inside
    };
    for (const Case& c : cases) {
        GuardedWords frame(size_t(kRows) * kPitch, 0);
        uint8_t* rows[kRows];
        for (int32_t y = 0; y < kRows; ++y) rows[y] = reinterpret_cast<uint8_t*>(frame.base + y * kPitch);
        kx::raster.RowTable = rows;
        kx::raster.frameStride = 2 * kPitch;
        kx::raster.ClipLimitX = kWidth << 16;
        kx::raster.ClipLimitY = kRows << 16;
        for (int32_t i = 0; i < kRows * kPitch; ++i) frame.base[i] = kOld;
        const int32_t rect[4] = {c.x, c.y, c.width, c.height};
        kx::FillRectangle(&camera, rect);
        const size_t first = frame.index(frame.base);
        for (size_t i = 0; i < frame.store.size(); ++i) {
            const long at = long(i) - long(first);
            const bool inside = at >= 0 && at < kRows * kPitch;
            const long x = at % kPitch, y = at / kPitch;
            const bool filled = inside && x >= c.left && x < c.right && y >= c.top && y < c.bottom;
            ASSERT_EQ(frame.store[i], filled ? 0x7BEF : inside ? kOld : kGuard)
                << c.x << " " << c.y << " " << c.width << " " << c.height << " word " << at;
        }
    }
    kx::raster.RowTable = nullptr;
}

TEST(FrameClearRule, DepthClearWritesTheRuleBytesAtEveryXWidthAndAlignment) {
    constexpr int32_t kRows = 3;
    RestoreStores restore;
    const kx::DepthBufferState saved = kx::depthBuffer;
    for (kx::FillStores stores : everyStores()) {
        kx::useFillStores(stores);
        for (int32_t bufferWidth : {56, 57}) {  // rows of an odd width alternate their alignment
            for (int32_t shift = 0; shift < 32; shift += 2) {
                GuardedWords depth(size_t(kRows) * bufferWidth, shift);
                kx::depthBuffer = {depth.base, 2 * bufferWidth, kRows};
                for (int32_t row = 0; row < kRows; ++row) {
                    for (int32_t x = 0; x < bufferWidth; ++x) {
                        for (int32_t width = -1; width <= bufferWidth - x; ++width) {
                            for (int32_t i = 0; i < kRows * bufferWidth; ++i) depth.base[i] = kOld;
                            std::vector<uint16_t> expected(depth.store.begin(), depth.store.end());
                            const int32_t a = x & 1, bytes = ((width + a) * 2 + 3) & ~3;
                            for (int32_t y = row; y < kRows; ++y)
                                for (int32_t i = 0; i < ruleBytes(bytes) / 2; ++i) {
                                    const int32_t at = y * bufferWidth + x - a + i;
                                    if (at < kRows * bufferWidth) expected[depth.index(depth.base + at)] = 0;  // stops at the end
                                }
                            const int32_t rect[4] = {x, row, width, kRows - row};
                            kx::ClearDepthRectangle(rect);
                            for (size_t i = 0; i < expected.size(); ++i)
                                ASSERT_EQ(depth.store[i], expected[i])
                                    << "stores " << int(stores) << " buffer width " << bufferWidth << " shift " << shift
                                    << " row " << row << " x " << x << " width " << width << " word "
                                    << (long(i) - long(depth.index(depth.base)));
                        }
                    }
                }
            }
        }
    }
    kx::depthBuffer = saved;
}

// Rectangles past the buffer's edges, or with sums past 32 bits: the guards around the buffer
// stay as they were, and a rectangle over the whole buffer clears every depth in it.
TEST(FrameClearRule, DepthClearPastTheBufferStaysInsideIt) {
    constexpr int32_t kWidth = 21, kRows = 5;
    constexpr int32_t kMax = 0x7FFFFFFF, kMin = -0x7FFFFFFF - 1;
    const kx::DepthBufferState saved = kx::depthBuffer;
    struct Case { int32_t x, y, width, height; bool clearsAll; };
    const Case cases[] = {
        {-4, -3, kWidth + 8, kRows + 6, true}, {-1, 0, kMax, kMax, true},
        {kMin, kMin, kMax, kMax, false},       {0, kMin, kWidth, kMax, false},
        {kWidth, 0, 4, kRows, false},          {kWidth - 1, kRows - 1, kMax, kMax, false},
        {kMax, kMax, kMax, kMax, false},       {-100, 2, 50, 1, false},
        {3, kRows, 4, 10, false},              {kMin + 1, 0, kMax, 1, false},
    };
    for (const Case& c : cases) {
        GuardedWords depth(size_t(kRows) * kWidth, 2);
        kx::depthBuffer = {depth.base, 2 * kWidth, kRows};
        for (int32_t i = 0; i < kRows * kWidth; ++i) depth.base[i] = kOld;
        const int32_t rect[4] = {c.x, c.y, c.width, c.height};
        kx::ClearDepthRectangle(rect);
        const size_t first = depth.index(depth.base), last = first + size_t(kRows) * kWidth;
        for (size_t i = 0; i < depth.store.size(); ++i) {
            const bool inside = i >= first && i < last;
            if (!inside) {
                ASSERT_EQ(depth.store[i], kGuard) << c.x << " " << c.y << " " << c.width << " " << c.height;
            } else if (c.clearsAll) {
                ASSERT_EQ(depth.store[i], 0) << c.x << " " << c.y << " word " << i - first;
            }
        }
    }
    kx::depthBuffer = saved;
}

// A processor played for the AVX check: every flag toggles, leaf 1 reports `ecx`.
struct Play {
    static uint32_t flags() { return 0; }
    static uint32_t reload(uint32_t value) { return value; }  // every flag toggles
    static kx::CpuidResult query(uint32_t leaf) { return leaf == 0 ? kx::CpuidResult{1, 0, 0, 0} : kx::CpuidResult{0, 0, ecx, kx::kFeatureSse2 | kx::kFeatureMmx}; }
    static uint64_t xcr0() { return saved; }
    static inline uint32_t ecx = 0;
    static inline uint64_t saved = 0;
};
// A processor without AVX, or an OS that does not save its registers, keeps the SSE2 stores.
TEST(FrameClearRule, AvxNeedsTheProcessorAndTheOs) {
    const kx::Processor p = {Play::flags, Play::reload, Play::query};
    struct Case {
        uint32_t ecx;
        uint64_t xcr0;
        bool avx;
    } cases[] = {
        {kx::kFeatureAvx | kx::kFeatureOsSavesExtended, 0x7, true},
        {kx::kFeatureAvx | kx::kFeatureOsSavesExtended, 0x3, false},  // YMM state not saved
        {kx::kFeatureAvx, 0x7, false},                                // no OSXSAVE: XCR0 is not read
        {kx::kFeatureOsSavesExtended, 0x7, false},
    };
    for (const Case& c : cases) {
        Play::ecx = c.ecx, Play::saved = c.xcr0;
        EXPECT_EQ(kx::supportsAvx(p, Play::xcr0), c.avx) << std::hex << c.ecx << " " << c.xcr0;
    }
}

}  // namespace

// Byte shuffles count where leaf 1 reports them; they need no state beyond the XMM registers.
TEST(FrameClearRule, ByteShufflesNeedOnlyTheProcessor) {
    const kx::Processor p = {Play::flags, Play::reload, Play::query};
    Play::saved = 0;
    for (const auto& [ecx, shuffles] : {std::pair{kx::kFeatureSsse3, true}, std::pair{0u, false},
                                        std::pair{kx::kFeatureAvx | kx::kFeatureOsSavesExtended, false}}) {
        Play::ecx = ecx;
        EXPECT_EQ(kx::supportsSsse3(p), shuffles) << std::hex << ecx;
    }
}
