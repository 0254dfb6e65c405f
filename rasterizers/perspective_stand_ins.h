// Stand-ins for the perspective-correct rasterizers, which are not written yet: each name holds
// the affine member with the same light, translucency, depth and texture size, so that every
// table cell draws something sensible. tests/rasterizer_tables_test.cpp lists the waiting cells.
#pragma once

#include "rasterizers/affine_members.h"

namespace kx {

// Binds 32 compile-time constants, each initialised from the affine constant whose name differs
// only in the prefix. Nothing runs here and no state is held; the affine constants must be
// declared first, because a constexpr initialiser needs a constant expression. The second sixteen
// rows repeat the suffixes of the first sixteen for the larger texture size.
inline constexpr AffineMemberRef Persp16Flat                   = Affine16Flat;
inline constexpr AffineMemberRef Persp16FlatDepth              = Affine16FlatDepth;
inline constexpr AffineMemberRef Persp16FlatDither             = Affine16FlatDither;
inline constexpr AffineMemberRef Persp16FlatDitherDepth        = Affine16FlatDitherDepth;
// Translucent names have no Dither form, as the grid ignores that column bit for them: table 2,
// columns 11 and 15 both name Persp16FlatTranslucentDepth.
inline constexpr AffineMemberRef Persp16FlatTranslucent        = Affine16FlatTranslucent;
inline constexpr AffineMemberRef Persp16FlatTranslucentDepth   = Affine16FlatTranslucentDepth;
// Vertex light drops the dither bit too: table 5 names Persp16Smooth in columns 11 and 15.
inline constexpr AffineMemberRef Persp16Smooth                 = Affine16Smooth;
inline constexpr AffineMemberRef Persp16SmoothDepth            = Affine16SmoothDepth;
inline constexpr AffineMemberRef Persp16SmoothTranslucent      = Affine16SmoothTranslucent;
inline constexpr AffineMemberRef Persp16SmoothTranslucentDepth = Affine16SmoothTranslucentDepth;
inline constexpr AffineMemberRef Persp16Unlit                  = Affine16Unlit;
inline constexpr AffineMemberRef Persp16UnlitDepth             = Affine16UnlitDepth;
inline constexpr AffineMemberRef Persp16UnlitDither            = Affine16UnlitDither;
inline constexpr AffineMemberRef Persp16UnlitDitherDepth       = Affine16UnlitDitherDepth;
inline constexpr AffineMemberRef Persp16UnlitTranslucent       = Affine16UnlitTranslucent;
inline constexpr AffineMemberRef Persp16UnlitTranslucentDepth  = Affine16UnlitTranslucentDepth;
// Keep the texture sizes paired: texelIndex128 reaches 127 × 128 + 127 = 16383, but texelIndex16
// stops at 15 × 16 + 15 = 255, the last texel of a 16 × 16 texture.
inline constexpr AffineMemberRef PerspFlat                     = AffineFlat;
inline constexpr AffineMemberRef PerspFlatDepth                = AffineFlatDepth;
inline constexpr AffineMemberRef PerspFlatDither               = AffineFlatDither;
inline constexpr AffineMemberRef PerspFlatDitherDepth          = AffineFlatDitherDepth;
inline constexpr AffineMemberRef PerspFlatTranslucent          = AffineFlatTranslucent;
inline constexpr AffineMemberRef PerspFlatTranslucentDepth     = AffineFlatTranslucentDepth;
inline constexpr AffineMemberRef PerspSmooth                   = AffineSmooth;
inline constexpr AffineMemberRef PerspSmoothDepth              = AffineSmoothDepth;
inline constexpr AffineMemberRef PerspSmoothTranslucent        = AffineSmoothTranslucent;
inline constexpr AffineMemberRef PerspSmoothTranslucentDepth   = AffineSmoothTranslucentDepth;
inline constexpr AffineMemberRef PerspUnlit                    = AffineUnlit;
inline constexpr AffineMemberRef PerspUnlitDepth               = AffineUnlitDepth;
inline constexpr AffineMemberRef PerspUnlitDither              = AffineUnlitDither;
inline constexpr AffineMemberRef PerspUnlitDitherDepth         = AffineUnlitDitherDepth;
inline constexpr AffineMemberRef PerspUnlitTranslucent         = AffineUnlitTranslucent;
// Unlit names serve face-light and vertex-light tables alike; this one fills columns 2 and 6 of
// tables 2 and 4.
inline constexpr AffineMemberRef PerspUnlitTranslucentDepth    = AffineUnlitTranslucentDepth;

}  // namespace kx
