// The member table and the 128 RasterizerTable cells: every cell holds the member its name calls
// for, whose features fit its table and column, and draws through that member's own entry (or, in
// a build that dispatches to the references, through its reference twin).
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

            // The cell draws through the member's own code, the entry its family file made for it
            // (its reference twin in a build that dispatches to the references).
            const kx::TriangleRasterizer entry = rasterizerEntry(table, column);
            const kx::FamilyEntries& family = *kx::familyEntriesOf(f.span);
            ASSERT_NE(entry, nullptr) << where(table, column);
            if (kx::kDispatchToReferences) {
                EXPECT_EQ(entry, kx::memberReferenceEntry(id)) << where(table, column);
                EXPECT_EQ(entry, family.reference[static_cast<int>(id)]) << where(table, column);
            } else {
                EXPECT_EQ(entry, kx::memberEntry(id)) << where(table, column);
                EXPECT_EQ(entry, family.entry[static_cast<int>(id)]) << where(table, column);
            }
        }
}

// No perspective cell draws with the affine member of its features.
TEST(RasterizerTables, PerspectiveCellsDrawWithTheirOwnMembers) {
    int perspectiveCells = 0;
    for (int table = 0; table < 8; ++table)
        for (int column = 2; column < 16; column += 4)
            for (int c : {column, column + 1}) {
                const std::string name(kx::memberOf(kx::rasterizerCell(table, c)).name);
                ASSERT_EQ(name.rfind("Persp", 0), 0u) << where(table, c);
                const int affine = kx::memberIndex("Affine" + name.substr(5));
                ASSERT_LT(affine, kx::kMemberCount) << name;
                EXPECT_NE(rasterizerEntry(table, c), kx::memberEntry(MemberId(affine))) << name;
                ++perspectiveCells;
            }
    EXPECT_EQ(perspectiveCells, 64);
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

// Each member has an entry of its own: members of different features never share one.
TEST(RasterizerTables, MembersHaveEntriesOfTheirOwn) {
    for (int i = 0; i < kx::kMemberCount; ++i) {
        const kx::Member& m = kx::Members[i];
        ASSERT_NE(kx::memberEntry(MemberId(i)), nullptr) << m.name;
        for (int j = 0; j < i; ++j)
            if (kx::Members[j].features != m.features) {
                EXPECT_NE(kx::memberEntry(MemberId(j)), kx::memberEntry(MemberId(i))) << m.name;
            }
    }
}

TEST(RasterizerTables, ReferenceEntriesDifferWhereTheTableSaysTheirFamiliesHaveTwins) {
    for (int i = 0; i < kx::kMemberCount; ++i) {
        // What the table says of the member's family (member_table.h).
        const bool own = kx::referenceFormOf(kx::featuresOf(MemberId(i)).span) != kx::ReferenceForm::Itself;
        EXPECT_EQ(kx::memberReferenceEntry(MemberId(i)) != kx::memberEntry(MemberId(i)), own) << kx::Members[i].name;
        EXPECT_NE(kx::memberReferenceEntry(MemberId(i)), nullptr) << kx::Members[i].name;
    }
}

}  // namespace
