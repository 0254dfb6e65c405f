// The features that tell one triangle rasterizer from another: everything a member does
// differently from the others stands in its row of the member table (rasterizers/member_table.h),
// in these terms.
#pragma once

#include <cstdint>

namespace kx {

enum class Projection : uint8_t {
    Affine,              // texture coordinates stepped linearly in screen space
    FloatPerspective,    // q, u·q, v·q carried in single precision, divided along each row
    IntegerPerspective,  // q, u·q, v·q carried as integers, divided at both ends of each row
};
enum class TextureSize : uint8_t { Texels128, Texels16 };
enum class Light : uint8_t { Unlit, Face, Vertex };  // texel copied, face light, Gouraud
enum class Depth : uint8_t {
    None,
    PassGreater,         // new > stored: an equal depth is rejected
    PassGreaterOrEqual,  // new >= stored: an equal depth passes
};
enum class Fog : uint8_t {
    None,
    PerPolygon,          // flat fog word from the polygon's first vertex, added after shading
    PerVertex,           // Gouraud fog lane, added after shading
    PerVertexScaled,     // Gouraud fog lane, scaled by the opacity like the texel
};
// The code that draws a member: its setup and span routines. Each value is one
// family file that instantiates the rows naming it (see the top of member_table.h).
enum class SpanFamily : uint8_t {
    Scalar,              // affine, one pixel per step, texel copied or looked up (128 × 128)
    Packed,              // affine, fetch into the staging line, composite aligned groups of four
    Small,               // affine, one pixel per step, LightTable lookups, screen door (16 × 16)
    PerspDirect,         // float perspective, texels fetched and written by the span routine itself
    PerspStaging,        // float perspective, the staging line filled by the walk, then composited
    PerspSmall,          // float perspective 16 × 16 loops: truncating walk, small-texture pixel work
    DitheredPerspective, // integer perspective, divided at both span ends, drawn from the nearer end
};

struct MemberFeatures {
    Projection projection;
    TextureSize texture;
    Light light;
    bool dither;         // dithered texel sampling
    bool translucent;    // blend (128 × 128) or screen door (16 × 16)
    Depth depth;
    Fog fog;
    SpanFamily span;

    constexpr bool operator==(const MemberFeatures&) const = default;
    constexpr bool usesDepth() const { return depth != Depth::None; }
};

}  // namespace kx
