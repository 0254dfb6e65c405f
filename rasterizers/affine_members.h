// The named entries of the 32 affine triangle rasterizers, each an instantiation of the affine
// setup skeleton for the features its row of AffineMembers gives (rasterizers/affine_features.h).
// The family files (affine_scalar.cpp, packed_rasterizers.cpp, small_texture.cpp) instantiate them.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "rasterizers/affine_features.h"

namespace kx {

// The entries of all members, in member order.
template <LanePath P, size_t... I>
constexpr auto makeAffineEntries(std::index_sequence<I...>) {
    return std::array<TriangleRasterizer, sizeof...(I)>{
        &AffineTriangle<AffineMembers[I].features,
                        AffineMembers[I].features.span == SpanFamily::Packed ? P : LanePath::Sse2>...};
}

inline constexpr auto AffineEntries = makeAffineEntries<LanePath::Sse2>(std::make_index_sequence<AffineMemberCount>{});
// The same members with the portable lane arithmetic in their packed span loops (the scalar and
// small-texture members have no SIMD path: their reference entry is the member itself).
inline constexpr auto AffineReferenceEntries =
    makeAffineEntries<LanePath::Portable>(std::make_index_sequence<AffineMemberCount>{});

constexpr TriangleRasterizer affineEntry(std::string_view name) {
    return AffineEntries[affineMemberIndex(name)];
}
constexpr TriangleRasterizer affineReferenceEntry(std::string_view name) {
    return AffineReferenceEntries[affineMemberIndex(name)];
}

// The name of a member's entry (empty for anything that is not an affine member).
inline std::string_view affineMemberName(TriangleRasterizer entry) {
    for (int i = 0; i < AffineMemberCount; ++i)
        if (AffineEntries[i] == entry) return AffineMembers[i].name;
    return {};
}

// A member by name: what the tables are written with. It stands for the member's entry wherever a
// TriangleRasterizer is wanted and can be called like one; the compile-time checks of the tables
// read its index (function addresses are not compared at compile time).
struct AffineMemberRef {
    int index;
    constexpr std::string_view name() const { return AffineMembers[index].name; }
    constexpr const AffineFeatures& features() const { return AffineMembers[index].features; }
    constexpr operator TriangleRasterizer() const { return AffineEntries[index]; }
    void operator()(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) const {
        AffineEntries[index](polygon, a, b, c);
    }
};

constexpr AffineMemberRef affineMember(std::string_view name) {
    const int index = affineMemberIndex(name);
    (void)AffineMembers[index].name;  // an unknown name reads past the table: no constant
    return {index};
}

inline constexpr AffineMemberRef AffineUnlit                    = affineMember("AffineUnlit");
inline constexpr AffineMemberRef AffineUnlitDepth               = affineMember("AffineUnlitDepth");
inline constexpr AffineMemberRef AffineUnlitDither              = affineMember("AffineUnlitDither");
inline constexpr AffineMemberRef AffineUnlitDitherDepth         = affineMember("AffineUnlitDitherDepth");
inline constexpr AffineMemberRef AffineFlatDither               = affineMember("AffineFlatDither");
inline constexpr AffineMemberRef AffineFlatDitherDepth          = affineMember("AffineFlatDitherDepth");
inline constexpr AffineMemberRef AffineFlat                     = affineMember("AffineFlat");
inline constexpr AffineMemberRef AffineFlatDepth                = affineMember("AffineFlatDepth");
inline constexpr AffineMemberRef AffineSmooth                   = affineMember("AffineSmooth");
inline constexpr AffineMemberRef AffineSmoothDepth              = affineMember("AffineSmoothDepth");
inline constexpr AffineMemberRef AffineUnlitTranslucent         = affineMember("AffineUnlitTranslucent");
inline constexpr AffineMemberRef AffineUnlitTranslucentDepth    = affineMember("AffineUnlitTranslucentDepth");
inline constexpr AffineMemberRef AffineFlatTranslucent          = affineMember("AffineFlatTranslucent");
inline constexpr AffineMemberRef AffineFlatTranslucentDepth     = affineMember("AffineFlatTranslucentDepth");
inline constexpr AffineMemberRef AffineSmoothTranslucent        = affineMember("AffineSmoothTranslucent");
inline constexpr AffineMemberRef AffineSmoothTranslucentDepth   = affineMember("AffineSmoothTranslucentDepth");
inline constexpr AffineMemberRef Affine16Unlit                  = affineMember("Affine16Unlit");
inline constexpr AffineMemberRef Affine16UnlitDepth             = affineMember("Affine16UnlitDepth");
inline constexpr AffineMemberRef Affine16Flat                   = affineMember("Affine16Flat");
inline constexpr AffineMemberRef Affine16FlatDepth              = affineMember("Affine16FlatDepth");
inline constexpr AffineMemberRef Affine16Smooth                 = affineMember("Affine16Smooth");
inline constexpr AffineMemberRef Affine16SmoothDepth            = affineMember("Affine16SmoothDepth");
inline constexpr AffineMemberRef Affine16UnlitTranslucent       = affineMember("Affine16UnlitTranslucent");
inline constexpr AffineMemberRef Affine16UnlitTranslucentDepth  = affineMember("Affine16UnlitTranslucentDepth");
inline constexpr AffineMemberRef Affine16FlatTranslucent        = affineMember("Affine16FlatTranslucent");
inline constexpr AffineMemberRef Affine16FlatTranslucentDepth   = affineMember("Affine16FlatTranslucentDepth");
inline constexpr AffineMemberRef Affine16SmoothTranslucent      = affineMember("Affine16SmoothTranslucent");
inline constexpr AffineMemberRef Affine16SmoothTranslucentDepth = affineMember("Affine16SmoothTranslucentDepth");
inline constexpr AffineMemberRef Affine16UnlitDither            = affineMember("Affine16UnlitDither");
inline constexpr AffineMemberRef Affine16UnlitDitherDepth       = affineMember("Affine16UnlitDitherDepth");
inline constexpr AffineMemberRef Affine16FlatDither             = affineMember("Affine16FlatDither");
inline constexpr AffineMemberRef Affine16FlatDitherDepth        = affineMember("Affine16FlatDitherDepth");

}  // namespace kx
