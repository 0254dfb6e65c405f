// The eight solid-colour fillers: one row of features per member, written in one table beside the
// textured members' (member_table.h), and the entries built from it. The family that draws them is
// in solid_fillers.h; the polygon renderers that split a polygon into their triangles are in
// primitives/solid_polygons.cpp, one per row.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "rasterizers/member_features.h"
#include "rasterizers/triangle_model.h"

namespace kx {

struct SolidFeatures {
    bool smooth;       // colour lanes interpolated from the vertices' lit colours
    bool translucent;  // blended over the frame with the material opacity
    Depth depth;       // depth rule, or none
    bool packed;       // four-pixel groups; the depth pass stages a mask per pixel

    constexpr bool operator==(const SolidFeatures&) const = default;
    constexpr bool usesDepth() const { return depth != Depth::None; }
};

// Every solid member, in the order of the rows of SolidMembers.
enum class SolidMemberId : uint8_t {
    Flat, FlatDepth, Smooth, SmoothDepth, FlatTranslucent, FlatTranslucentDepth, SmoothTranslucent, SmoothTranslucentDepth,
};

struct SolidMember {
    std::string_view name;  // the name of its polygon renderer
    SolidFeatures features;
};

namespace solid {
inline constexpr bool Smooth = true, Flat = false, Translucent = true, Opaque = false, Packed = true, Single = false;
inline constexpr Depth NoDepth = Depth::None, Greater = Depth::PassGreater, GreaterOrEqual = Depth::PassGreaterOrEqual;

// clang-format off
inline constexpr SolidMember SolidMembers[] = {
    // name                          colour  blending     depth           spans
    {"SolidFlat",                   {Flat,   Opaque,      NoDepth,        Single}},
    {"SolidFlatDepth",              {Flat,   Opaque,      Greater,        Single}},
    {"SolidSmooth",                 {Smooth, Opaque,      NoDepth,        Packed}},
    {"SolidSmoothDepth",            {Smooth, Opaque,      GreaterOrEqual, Packed}},
    {"SolidFlatTranslucent",        {Flat,   Translucent, NoDepth,        Packed}},
    {"SolidFlatTranslucentDepth",   {Flat,   Translucent, GreaterOrEqual, Packed}},
    {"SolidSmoothTranslucent",      {Smooth, Translucent, NoDepth,        Packed}},
    {"SolidSmoothTranslucentDepth", {Smooth, Translucent, GreaterOrEqual, Packed}},
};
// clang-format on
}  // namespace solid

using solid::SolidMembers;
inline constexpr int kSolidMemberCount = sizeof(SolidMembers) / sizeof(SolidMembers[0]);
static_assert(kSolidMemberCount == static_cast<int>(SolidMemberId::SmoothTranslucentDepth) + 1);

constexpr const SolidMember& solidMemberOf(SolidMemberId id) { return SolidMembers[static_cast<int>(id)]; }
constexpr const SolidFeatures& solidFeaturesOf(SolidMemberId id) { return solidMemberOf(id).features; }

// The triangle fillers of the rows: the entries' and the reference twins (the spans as described,
// on portable lanes: another traversal, ReferenceForm::OtherAlgorithm, sharing the colour rules),
// by row.
struct SolidEntries {
    TriangleRasterizer entry[kSolidMemberCount];
    TriangleRasterizer reference[kSolidMemberCount];
};

// Entry<features>::draw and Reference<features>::draw for every row.
template <template <SolidFeatures> class Entry, template <SolidFeatures> class Reference>
constexpr SolidEntries solidEntries() {
    return []<size_t... I>(std::index_sequence<I...>) {
        return SolidEntries{{&Entry<SolidMembers[I].features>::draw...}, {&Reference<SolidMembers[I].features>::draw...}};
    }(std::make_index_sequence<kSolidMemberCount>{});
}

// Filler<features>::draw for every row.
template <template <SolidFeatures> class Filler>
constexpr std::array<TriangleRasterizer, kSolidMemberCount> solidFillers() {
    return []<size_t... I>(std::index_sequence<I...>) {
        return std::array<TriangleRasterizer, kSolidMemberCount>{&Filler<SolidMembers[I].features>::draw...};
    }(std::make_index_sequence<kSolidMemberCount>{});
}

extern const SolidEntries SolidFillerEntries;  // rasterizers/solid_fillers.cpp

}  // namespace kx
