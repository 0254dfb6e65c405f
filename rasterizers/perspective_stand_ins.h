// Stand-ins for the perspective-correct rasterizers, which are not written yet: each name holds
// the affine member with the same light, translucency, depth and texture size, so that every
// table cell draws something sensible. tests/rasterizer_tables_test.cpp lists the waiting cells.
#pragma once

#include "rasterizers/affine_members.h"

namespace kx {

inline constexpr TriangleRasterizer Persp16Flat                   = Affine16Flat;
inline constexpr TriangleRasterizer Persp16FlatDepth              = Affine16FlatDepth;
inline constexpr TriangleRasterizer Persp16FlatDither             = Affine16FlatDither;
inline constexpr TriangleRasterizer Persp16FlatDitherDepth        = Affine16FlatDitherDepth;
inline constexpr TriangleRasterizer Persp16FlatTranslucent        = Affine16FlatTranslucent;
inline constexpr TriangleRasterizer Persp16FlatTranslucentDepth   = Affine16FlatTranslucentDepth;
inline constexpr TriangleRasterizer Persp16Smooth                 = Affine16Smooth;
inline constexpr TriangleRasterizer Persp16SmoothDepth            = Affine16SmoothDepth;
inline constexpr TriangleRasterizer Persp16SmoothTranslucent      = Affine16SmoothTranslucent;
inline constexpr TriangleRasterizer Persp16SmoothTranslucentDepth = Affine16SmoothTranslucentDepth;
inline constexpr TriangleRasterizer Persp16Unlit                  = Affine16Unlit;
inline constexpr TriangleRasterizer Persp16UnlitDepth             = Affine16UnlitDepth;
inline constexpr TriangleRasterizer Persp16UnlitDither            = Affine16UnlitDither;
inline constexpr TriangleRasterizer Persp16UnlitDitherDepth       = Affine16UnlitDitherDepth;
inline constexpr TriangleRasterizer Persp16UnlitTranslucent       = Affine16UnlitTranslucent;
inline constexpr TriangleRasterizer Persp16UnlitTranslucentDepth  = Affine16UnlitTranslucentDepth;
inline constexpr TriangleRasterizer PerspFlat                     = AffineFlat;
inline constexpr TriangleRasterizer PerspFlatDepth                = AffineFlatDepth;
inline constexpr TriangleRasterizer PerspFlatDither               = AffineFlatDither;
inline constexpr TriangleRasterizer PerspFlatDitherDepth          = AffineFlatDitherDepth;
inline constexpr TriangleRasterizer PerspFlatTranslucent          = AffineFlatTranslucent;
inline constexpr TriangleRasterizer PerspFlatTranslucentDepth     = AffineFlatTranslucentDepth;
inline constexpr TriangleRasterizer PerspSmooth                   = AffineSmooth;
inline constexpr TriangleRasterizer PerspSmoothDepth              = AffineSmoothDepth;
inline constexpr TriangleRasterizer PerspSmoothTranslucent        = AffineSmoothTranslucent;
inline constexpr TriangleRasterizer PerspSmoothTranslucentDepth   = AffineSmoothTranslucentDepth;
inline constexpr TriangleRasterizer PerspUnlit                    = AffineUnlit;
inline constexpr TriangleRasterizer PerspUnlitDepth               = AffineUnlitDepth;
inline constexpr TriangleRasterizer PerspUnlitDither              = AffineUnlitDither;
inline constexpr TriangleRasterizer PerspUnlitDitherDepth         = AffineUnlitDitherDepth;
inline constexpr TriangleRasterizer PerspUnlitTranslucent         = AffineUnlitTranslucent;
inline constexpr TriangleRasterizer PerspUnlitTranslucentDepth    = AffineUnlitTranslucentDepth;

}  // namespace kx
