// The 24 float perspective triangle rasterizers: one feature record per member, written in one
// table. A member's row says everything it does differently: texture size, light, blending, which
// depth test it uses, fog, and the span routine that draws its rows. The light, opacity, depth and
// fog fields are those of the affine member with the same features (its counterpart), so the row
// also names the affine features they are computed with.
#pragma once

#include <string_view>

#include "rasterizers/affine_features.h"

namespace kx {

enum class PerspSpanKind : uint8_t {
    Direct,   // texels fetched and written by the span routine itself (the opaque unlit members)
    Staging,  // the walk fills the staging line, then the depth pass and a packed compositing stage
    Small,    // 16 × 16 loops: the walk with truncation, the per-pixel work of the small members
};

struct PerspFeatures {
    TextureSize texture;
    Light light;
    bool translucent;  // opacity blend (128 × 128) or screen door (16 × 16)
    Depth depth;
    Fog fog;
    PerspSpanKind span;

    constexpr bool operator==(const PerspFeatures&) const = default;
    constexpr bool usesDepth() const { return depth != Depth::None; }
    constexpr bool small() const { return texture == TextureSize::Texels16; }

    // The affine member whose setup makes the light, opacity, depth and fog fields.
    constexpr AffineFeatures counterpart() const {
        const SpanFamily family = small() ? SpanFamily::Small
                                  : span == PerspSpanKind::Direct ? SpanFamily::Scalar
                                                                  : SpanFamily::Packed;
        return {texture, light, false, translucent, depth, fog, family};
    }
};

struct PerspMember {
    std::string_view name;
    PerspFeatures features;
};

namespace persp_member {
using enum TextureSize;
using enum Light;
using enum PerspSpanKind;
inline constexpr bool Translucent = true, Opaque = false;
inline constexpr Depth NoDepth = Depth::None, Greater = Depth::PassGreater, GreaterOrEqual = Depth::PassGreaterOrEqual;
inline constexpr Fog NoFog = Fog::None, PolygonFog = Fog::PerPolygon, VertexFog = Fog::PerVertex,
                     ScaledVertexFog = Fog::PerVertexScaled;

// Depth: the direct routines and the 16 × 16 loops pass on new > stored, the depth pass of the
// staging line on new >= stored. Persp16UnlitDepth therefore rejects an equal depth although its
// affine counterpart Affine16UnlitDepth draws it.
// clang-format off
inline constexpr PerspMember Members[] = {
    // name                           texture    light   blending     depth           fog              span
    {"PerspUnlit",                    {Texels128, Unlit,  Opaque,      NoDepth,        NoFog,           Direct}},
    {"PerspUnlitDepth",               {Texels128, Unlit,  Opaque,      Greater,        NoFog,           Direct}},
    {"PerspUnlitTranslucent",         {Texels128, Unlit,  Translucent, NoDepth,        NoFog,           Staging}},
    {"PerspUnlitTranslucentDepth",    {Texels128, Unlit,  Translucent, GreaterOrEqual, NoFog,           Staging}},
    {"PerspFlat",                     {Texels128, Face,   Opaque,      NoDepth,        PolygonFog,      Staging}},
    {"PerspFlatDepth",                {Texels128, Face,   Opaque,      GreaterOrEqual, PolygonFog,      Staging}},
    {"PerspFlatTranslucent",          {Texels128, Face,   Translucent, NoDepth,        PolygonFog,      Staging}},
    {"PerspFlatTranslucentDepth",     {Texels128, Face,   Translucent, GreaterOrEqual, PolygonFog,      Staging}},
    {"PerspSmooth",                   {Texels128, Vertex, Opaque,      NoDepth,        VertexFog,       Staging}},
    {"PerspSmoothDepth",              {Texels128, Vertex, Opaque,      GreaterOrEqual, VertexFog,       Staging}},
    {"PerspSmoothTranslucent",        {Texels128, Vertex, Translucent, NoDepth,        ScaledVertexFog, Staging}},
    {"PerspSmoothTranslucentDepth",   {Texels128, Vertex, Translucent, GreaterOrEqual, ScaledVertexFog, Staging}},

    {"Persp16Unlit",                  {Texels16,  Unlit,  Opaque,      NoDepth,        NoFog,           Direct}},
    {"Persp16UnlitDepth",             {Texels16,  Unlit,  Opaque,      Greater,        NoFog,           Direct}},
    {"Persp16UnlitTranslucent",       {Texels16,  Unlit,  Translucent, NoDepth,        NoFog,           Small}},
    {"Persp16UnlitTranslucentDepth",  {Texels16,  Unlit,  Translucent, Greater,        NoFog,           Small}},
    {"Persp16Flat",                   {Texels16,  Face,   Opaque,      NoDepth,        NoFog,           Small}},
    {"Persp16FlatDepth",              {Texels16,  Face,   Opaque,      Greater,        NoFog,           Small}},
    {"Persp16FlatTranslucent",        {Texels16,  Face,   Translucent, NoDepth,        NoFog,           Small}},
    {"Persp16FlatTranslucentDepth",   {Texels16,  Face,   Translucent, Greater,        NoFog,           Small}},
    {"Persp16Smooth",                 {Texels16,  Vertex, Opaque,      NoDepth,        NoFog,           Small}},
    {"Persp16SmoothDepth",            {Texels16,  Vertex, Opaque,      Greater,        NoFog,           Small}},
    {"Persp16SmoothTranslucent",      {Texels16,  Vertex, Translucent, NoDepth,        NoFog,           Small}},
    {"Persp16SmoothTranslucentDepth", {Texels16,  Vertex, Translucent, Greater,        NoFog,           Small}},
};
// clang-format on
}  // namespace persp_member

inline constexpr const auto& PerspMembers = persp_member::Members;
inline constexpr int PerspMemberCount = sizeof(PerspMembers) / sizeof(PerspMembers[0]);
static_assert(PerspMemberCount == 24);

constexpr int perspMemberIndex(std::string_view name) {
    for (int i = 0; i < PerspMemberCount; ++i)
        if (PerspMembers[i].name == name) return i;
    return PerspMemberCount;
}

// Every member's counterpart is an affine member of the name without "Persp" in front.
constexpr bool counterpartsAreAffineMembers() {
    for (const PerspMember& m : PerspMembers) {
        char affine[40] = "Affine";
        size_t n = 6;
        for (char ch : m.name.substr(5)) affine[n++] = ch;
        const int a = affineMemberIndex(std::string_view(affine, n));
        if (a == AffineMemberCount) return false;
        const AffineFeatures& f = AffineMembers[a].features;
        const AffineFeatures c = m.features.counterpart();
        if (f.texture != c.texture || f.light != c.light || f.translucent != c.translucent || f.fog != c.fog ||
            f.usesDepth() != c.usesDepth() || f.span != c.span || f.dither)
            return false;
    }
    return true;
}
static_assert(counterpartsAreAffineMembers());

}  // namespace kx
