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
constexpr std::string_view affineMemberName(TriangleRasterizer entry) {
    for (int i = 0; i < AffineMemberCount; ++i)
        if (AffineEntries[i] == entry) return AffineMembers[i].name;
    return {};
}

inline constexpr TriangleRasterizer AffineUnlit                    = affineEntry("AffineUnlit");
inline constexpr TriangleRasterizer AffineUnlitDepth               = affineEntry("AffineUnlitDepth");
inline constexpr TriangleRasterizer AffineUnlitDither              = affineEntry("AffineUnlitDither");
inline constexpr TriangleRasterizer AffineUnlitDitherDepth         = affineEntry("AffineUnlitDitherDepth");
inline constexpr TriangleRasterizer AffineFlatDither               = affineEntry("AffineFlatDither");
inline constexpr TriangleRasterizer AffineFlatDitherDepth          = affineEntry("AffineFlatDitherDepth");
inline constexpr TriangleRasterizer AffineFlat                     = affineEntry("AffineFlat");
inline constexpr TriangleRasterizer AffineFlatDepth                = affineEntry("AffineFlatDepth");
inline constexpr TriangleRasterizer AffineSmooth                   = affineEntry("AffineSmooth");
inline constexpr TriangleRasterizer AffineSmoothDepth              = affineEntry("AffineSmoothDepth");
inline constexpr TriangleRasterizer AffineUnlitTranslucent         = affineEntry("AffineUnlitTranslucent");
inline constexpr TriangleRasterizer AffineUnlitTranslucentDepth    = affineEntry("AffineUnlitTranslucentDepth");
inline constexpr TriangleRasterizer AffineFlatTranslucent          = affineEntry("AffineFlatTranslucent");
inline constexpr TriangleRasterizer AffineFlatTranslucentDepth     = affineEntry("AffineFlatTranslucentDepth");
inline constexpr TriangleRasterizer AffineSmoothTranslucent        = affineEntry("AffineSmoothTranslucent");
inline constexpr TriangleRasterizer AffineSmoothTranslucentDepth   = affineEntry("AffineSmoothTranslucentDepth");
inline constexpr TriangleRasterizer Affine16Unlit                  = affineEntry("Affine16Unlit");
inline constexpr TriangleRasterizer Affine16UnlitDepth             = affineEntry("Affine16UnlitDepth");
inline constexpr TriangleRasterizer Affine16Flat                   = affineEntry("Affine16Flat");
inline constexpr TriangleRasterizer Affine16FlatDepth              = affineEntry("Affine16FlatDepth");
inline constexpr TriangleRasterizer Affine16Smooth                 = affineEntry("Affine16Smooth");
inline constexpr TriangleRasterizer Affine16SmoothDepth            = affineEntry("Affine16SmoothDepth");
inline constexpr TriangleRasterizer Affine16UnlitTranslucent       = affineEntry("Affine16UnlitTranslucent");
inline constexpr TriangleRasterizer Affine16UnlitTranslucentDepth  = affineEntry("Affine16UnlitTranslucentDepth");
inline constexpr TriangleRasterizer Affine16FlatTranslucent        = affineEntry("Affine16FlatTranslucent");
inline constexpr TriangleRasterizer Affine16FlatTranslucentDepth   = affineEntry("Affine16FlatTranslucentDepth");
inline constexpr TriangleRasterizer Affine16SmoothTranslucent      = affineEntry("Affine16SmoothTranslucent");
inline constexpr TriangleRasterizer Affine16SmoothTranslucentDepth = affineEntry("Affine16SmoothTranslucentDepth");
inline constexpr TriangleRasterizer Affine16UnlitDither            = affineEntry("Affine16UnlitDither");
inline constexpr TriangleRasterizer Affine16UnlitDitherDepth       = affineEntry("Affine16UnlitDitherDepth");
inline constexpr TriangleRasterizer Affine16FlatDither             = affineEntry("Affine16FlatDither");
inline constexpr TriangleRasterizer Affine16FlatDitherDepth        = affineEntry("Affine16FlatDitherDepth");

}  // namespace kx
