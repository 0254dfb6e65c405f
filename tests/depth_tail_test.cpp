// Equal depths, from an expectation that needs no depth code: a member whose rule passes equal
// depths draws over a DepthBuffer holding the triangle's own depth exactly what it draws over an
// empty one (the last pixels of every span, done one by one after the groups of eight, included);
// a member whose rule rejects them draws nothing there. Every depth-tested member, on triangles
// whose spans end at every position within a group of eight.
#include <gtest/gtest.h>

#include "tests/textured_test_support.h"

namespace {

using namespace kx;

TEST(DepthTails, EqualDepthsPassOrFailToTheLastPixelOfEverySpan) {
    const std::vector<std::vector<host::VertexPlacement>> triangles = {
        {{1, 1, 300, 0, 0, 31, 31, 31, 5}, {9, 60, 300, 0.3, 2, 31, 31, 31, 5}, {120, 7, 300, 2, 0.4, 31, 31, 31, 5}},
        {{3, 2, 300, 0, 0, 20, 25, 31, 9}, {70, 61, 300, 1, 1, 20, 25, 31, 9}, {126, 30, 300, 2, 0, 20, 25, 31, 9}},
    };
    for (int m = 0; m < kMemberCount; ++m) {
        const Member& member = Members[m];
        if (!member.features.usesDepth()) continue;
        const int32_t size = member.features.texture == TextureSize::Texels16 ? 16 : 128;
        auto material = kxtest::solidTexture(size, 0xFFDF, 0, 160);
        const TriangleRasterizer entry = memberEntry(static_cast<MemberId>(m));
        for (const auto& placement : triangles) {
            SCOPED_TRACE(testing::Message() << member.name);
            auto polygon = host::makePolygon(&material->record, placement, 31, 31, 31);
            kxtest::TestFrame empty(128, 64, 0x4210);
            kxtest::drawTriangle(entry, *polygon);
            const int32_t drawn = empty.countNot(0x4210);
            ASSERT_GT(drawn, 1000);
            kxtest::TestFrame level(128, 64, 0x4210);
            level.fillDepth(300);
            kxtest::drawTriangle(entry, *polygon);
            ASSERT_TRUE(level.guardsIntact());
            if (member.features.depth == Depth::PassGreaterOrEqual) {
                ASSERT_TRUE(level.frame == empty.frame) << "equal depths must pass like a cleared buffer";
                for (int32_t y = 0; y < 64; ++y)
                    for (int32_t x = 0; x < 128; ++x)
                        ASSERT_EQ(level.depthAt(x, y), empty.depthAt(x, y) ? empty.depthAt(x, y) : 300) << x << ", " << y;
            } else {
                ASSERT_EQ(level.countNot(0x4210), 0) << "equal depths must fail";
            }
        }
    }
}

}  // namespace
