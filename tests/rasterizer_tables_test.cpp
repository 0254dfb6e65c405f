// The member table and the 128 RasterizerTable cells: every cell holds the member its name calls
// for, whose features fit its table and column, and draws through that member's entry, or, while
// the member waits for its code, through its affine stand-in.
#include <gtest/gtest.h>

#include <string>

#include "rasterizers/rasterizer_tables.h"

namespace {

using kx::MemberFeatures;
using kx::MemberId;
using kx::rasterizerEntry;

std::string where(int table, int column) { return "table " + std::to_string(table) + " column " + std::to_string(column); }

TEST(RasterizerTables, EveryCellHoldsTheMemberItsNameAndFeaturesCallFor) {
    for (int table = 0; table < 8; ++table)
        for (int column = 0; column < 16; ++column) {
            const MemberId id = kx::rasterizerCell(table, column);
            const kx::Member& m = kx::memberOf(id);
            const MemberFeatures& f = m.features;
            EXPECT_EQ(m.name, kx::rasterizerNameFor(table, column).view()) << where(table, column);

            const bool lit = column & 1, perspective = column & 2, dither = column & 4, small = column & 8;
            const bool faceTable = table <= 3, depthTable = table == 0 || table == 2 || table == 4 || table == 7;
            const bool translucentTable = table == 2 || table == 3 || table == 4 || table == 6;
            EXPECT_EQ(f.texture == kx::TextureSize::Texels16, small) << where(table, column);
            EXPECT_EQ(f.light, !lit ? kx::Light::Unlit : faceTable ? kx::Light::Face : kx::Light::Vertex)
                << where(table, column);
            EXPECT_EQ(f.translucent, translucentTable) << where(table, column);
            EXPECT_EQ(f.usesDepth(), depthTable) << where(table, column);
            EXPECT_EQ(f.dither, dither && !translucentTable && f.light != kx::Light::Vertex) << where(table, column);
            // Dithered perspective sampling has integer perspective members of its own.
            const kx::Projection projection = !perspective ? kx::Projection::Affine
                                              : f.dither  ? kx::Projection::IntegerPerspective
                                                          : kx::Projection::FloatPerspective;
            EXPECT_EQ(f.projection, projection) << where(table, column);
            EXPECT_EQ(f.span == kx::SpanFamily::Waiting, kx::cellIsWaiting(table, column));
            if (!perspective) {
                EXPECT_NE(f.span, kx::SpanFamily::Waiting) << where(table, column);
            }

            const kx::TriangleRasterizer entry = rasterizerEntry(table, column);
            ASSERT_NE(entry, nullptr) << where(table, column);
            EXPECT_EQ(entry, kx::memberEntry(id)) << where(table, column);
        }
}

TEST(RasterizerTables, WaitingCellsDrawWithTheAffineMemberOfTheirFeatures) {
    std::string cells;
    for (int table = 0; table < 8; ++table)
        for (int column = 0; column < 16; ++column) {
            if (!kx::cellIsWaiting(table, column)) continue;
            const std::string name(kx::rasterizerNameFor(table, column).view());
            cells += " " + std::to_string(table) + "." + std::to_string(column) + "=" + name;
            ASSERT_EQ(name.rfind("Persp", 0), 0u) << name;
            const int standIn = kx::memberIndex("Affine" + name.substr(5));
            ASSERT_LT(standIn, kx::MemberCount) << name;
            EXPECT_EQ(kx::drawingMember(kx::rasterizerCell(table, column)), MemberId(standIn)) << name;
            EXPECT_EQ(rasterizerEntry(table, column), kx::memberEntry(MemberId(standIn))) << name;
        }
    std::printf("cells (table.column) waiting for their perspective rasterizers:%s\n", cells.c_str());
}

TEST(RasterizerTables, NamingRulesOfSampleCells) {
    EXPECT_EQ(kx::rasterizerNameFor(0, 5).view(), "AffineFlatDitherDepth");
    EXPECT_EQ(kx::rasterizerNameFor(5, 5).view(), "AffineSmooth");
    EXPECT_EQ(kx::rasterizerNameFor(2, 4).view(), "AffineUnlitTranslucentDepth");
    EXPECT_EQ(kx::rasterizerNameFor(4, 13).view(), "Affine16SmoothTranslucentDepth");
    EXPECT_EQ(kx::rasterizerNameFor(7, 14).view(), "Persp16UnlitDitherDepth");
    // The unlit columns hold the same member in a face-light table and its vertex-light twin.
    for (int column : {0, 4, 8, 12}) {
        EXPECT_EQ(rasterizerEntry(0, column), rasterizerEntry(7, column));
        EXPECT_EQ(rasterizerEntry(1, column), rasterizerEntry(5, column));
        EXPECT_EQ(rasterizerEntry(2, column), rasterizerEntry(4, column));
        EXPECT_EQ(rasterizerEntry(3, column), rasterizerEntry(6, column));
    }
}

// Each written member has an entry of its own: members of different features never share one.
TEST(RasterizerTables, WrittenMembersHaveEntriesOfTheirOwn) {
    for (int i = 0; i < kx::MemberCount; ++i) {
        const kx::Member& m = kx::Members[i];
        if (m.features.span == kx::SpanFamily::Waiting) continue;
        ASSERT_NE(kx::memberEntry(MemberId(i)), nullptr) << m.name;
        for (int j = 0; j < i; ++j)
            if (kx::Members[j].features.span != kx::SpanFamily::Waiting && kx::Members[j].features != m.features) {
                EXPECT_NE(kx::memberEntry(MemberId(j)), kx::memberEntry(MemberId(i))) << m.name;
            }
    }
}

TEST(RasterizerTables, ReferenceEntriesDifferOnlyForMembersWithSimdStages) {
    for (int i = 0; i < kx::MemberCount; ++i) {
        const MemberId drawn = kx::drawingMember(MemberId(i));
        const kx::SpanFamily span = kx::featuresOf(drawn).span;
        const bool packed = span == kx::SpanFamily::Packed || span == kx::SpanFamily::PerspStaging;
        EXPECT_EQ(kx::memberReferenceEntry(MemberId(i)) != kx::memberEntry(MemberId(i)), packed) << kx::Members[i].name;
        EXPECT_NE(kx::memberReferenceEntry(MemberId(i)), nullptr) << kx::Members[i].name;
    }
}

}  // namespace
