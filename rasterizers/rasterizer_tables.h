// The eight RasterizerTables, back to back in one array of 128 entries: table t, column i is
// element 16t + i. The column is the material's renderMode AND RasterizerMask (bit 0 lit, bit 1
// perspective, bit 2 dithered sampling, bit 3 16 × 16 texture).
//
//   table  kind and mode                                  blending     light when lit  depth
//   0      TexturedFlat, depth on                         opaque       face            yes
//   1      TexturedFlat, no depth                         opaque       face            no
//   2      TexturedFlatTranslucent, replay with depth     translucent  face            yes
//   3      TexturedFlatTranslucent, no depth              translucent  face            no
//   4      TexturedSmoothTranslucent, replay with depth   translucent  vertex          yes
//   5      TexturedSmooth, no depth                       opaque       vertex          no
//   6      TexturedSmoothTranslucent, no depth            translucent  vertex          no
//   7      TexturedSmooth, depth on                       opaque       vertex          yes
//
// The grid is written out by member and checked below against the naming rules.
#pragma once

#include <array>
#include <string_view>

#include "rasterizers/member_table.h"

namespace kx {

inline constexpr int kRasterizerTableCount = 8;
inline constexpr int kRasterizerTableColumns = 16;

namespace grid {
using enum MemberId;
// clang-format off
inline constexpr MemberId RasterizerGrid[kRasterizerTableCount * kRasterizerTableColumns] = {
    // table 0
    AffineUnlitDepth,         AffineFlatDepth,          PerspUnlitDepth,          PerspFlatDepth,
    AffineUnlitDitherDepth,   AffineFlatDitherDepth,    PerspUnlitDitherDepth,    PerspFlatDitherDepth,
    Affine16UnlitDepth,       Affine16FlatDepth,        Persp16UnlitDepth,        Persp16FlatDepth,
    Affine16UnlitDitherDepth, Affine16FlatDitherDepth,  Persp16UnlitDitherDepth,  Persp16FlatDitherDepth,
    // table 1
    AffineUnlit,         AffineFlat,          PerspUnlit,          PerspFlat,
    AffineUnlitDither,   AffineFlatDither,    PerspUnlitDither,    PerspFlatDither,
    Affine16Unlit,       Affine16Flat,        Persp16Unlit,        Persp16Flat,
    Affine16UnlitDither, Affine16FlatDither,  Persp16UnlitDither,  Persp16FlatDither,
    // table 2
    AffineUnlitTranslucentDepth,   AffineFlatTranslucentDepth,    PerspUnlitTranslucentDepth,    PerspFlatTranslucentDepth,
    AffineUnlitTranslucentDepth,   AffineFlatTranslucentDepth,    PerspUnlitTranslucentDepth,    PerspFlatTranslucentDepth,
    Affine16UnlitTranslucentDepth, Affine16FlatTranslucentDepth,  Persp16UnlitTranslucentDepth,  Persp16FlatTranslucentDepth,
    Affine16UnlitTranslucentDepth, Affine16FlatTranslucentDepth,  Persp16UnlitTranslucentDepth,  Persp16FlatTranslucentDepth,
    // table 3
    AffineUnlitTranslucent,   AffineFlatTranslucent,    PerspUnlitTranslucent,    PerspFlatTranslucent,
    AffineUnlitTranslucent,   AffineFlatTranslucent,    PerspUnlitTranslucent,    PerspFlatTranslucent,
    Affine16UnlitTranslucent, Affine16FlatTranslucent,  Persp16UnlitTranslucent,  Persp16FlatTranslucent,
    Affine16UnlitTranslucent, Affine16FlatTranslucent,  Persp16UnlitTranslucent,  Persp16FlatTranslucent,
    // table 4
    AffineUnlitTranslucentDepth,    AffineSmoothTranslucentDepth,   PerspUnlitTranslucentDepth,     PerspSmoothTranslucentDepth,
    AffineUnlitTranslucentDepth,    AffineSmoothTranslucentDepth,   PerspUnlitTranslucentDepth,     PerspSmoothTranslucentDepth,
    Affine16UnlitTranslucentDepth,  Affine16SmoothTranslucentDepth, Persp16UnlitTranslucentDepth,   Persp16SmoothTranslucentDepth,
    Affine16UnlitTranslucentDepth,  Affine16SmoothTranslucentDepth, Persp16UnlitTranslucentDepth,   Persp16SmoothTranslucentDepth,
    // table 5
    AffineUnlit,         AffineSmooth,        PerspUnlit,          PerspSmooth,
    AffineUnlitDither,   AffineSmooth,        PerspUnlitDither,    PerspSmooth,
    Affine16Unlit,       Affine16Smooth,      Persp16Unlit,        Persp16Smooth,
    Affine16UnlitDither, Affine16Smooth,      Persp16UnlitDither,  Persp16Smooth,
    // table 6
    AffineUnlitTranslucent,    AffineSmoothTranslucent,   PerspUnlitTranslucent,     PerspSmoothTranslucent,
    AffineUnlitTranslucent,    AffineSmoothTranslucent,   PerspUnlitTranslucent,     PerspSmoothTranslucent,
    Affine16UnlitTranslucent,  Affine16SmoothTranslucent, Persp16UnlitTranslucent,   Persp16SmoothTranslucent,
    Affine16UnlitTranslucent,  Affine16SmoothTranslucent, Persp16UnlitTranslucent,   Persp16SmoothTranslucent,
    // table 7
    AffineUnlitDepth,         AffineSmoothDepth,        PerspUnlitDepth,          PerspSmoothDepth,
    AffineUnlitDitherDepth,   AffineSmoothDepth,        PerspUnlitDitherDepth,    PerspSmoothDepth,
    Affine16UnlitDepth,       Affine16SmoothDepth,      Persp16UnlitDepth,        Persp16SmoothDepth,
    Affine16UnlitDitherDepth, Affine16SmoothDepth,      Persp16UnlitDitherDepth,  Persp16SmoothDepth,
};
// clang-format on
}  // namespace grid
using grid::RasterizerGrid;

constexpr MemberId rasterizerCell(int table, int column) {
    return RasterizerGrid[kRasterizerTableColumns * table + column];
}

// A test build with KX_REFERENCE_ENTRIES (scripts/build reference) has the dispatchers call each
// cell's reference twin instead of its entry, and the solid renderers their fillers' twins, so
// that the golden scenes draw every triangle through the references alone.
#ifdef KX_REFERENCE_ENTRIES
inline constexpr bool kDispatchToReferences = true;
#else
inline constexpr bool kDispatchToReferences = false;
#endif

// The entries the dispatchers call, in grid order: where each cell's entry is found.
inline constexpr auto RasterizerSlots = [] {
    const auto& source = kDispatchToReferences ? memberEntrySlots.reference : memberEntrySlots.entry;
    std::array<const TriangleRasterizer*, kRasterizerTableCount * kRasterizerTableColumns> slots{};
    for (size_t i = 0; i < slots.size(); ++i) slots[i] = source[static_cast<int>(RasterizerGrid[i])];
    return slots;
}();

inline TriangleRasterizer rasterizerEntry(int table, int column) {
    return *RasterizerSlots[kRasterizerTableColumns * table + column];
}

// ---- the naming rules ------------------------------------------------------------------------

struct RasterizerName {
    char text[40] = {};
    int length = 0;
    constexpr void append(std::string_view part) {
        for (char ch : part) text[length++] = ch;
    }
    constexpr std::string_view view() const { return {text, static_cast<size_t>(length)}; }
};

constexpr bool tableIsFaceLight(int table) { return table <= 3; }
constexpr bool tableIsOpaque(int table) { return table == 0 || table == 1 || table == 5 || table == 7; }
constexpr bool tableIsTranslucent(int table) { return !tableIsOpaque(table); }
constexpr bool tableHasDepth(int table) { return table == 0 || table == 2 || table == 4 || table == 7; }

// The rasterizer that table `table`, column `column` must hold, by name.
constexpr RasterizerName rasterizerNameFor(int table, int column) {
    RasterizerName name;
    const bool lit = column & 1, perspective = column & 2, dither = column & 4, small = column & 8;
    name.append(perspective ? "Persp" : "Affine");
    if (small) name.append("16");
    const bool smooth = lit && !tableIsFaceLight(table);
    name.append(!lit ? "Unlit" : smooth ? "Smooth" : "Flat");
    if (dither && tableIsOpaque(table) && !smooth) name.append("Dither");
    if (tableIsTranslucent(table)) name.append("Translucent");
    if (tableHasDepth(table)) name.append("Depth");
    return name;
}

// Every cell holds the member its name calls for, and every member sits in some cell.
constexpr bool tablesFollowNamingRules() {
    bool placed[kMemberCount] = {};
    for (int table = 0; table < kRasterizerTableCount; ++table)
        for (int column = 0; column < kRasterizerTableColumns; ++column) {
            const MemberId id = rasterizerCell(table, column);
            if (memberOf(id).name != rasterizerNameFor(table, column).view()) return false;
            placed[static_cast<int>(id)] = true;
        }
    for (bool p : placed)
        if (!p) return false;
    return true;
}
static_assert(sizeof(RasterizerGrid) / sizeof(RasterizerGrid[0]) == 128);
static_assert(tablesFollowNamingRules(), "a RasterizerTable cell breaks the naming rules");

}  // namespace kx
