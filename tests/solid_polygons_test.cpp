// Solid-colour polygons: fan split, the eight renderers, blend rules, depth and packed spans. The
// entries' fillers against the reference fillers: member_references_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string_view>
#include <vector>

#include "host/engine_host.h"
#include "primitives/fan_split.h"
#include "primitives/renderers.h"
#include "rasterizers/solid_fillers.h"
#include "tests/raster_test_frame.h"

namespace {

using namespace kx;
using Renderer = int32_t(KX_CDECL*)(PolygonRecord*, int32_t);

// Every row of SolidMembers with its renderer and fillers.
struct Member {
    std::string_view name;
    Renderer renderer;
    SolidFeatures features;
};
const std::vector<Member> kMembers = [] {
    std::vector<Member> members;
    for (int i = 0; i < kSolidMemberCount; ++i)
        members.push_back({SolidMembers[i].name, SolidRenderers[i], SolidMembers[i].features});
    return members;
}();

constexpr uint16_t pixelOf(uint32_t r, uint32_t g, uint32_t b) { return uint16_t((r << 11) | (g << 6) | b); }
constexpr uint16_t kBackground = pixelOf(20, 10, 5);

struct SolidPolygons : ::testing::Test {
    kxtest::TestFrame frame{32, 16, kBackground};
};

TEST(FanSplit, OrderAroundVertexZeroLastEdgeFirst) {
    std::vector<host::VertexPlacement> placements(5);
    auto material = host::makeMaterial(0);
    std::vector<std::vector<int32_t>> calls;
    auto run = [&](host::Polygon& p, int32_t reversed) {
        calls.clear();
        fanSplit(p.record(), reversed, [&](PolygonRecord*, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
            calls.push_back({int32_t(a - p.vertices.data()), int32_t(b - p.vertices.data()), int32_t(c - p.vertices.data())});
        });
        return calls;
    };
    using Calls = std::vector<std::vector<int32_t>>;
    auto quad = host::makePolygon(&material->record, {placements.begin(), placements.begin() + 4});
    EXPECT_EQ(run(*quad, 0), (Calls{{0, 2, 3}, {0, 1, 2}}));
    EXPECT_EQ(run(*quad, 1), (Calls{{0, 3, 2}, {0, 2, 1}}));
    auto two = host::makePolygon(&material->record, {placements.begin(), placements.begin() + 2});
    EXPECT_EQ(run(*two, 0), (Calls{{0, 0, 1}}));
    EXPECT_EQ(run(*two, 5), (Calls{{0, 1, 0}}));

    // Fewer than two vertices: nothing is drawn and no vertex pointer is read (they are null here).
    for (int32_t count : {0, 1}) {
        auto small = host::makePolygon(&material->record, {placements.begin(), placements.begin() + count});
        auto** pointers = reinterpret_cast<VertexRecord**>(small->bytes.data() + 60);
        pointers[0] = pointers[1] = nullptr;
        EXPECT_TRUE(run(*small, 0).empty());
        for (const Member& m : kMembers) EXPECT_EQ(m.renderer(small->record(), 0), 0);
    }
}

TEST_F(SolidPolygons, CulledOrientationDrawsOnlyWhenReversed) {
    auto material = host::makeMaterial(0xFFFF, 0, 128);
    for (const Member& m : kMembers) {
        frame.fill(kBackground);
        frame.fillDepth(0);
        // (10,2) → (20,12) → (4,12) runs the other way round from the accepted (10,2) → (4,12) → (20,12).
        auto polygon = host::makePolygon(&material->record, {{10, 2, 5, 0, 0, 31, 31, 31}, {20, 12, 5, 0, 0, 31, 31, 31},
                                                             {4, 12, 5, 0, 0, 31, 31, 31}});
        EXPECT_EQ(m.renderer(polygon->record(), 0), 0);
        EXPECT_EQ(frame.countNot(kBackground), 0) << m.name;
        m.renderer(polygon->record(), 1);
        EXPECT_GT(frame.countNot(kBackground), 50) << m.name;
        EXPECT_TRUE(frame.guardsIntact()) << m.name;
    }
}

TEST_F(SolidPolygons, FlatFillsWithTheFaceLitColour) {
    auto material = host::makeMaterial(pixelOf(31, 16, 8) | 0x20);
    auto polygon = host::makePolygon(&material->record, {{2, 2}, {2, 10}, {12, 10}, {12, 2}}, 31, 15, 31);
    SolidFlat(polygon->record(), 0);
    const uint16_t lit = kxtest::litPixel(pixelOf(31, 16, 8), 31, 15, 31);
    EXPECT_EQ(frame.pixel(2, 2), lit);
    EXPECT_EQ(frame.pixel(11, 9), lit);
    EXPECT_EQ(frame.countNot(kBackground), 10 * 8);
}

TEST_F(SolidPolygons, UniformSmoothTriangleIsUniformWithBitFiveClear) {
    auto material = host::makeMaterial(pixelOf(31, 31, 31));
    auto polygon = host::makePolygon(&material->record, {{10, 1, 0, 0, 0, 20, 13, 7}, {3, 14, 0, 0, 0, 20, 13, 7},
                                                         {27, 14, 0, 0, 0, 20, 13, 7}});
    SolidSmooth(polygon->record(), 0);
    const uint16_t lit = kxtest::litPixel(pixelOf(31, 31, 31), 20, 13, 7);
    int32_t covered = 0;
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x)
            if (frame.pixel(x, y) != kBackground) {
                ++covered;
                ASSERT_EQ(frame.pixel(x, y), lit) << x << "," << y;
            }
    EXPECT_GT(covered, 100);
}

// A face shaded only from top to bottom (the demo's sky): its colour lanes keep their values along
// every row, so each row is one colour, between the lit colours of the top and the bottom
// vertices and growing darker downward; with depth the test still holds pixel by pixel.
TEST_F(SolidPolygons, SmoothFaceShadedTopToBottomFillsEachRowWithOneColour) {
    auto material = host::makeMaterial(pixelOf(31, 31, 31));
    for (Renderer r : {SolidSmooth, SolidSmoothDepth}) {
        frame.fill(kBackground);
        frame.fillDepth(40);
        frame.depthRef(9, 6) = 900;  // nearer: kept by the depth variant
        auto polygon = host::makePolygon(&material->record, {{1, 1, 300, 0, 0, 28, 24, 20}, {1, 15, 300, 0, 0, 4, 6, 8},
                                                             {31, 15, 300, 0, 0, 4, 6, 8}, {31, 1, 300, 0, 0, 28, 24, 20}});
        r(polygon->record(), 0);
        const bool depth = r == SolidSmoothDepth;
        const uint16_t top = kxtest::litPixel(pixelOf(31, 31, 31), 28, 24, 20);
        const uint16_t bottom = kxtest::litPixel(pixelOf(31, 31, 31), 4, 6, 8);
        uint16_t above = top;
        for (int32_t y = 1; y < 15; ++y) {
            const uint16_t row = frame.pixel(1, y);
            ASSERT_NE(row, kBackground) << "row " << y;
            for (int32_t x = 1; x < 31; ++x) {
                if (depth && x == 9 && y == 6) {
                    EXPECT_EQ(frame.pixel(x, y), kBackground);
                    EXPECT_EQ(frame.depthAt(x, y), 900);
                    continue;
                }
                ASSERT_EQ(frame.pixel(x, y), row) << x << "," << y;
                if (depth) {
                    ASSERT_EQ(frame.depthAt(x, y), 300) << x << "," << y;
                }
            }
            EXPECT_LE(pixelRed(row), pixelRed(above)) << "row " << y;
            EXPECT_LE(pixelBlue(row), pixelBlue(above)) << "row " << y;
            above = row;
        }
        EXPECT_LT(pixelRed(above), pixelRed(frame.pixel(1, 1)));
        EXPECT_GE(pixelRed(above), pixelRed(bottom));
        EXPECT_GE(pixelBlue(above), pixelBlue(bottom));
        EXPECT_EQ(frame.pixel(31, 5), kBackground);
    }
}

// A horizontal green ramp on a flat-top triangle: lane g = 496 × x along row 0 (pixel step
// 31 × 256 / 16), so the pixel's green is g >> 8 and its bit 5 is bit 7 of the lane.
TEST_F(SolidPolygons, SmoothGreenLaneKeepsItsHalfLevelInBitFive) {
    auto material = host::makeMaterial(pixelOf(0, 31, 0));
    // T = (16,0) bright, N = (0,0) dark, P = (0,16) dark: one run, row step 0 along the left edge.
    auto polygon = host::makePolygon(&material->record, {{16, 0, 0, 0, 0, 31, 31, 31}, {0, 0, 0, 0, 0, 0, 0, 0},
                                                         {0, 16, 0, 0, 0, 0, 0, 0}});
    SolidSmooth(polygon->record(), 0);
    int32_t halfLevels = 0;
    for (int32_t x = 0; x < 15; ++x) {  // row 0 covers 0 … 14 (right edge at 15)
        const uint32_t g = 496 * x;
        const uint16_t expected = uint16_t(((g >> 8) << 6) | (((g >> 7) & 1) << 5));
        EXPECT_EQ(frame.pixel(x, 0), expected) << "column " << x;
        halfLevels += (expected >> 5) & 1;
    }
    EXPECT_EQ(frame.pixel(15, 0), kBackground);
    EXPECT_GT(halfLevels, 3);
}

// Rule F channel by channel for a few opacities, from its definition.
TEST_F(SolidPolygons, FlatTranslucentFollowsRuleF) {
    const uint16_t backgrounds[] = {pixelOf(20, 10, 5), pixelOf(31, 31, 31), pixelOf(0, 1, 0)};
    for (uint32_t a : {0u, 1u, 77u, 128u, 254u, 255u}) {
        for (uint16_t background : backgrounds) {
            frame.fill(background);
            auto material = host::makeMaterial(pixelOf(31, 17, 3), 0, uint8_t(a));
            auto polygon = host::makePolygon(&material->record, {{1, 1}, {1, 9}, {23, 9}, {23, 1}});
            SolidFlatTranslucent(polygon->record(), 0);
            const auto channel = [&](uint32_t c, uint32_t d) { return (c * a) / 256 + (2 * d * (32767 - 128 * a)) / 65536; };
            const uint16_t expected = pixelOf(channel(31, background >> 11), channel(17, (background >> 6) & 31),
                                              channel(3, background & 31));
            for (int32_t x = 1; x < 23; ++x) ASSERT_EQ(frame.pixel(x, 5), expected) << "opacity " << a << " column " << x;
            EXPECT_EQ(frame.pixel(0, 5), background);
            EXPECT_EQ(frame.pixel(23, 5), background);
        }
    }
}

TEST_F(SolidPolygons, OpacityZeroDarkensEachNonZeroChannelByOne) {
    frame.fill(pixelOf(20, 0, 5));
    auto material = host::makeMaterial(pixelOf(31, 31, 31), 0, 0);
    auto polygon = host::makePolygon(&material->record, {{0, 0}, {0, 16}, {32, 16}, {32, 0}});
    SolidFlatTranslucent(polygon->record(), 0);
    EXPECT_EQ(frame.countNot(pixelOf(19, 0, 4)), 0);
    EXPECT_TRUE(frame.guardsIntact());
}

// Rule S for a uniform colour, where every pixel of a row has the same lane values, from its definition.
TEST_F(SolidPolygons, SmoothTranslucentFollowsRuleS) {
    for (uint32_t a : {0u, 60u, 128u, 255u}) {
        frame.fill(kBackground);
        auto material = host::makeMaterial(pixelOf(31, 31, 31), 0, uint8_t(a));
        auto polygon = host::makePolygon(&material->record, {{1, 1, 0, 0, 0, 25, 12, 31}, {1, 9, 0, 0, 0, 25, 12, 31},
                                                             {23, 9, 0, 0, 0, 25, 12, 31}, {23, 1, 0, 0, 0, 25, 12, 31}});
        SolidSmoothTranslucent(polygon->record(), 0);
        const int32_t ws = 128 * a, wd = 2047 - 8 * a;
        const auto channel = [&](int32_t lit, int32_t d) {
            const int32_t source = ((lit * 256 * ws) >> 16) * 16;
            return uint32_t(((d * wd + source) & 0xFFFF) >> 11);
        };
        const uint16_t expected = pixelOf(channel(25, 20), channel(12, 10), channel(31, 5));
        for (int32_t x = 1; x < 23; ++x) ASSERT_EQ(frame.pixel(x, 4), expected) << "opacity " << a << " column " << x;
        if (a == 255) {
            EXPECT_EQ(expected, pixelOf(24, 11, 30));  // nearly opaque: one step below the source
        }
    }
}

TEST_F(SolidPolygons, TranslucentDepthVariantsWriteDepth) {
    for (Renderer r : {SolidFlatTranslucentDepth, SolidSmoothTranslucentDepth}) {
        frame.fill(kBackground);
        frame.fillDepth(40);
        frame.depthRef(5, 5) = 900;  // nearer: kept, pixel untouched
        auto material = host::makeMaterial(pixelOf(31, 31, 31), 0, 100);
        auto polygon = host::makePolygon(&material->record, {{2, 2, 300, 0, 0, 31, 31, 31}, {2, 12, 300, 0, 0, 31, 31, 31},
                                                             {22, 12, 300, 0, 0, 31, 31, 31}, {22, 2, 300, 0, 0, 31, 31, 31}});
        r(polygon->record(), 0);
        EXPECT_EQ(frame.depthAt(3, 3), 300);
        EXPECT_EQ(frame.depthAt(21, 11), 300);
        EXPECT_NE(frame.pixel(3, 3), kBackground);
        EXPECT_EQ(frame.depthAt(5, 5), 900);
        EXPECT_EQ(frame.pixel(5, 5), kBackground);
        EXPECT_EQ(frame.depthAt(22, 5), 40);
    }
}

TEST_F(SolidPolygons, EqualDepthRejectedByFlatAcceptedByPackedVariants) {
    auto material = host::makeMaterial(pixelOf(31, 31, 31), RenderDepthBias, 200);
    for (const Member& m : kMembers) {
        if (!m.features.usesDepth()) continue;
        frame.fill(kBackground);
        frame.fillDepth(255 + 64);  // exactly the biased depth of the polygon
        auto polygon = host::makePolygon(&material->record, {{2, 2, 64, 0, 0, 31, 31, 31}, {2, 12, 64, 0, 0, 31, 31, 31},
                                                             {22, 12, 64, 0, 0, 31, 31, 31}});
        m.renderer(polygon->record(), 0);
        if (m.features.depth == Depth::PassGreater) EXPECT_EQ(frame.countNot(kBackground), 0) << m.name;
        else EXPECT_GT(frame.countNot(kBackground), 80) << m.name;
    }
}

// A span of one pixel inside an aligned group changes only that pixel, whatever the row alignment.
TEST(SolidPackedSpans, OnePixelSpanChangesOnlyThatPixel) {
    for (int32_t rowOffset = 0; rowOffset < 4; ++rowOffset) {
        for (const Member& m : kMembers) {
            kxtest::TestFrame frame{24, 8, kBackground, rowOffset};
            auto material = host::makeMaterial(pixelOf(31, 31, 31), 0, 90);
            // Row 0 of (5,0), (5,4), (9,4) covers column 5 only.
            auto polygon = host::makePolygon(&material->record, {{5, 0, 9, 0, 0, 31, 3, 17}, {5, 4, 9, 0, 0, 10, 31, 2},
                                                                 {9, 4, 9, 0, 0, 0, 0, 31}});
            m.renderer(polygon->record(), 0);
            for (int32_t x = 0; x < frame.width; ++x)
                if (x != 5) {
                    EXPECT_EQ(frame.pixel(x, 0), kBackground) << m.name << " offset " << rowOffset << " x " << x;
                }
            EXPECT_NE(frame.pixel(5, 0), kBackground) << m.name;
            EXPECT_TRUE(frame.guardsIntact()) << m.name << " offset " << rowOffset;
        }
    }
}

// Calls an entry the way a host with 4-byte stack alignment may: the stack at the call is
// 16-byte aligned plus 16 - Offset - 8 (Offset 8 is the aligned call of the i386 ABI).
template <int Offset>
int32_t callWithStackOffset(Renderer renderer, PolygonRecord* polygon, int32_t reversed) {
    int32_t result;
    asm volatile(
        "mov %%esp, %%edi\n\t"
        "and $-16, %%esp\n\t"
        "sub %[offset], %%esp\n\t"
        "push %[reversed]\n\t"
        "push %[polygon]\n\t"
        "call *%[renderer]\n\t"
        "mov %%edi, %%esp\n\t"
        : "=a"(result)
        : [renderer] "r"(renderer), [polygon] "r"(polygon), [reversed] "r"(reversed), [offset] "i"(Offset)
        : "edi", "ecx", "edx", "memory", "cc");
    return result;
}

// The entries run SSE2 code that keeps 16-byte values on the stack; they realign it themselves, so
// a host calling with a stack aligned to 4 bytes only draws the same picture.
// Draws a triangle through an entry called with each misaligned stack; exits 0 when it was drawn.
[[noreturn]] void drawWithMisalignedStacks(Renderer renderer) {
    kxtest::TestFrame frame{40, 24, kBackground};
    auto material = host::makeMaterial(pixelOf(31, 31, 31), 0, 90);
    auto polygon = host::makePolygon(&material->record, {{10, 1, 9, 0, 0, 20, 13, 7}, {3, 20, 9, 0, 0, 2, 31, 7},
                                                         {37, 22, 9, 0, 0, 31, 3, 29}});
    callWithStackOffset<0>(renderer, polygon->record(), 0);
    callWithStackOffset<4>(renderer, polygon->record(), 0);
    callWithStackOffset<12>(renderer, polygon->record(), 0);
    std::exit(frame.countNot(kBackground) > 200 ? 0 : 1);
}

// The entries run SSE2 code that keeps 16-byte values on the stack; they realign it themselves, so
// a host calling with a stack aligned to 4 bytes only draws as well.
TEST(SolidPackedSpans, EntriesDrawWithAStackAlignedToFourBytes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Member& m : kMembers) EXPECT_EXIT(drawWithMisalignedStacks(m.renderer), ::testing::ExitedWithCode(0), "") << m.name;
}

}  // namespace
