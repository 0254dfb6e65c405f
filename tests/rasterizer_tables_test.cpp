// The 128 RasterizerTable cells: every one holds a real member whose features fit its table and
// column, and the perspective cells still waiting for their rasterizers hold their affine stand-in.
#include <gtest/gtest.h>

#include <string>

#include "rasterizers/rasterizer_tables.h"

namespace {

using kx::AffineFeatures;
using kx::rasterizerEntry;

const AffineFeatures* featuresOf(kx::TriangleRasterizer entry) {
    for (int i = 0; i < kx::AffineMemberCount; ++i)
        if (kx::AffineEntries[i] == entry) return &kx::AffineMembers[i].features;
    return nullptr;
}

TEST(RasterizerTables, EveryCellHoldsAMemberThatFitsItsTableAndColumn) {
    for (int table = 0; table < 8; ++table)
        for (int column = 0; column < 16; ++column) {
            const std::string where = "table " + std::to_string(table) + " column " + std::to_string(column);
            const kx::TriangleRasterizer entry = rasterizerEntry(table, column);
            ASSERT_NE(entry, nullptr) << where;
            const AffineFeatures* f = featuresOf(entry);
            ASSERT_NE(f, nullptr) << where << ": not a rasterizer of the family";

            const bool lit = column & 1, dither = column & 4, small = column & 8;
            const bool faceTable = table <= 3, depthTable = table == 0 || table == 2 || table == 4 || table == 7;
            const bool translucentTable = table == 2 || table == 3 || table == 4 || table == 6;
            EXPECT_EQ(f->texture == kx::TextureSize::Texels16, small) << where;
            EXPECT_EQ(f->light, !lit ? kx::Light::Unlit : faceTable ? kx::Light::Face : kx::Light::Vertex) << where;
            EXPECT_EQ(f->translucent, translucentTable) << where;
            EXPECT_EQ(f->usesDepth(), depthTable) << where;
            EXPECT_EQ(f->dither, dither && !translucentTable && f->light != kx::Light::Vertex) << where;
        }
}

TEST(RasterizerTables, ThePerspectiveCellsAreWaitingForTheirRasterizers) {
    std::vector<std::string> waiting;
    std::string cells;
    for (int table = 0; table < 8; ++table)
        for (int column = 0; column < 16; ++column) {
            const std::string name(kx::rasterizerNameFor(table, column).view());
            const std::string held(kx::affineMemberName(rasterizerEntry(table, column)));
            if (!kx::cellIsWaiting(table, column)) {
                EXPECT_EQ(held, name) << "table " << table << " column " << column;
                continue;
            }
            waiting.push_back(name);
            cells += " " + std::to_string(table) + "." + std::to_string(column) + "=" + name;
            EXPECT_EQ("Affine" + name.substr(5), held) << name << " waits with the wrong stand-in";
        }
    // Columns 2, 3, 6, 7, 10, 11, 14 and 15 of every table: 64 cells, the perspective members.
    EXPECT_EQ(waiting.size(), 64u);
    for (const std::string& name : waiting) EXPECT_EQ(name.rfind("Persp", 0), 0u) << name;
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

TEST(RasterizerTables, ReferenceEntriesDifferOnlyForPackedMembers) {
    for (int i = 0; i < kx::AffineMemberCount; ++i) {
        const bool packed = kx::AffineMembers[i].features.span == kx::SpanFamily::Packed;
        EXPECT_EQ(kx::AffineReferenceEntries[i] != kx::AffineEntries[i], packed) << kx::AffineMembers[i].name;
    }
}

}  // namespace
