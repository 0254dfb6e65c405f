// Two rules every member with the feature keeps, over the rows of the member tables: an incoming
// depth equal to the stored one passes or fails as the row's depth rule says (textured members and
// solid fillers), and a transparent texel leaves pixel and depth alone (textured members).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rasterizers/member_table.h"
#include "rasterizers/solid_fillers.h"
#include "tests/textured_test_support.h"

namespace {

using namespace kx;

constexpr uint16_t kBackground = 0x1234;

// No texel made here is zero: the OR sets bits 14, 9 and 4 whatever the product leaves. For u + v
// = 15 the product is 0x84210, and the cast keeps 0x4210. A zero would count as transparent and
// leave holes in the triangle.
uint16_t brightTexel(int32_t u, int32_t v) { return static_cast<uint16_t>(0x8421 * (1 + ((u + v) & 15)) | 0x4210); }

// A large triangle at one depth (whole units), with view depths for the perspective members.
std::vector<host::VertexPlacement> triangleAt(double z) {
    // The corners enclose about 1211 pixels and stay inside the 64 by 48 frame, so the limit of
    // 500 drawn pixels leaves ample room. The point (20, 25), where both tests read the depth,
    // lies well inside.
    return {{.x = 3, .y = 1, .z = z, .u = 0.1, .v = 0.05, .red = 31, .green = 31, .blue = 31, .viewDepth = 2},
            {.x = 9, .y = 45, .z = z, .u = 0.3, .v = 0.9, .red = 31, .green = 31, .blue = 31, .viewDepth = 9},
            {.x = 62, .y = 30, .z = z, .u = 1.6, .v = 0.4, .red = 31, .green = 31, .blue = 31, .viewDepth = 30}};
}

struct Row {
    std::string name;
    TriangleRasterizer entry;
    Depth depth;
    bool textured, small;
};

// Brings the textured members and the solid fillers into one list of the same shape, so a test can
// loop over both. The loop index is cast straight to a MemberId, so table order and id order must
// agree.
std::vector<Row> everyRow() {
    std::vector<Row> rows;
    for (int i = 0; i < kMemberCount; ++i) {
        const MemberFeatures& f = Members[i].features;
        rows.push_back({std::string(Members[i].name), memberEntry(MemberId(i)), f.depth, true,
                        f.texture == TextureSize::Texels16});
    }
    for (int i = 0; i < kSolidMemberCount; ++i)
        rows.push_back({std::string(SolidMembers[i].name), SolidFillerEntries.entry[i], SolidMembers[i].features.depth,
                        false, false});
    return rows;
}

// Polygons are built on the address of the record in this material, so a caller keeps the result
// in a local until its drawing is over.
std::unique_ptr<host::Material> materialFor(const Row& row, uint16_t (*texel)(int32_t, int32_t)) {
    if (!row.textured) return host::makeMaterial(0xFFFF, 0, 255);
    return host::makeTexturedMaterial(row.small ? 16 : 128, texel, row.small ? RenderSmallTexture : 0, 255);
}

TEST(MemberRules, EqualDepthPassesOrFailsAsEachRowSays) {
    int tested = 0;
    for (const Row& row : everyRow()) {
        if (row.depth == Depth::None) continue;
        ++tested;
        auto material = materialFor(row, brightTexel);
        auto polygon = host::makePolygon(&material->record, triangleAt(50));
        // Each stored depth gets a new frame, so the pixels counted come from this one draw.
        const auto drawOver = [&](uint16_t stored) {
            kxtest::TestFrame frame{64, 48, kBackground};
            frame.fillDepth(stored);
            kxtest::drawTriangle(row.entry, *polygon);
            EXPECT_TRUE(frame.guardsIntact()) << row.name;
            return std::pair{frame.countNot(kBackground), frame.depthAt(20, 25)};
        };
        const auto [equal, equalDepth] = drawOver(50);
        if (row.depth == Depth::PassGreaterOrEqual) EXPECT_GT(equal, 500) << row.name << " rejects an equal depth";
        else EXPECT_EQ(equal, 0) << row.name << " draws at an equal depth";
        // Incoming and stored depth are both 50, so this holds whether the pixels passed or not;
        // the pixel count above tells the two rules apart.
        EXPECT_EQ(equalDepth, 50) << row.name;
        const auto [farther, fartherDepth] = drawOver(49);
        EXPECT_GT(farther, 500) << row.name << " does not draw over a farther depth";
        EXPECT_EQ(fartherDepth, 50) << row.name << " does not write its depth";
        const auto [nearer, nearerDepth] = drawOver(51);
        EXPECT_EQ(nearer, 0) << row.name << " draws behind a nearer depth";
        EXPECT_EQ(nearerDepth, 51) << row.name;
    }
    // Exactly half of each table must have got past the Depth::None check, so rows cannot drop out
    // of the test unnoticed.
    EXPECT_EQ(tested, kMemberCount / 2 + kSolidMemberCount / 2);
}

TEST(MemberRules, TransparentTexelsLeavePixelAndDepthAlone) {
    for (const Row& row : everyRow()) {
        if (!row.textured) continue;
        auto material = materialFor(row, [](int32_t, int32_t) -> uint16_t { return 0; });
        auto polygon = host::makePolygon(&material->record, triangleAt(50));
        kxtest::TestFrame frame{64, 48, kBackground};
        // Depth 3 lies behind the incoming 50, so a depth test lets the pixels through and only
        // the zero texel can hold them back.
        frame.fillDepth(3);
        kxtest::drawTriangle(row.entry, *polygon);
        EXPECT_EQ(frame.countNot(kBackground), 0) << row.name;
        EXPECT_EQ(frame.depthAt(20, 25), 3) << row.name;
        EXPECT_TRUE(frame.guardsIntact()) << row.name;
        // The same triangle on a texture without transparent texels draws, so the test shows something.
        auto opaque = materialFor(row, brightTexel);
        auto drawn = host::makePolygon(&opaque->record, triangleAt(50));
        kxtest::drawTriangle(row.entry, *drawn);
        EXPECT_GT(frame.countNot(kBackground), 500) << row.name;
    }
}

}  // namespace
