// The 32 affine triangle rasterizers: one feature record per member, written in one table. The
// named entries are in rasterizers/affine_members.h; the family files instantiate the skeleton.
//
// Everything a member does differently from its family stands in its row below: texture size,
// light, sampling, blending, which depth test it uses (equal depth passing or not), fog, and the
// span family that draws its rows.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "kx_abi.h"
#include "primitive_records.h"
#include "rasterizers/packed_compositing.h"
#include "rasterizers/triangle_model.h"

namespace kx {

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
enum class SpanFamily : uint8_t {
    Scalar,              // one pixel per step, texel copied or looked up (128 × 128)
    Packed,              // fetch into the staging line, composite aligned groups of four
    Small,               // one pixel per step, LightTable lookups, screen door (16 × 16)
};

struct AffineFeatures {
    TextureSize texture;
    Light light;
    bool dither;         // dithered texel sampling
    bool translucent;    // blend (128 × 128) or screen door (16 × 16)
    Depth depth;
    Fog fog;
    SpanFamily span;

    constexpr bool operator==(const AffineFeatures&) const = default;
    constexpr bool usesDepth() const { return depth != Depth::None; }
};

struct AffineMember {
    std::string_view name;
    AffineFeatures features;
};

// The member table, with short names for the feature values.
namespace member {
using enum TextureSize;
using enum Light;
using enum SpanFamily;
inline constexpr bool Dither = true, Plain = false, Translucent = true, Opaque = false;
inline constexpr Depth NoDepth = Depth::None, Greater = Depth::PassGreater, GreaterOrEqual = Depth::PassGreaterOrEqual;
inline constexpr Fog NoFog = Fog::None, PolygonFog = Fog::PerPolygon, VertexFog = Fog::PerVertex,
                     ScaledVertexFog = Fog::PerVertexScaled;

// clang-format off
inline constexpr AffineMember Members[] = {
    // name                            texture    light   sampling blending     depth           fog              span
    {"AffineUnlit",                    {Texels128, Unlit,  Plain,  Opaque,      NoDepth,        NoFog,           Scalar}},
    {"AffineUnlitDepth",               {Texels128, Unlit,  Plain,  Opaque,      Greater,        NoFog,           Scalar}},
    {"AffineUnlitDither",              {Texels128, Unlit,  Dither, Opaque,      NoDepth,        NoFog,           Scalar}},
    {"AffineUnlitDitherDepth",         {Texels128, Unlit,  Dither, Opaque,      Greater,        NoFog,           Scalar}},
    {"AffineFlatDither",               {Texels128, Face,   Dither, Opaque,      NoDepth,        NoFog,           Scalar}},
    {"AffineFlatDitherDepth",          {Texels128, Face,   Dither, Opaque,      Greater,        NoFog,           Scalar}},

    {"AffineFlat",                     {Texels128, Face,   Plain,  Opaque,      NoDepth,        PolygonFog,      Packed}},
    {"AffineFlatDepth",                {Texels128, Face,   Plain,  Opaque,      GreaterOrEqual, PolygonFog,      Packed}},
    {"AffineSmooth",                   {Texels128, Vertex, Plain,  Opaque,      NoDepth,        VertexFog,       Packed}},
    {"AffineSmoothDepth",              {Texels128, Vertex, Plain,  Opaque,      GreaterOrEqual, VertexFog,       Packed}},
    {"AffineUnlitTranslucent",         {Texels128, Unlit,  Plain,  Translucent, NoDepth,        NoFog,           Packed}},
    {"AffineUnlitTranslucentDepth",    {Texels128, Unlit,  Plain,  Translucent, GreaterOrEqual, NoFog,           Packed}},
    {"AffineFlatTranslucent",          {Texels128, Face,   Plain,  Translucent, NoDepth,        PolygonFog,      Packed}},
    {"AffineFlatTranslucentDepth",     {Texels128, Face,   Plain,  Translucent, GreaterOrEqual, PolygonFog,      Packed}},
    {"AffineSmoothTranslucent",        {Texels128, Vertex, Plain,  Translucent, NoDepth,        ScaledVertexFog, Packed}},
    {"AffineSmoothTranslucentDepth",   {Texels128, Vertex, Plain,  Translucent, GreaterOrEqual, ScaledVertexFog, Packed}},

    {"Affine16Unlit",                  {Texels16,  Unlit,  Plain,  Opaque,      NoDepth,        NoFog,           Small}},
    {"Affine16UnlitDepth",             {Texels16,  Unlit,  Plain,  Opaque,      GreaterOrEqual, NoFog,           Small}},
    {"Affine16Flat",                   {Texels16,  Face,   Plain,  Opaque,      NoDepth,        NoFog,           Small}},
    {"Affine16FlatDepth",              {Texels16,  Face,   Plain,  Opaque,      Greater,        NoFog,           Small}},
    {"Affine16Smooth",                 {Texels16,  Vertex, Plain,  Opaque,      NoDepth,        NoFog,           Small}},
    {"Affine16SmoothDepth",            {Texels16,  Vertex, Plain,  Opaque,      Greater,        NoFog,           Small}},
    {"Affine16UnlitTranslucent",       {Texels16,  Unlit,  Plain,  Translucent, NoDepth,        NoFog,           Small}},
    {"Affine16UnlitTranslucentDepth",  {Texels16,  Unlit,  Plain,  Translucent, Greater,        NoFog,           Small}},
    {"Affine16FlatTranslucent",        {Texels16,  Face,   Plain,  Translucent, NoDepth,        NoFog,           Small}},
    {"Affine16FlatTranslucentDepth",   {Texels16,  Face,   Plain,  Translucent, Greater,        NoFog,           Small}},
    {"Affine16SmoothTranslucent",      {Texels16,  Vertex, Plain,  Translucent, NoDepth,        NoFog,           Small}},
    {"Affine16SmoothTranslucentDepth", {Texels16,  Vertex, Plain,  Translucent, Greater,        NoFog,           Small}},
    {"Affine16UnlitDither",            {Texels16,  Unlit,  Dither, Opaque,      NoDepth,        NoFog,           Small}},
    {"Affine16UnlitDitherDepth",       {Texels16,  Unlit,  Dither, Opaque,      Greater,        NoFog,           Small}},
    {"Affine16FlatDither",             {Texels16,  Face,   Dither, Opaque,      NoDepth,        NoFog,           Small}},
    {"Affine16FlatDitherDepth",        {Texels16,  Face,   Dither, Opaque,      Greater,        NoFog,           Small}},
};
// clang-format on
}  // namespace member

inline constexpr const auto& AffineMembers = member::Members;
inline constexpr int AffineMemberCount = sizeof(AffineMembers) / sizeof(AffineMembers[0]);
static_assert(AffineMemberCount == 32);

// The triangle setup skeleton of the affine family; each family file instantiates its members.
// P selects the lane arithmetic of the packed members: SSE2 (the entries in the tables) or the
// portable reference (the reference entries, for tests and benchmarks).
template <AffineFeatures F, LanePath P = LanePath::Sse2>
void KX_CDECL AffineTriangle(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c);

// Index of a member in AffineMembers (AffineMemberCount when there is none of that name).
constexpr int affineMemberIndex(std::string_view name) {
    for (int i = 0; i < AffineMemberCount; ++i)
        if (AffineMembers[i].name == name) return i;
    return AffineMemberCount;
}

constexpr AffineFeatures affineFeatures(std::string_view name) {
    return AffineMembers[affineMemberIndex(name)].features;
}

}  // namespace kx
