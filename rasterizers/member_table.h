// The 64 triangle rasterizers: one row of features per member, written in one table, and the
// entry of each member. The RasterizerTables (rasterizer_tables.h) hold members of this table.
//
// A row's span family says which code draws it. Each family file (affine_scalar.cpp,
// packed_rasterizers.cpp, small_texture.cpp, dithered_perspective.cpp and the three in
// perspective/) builds the entries of the rows naming its family with familyEntries
// (member_entries.h), instantiating its templates for each row's features; rows with equal
// features share one instantiation. The eight solid fillers have a table of their own beside this
// one (solid_members.h), built the same way.
//
// Each member also has a reference twin (FamilyEntries::reference), and the differential test
// (tests/member_references_test.cpp) draws both. It proves only what differs between the two: both
// run the one setup skeleton (triangle_setup.h), which tests/triangle_model_test.cpp and the golden
// scenes check against expectations of their own.
// referenceFormOf (below) says, by family, what the reference is and so what the test proves:
//
//   Scalar               the same body on portable lanes: the SSE2 lanes compute what the
//                        portable lanes do
//   Packed               another algorithm: the one-pass rows on SSE2 lanes (the staging line
//                        where a row reaches past the frame row or is long and depth-tested)
//                        against the staging line on portable lanes: the traversals agree
//   Small                the entry itself: nothing; the family's own tests carry the proof
//   PerspDirect, PerspStaging, PerspSmall
//                        the same body on portable lanes and x87 divides: the SSE2 lanes and the
//                        SSE divides compute what those do
//   DitheredPerspective  the entry itself: nothing, as for Small
//
// The solid fillers' twins (solid_members.h) are another traversal on portable lanes (aligned
// four-pixel groups against the eight-lane spans) sharing the colour rules, which so need
// expectations of their own. A build with KX_REFERENCE_ENTRIES (rasterizer_tables.h) dispatches
// the textured cells and the solid renderers to the reference twins, so that the golden scenes
// check the references too.
//
// Adding a family:
//   1. add its value to SpanFamily (member_features.h);
//   2. write its entry template, `template <MemberFeatures F> struct MyMember { static void KX_CDECL
//      draw(PolygonRecord*, VertexRecord*, VertexRecord*, VertexRecord*); }` (a second template may
//      give a portable-lane reference twin), and in its own .cpp file define
//      `constinit const FamilyEntries MyEntries = familyEntries<SpanFamily::Mine, MyMember>();`;
//   3. declare `extern const FamilyEntries MyEntries;` below and return it from familyEntriesOf;
//   4. name the new value in its rows below.
// tests/rasterizer_tables_test.cpp then checks every row against the cells that hold it.
#pragma once

#include <array>
#include <string_view>

#include "rasterizers/member_features.h"
#include "rasterizers/triangle_model.h"

namespace kx {

// Every member, in the order of the rows of Members.
enum class MemberId : uint8_t {
    AffineUnlit, AffineUnlitDepth, AffineUnlitDither, AffineUnlitDitherDepth, AffineFlatDither,
    AffineFlatDitherDepth,
    AffineFlat, AffineFlatDepth, AffineSmooth, AffineSmoothDepth, AffineUnlitTranslucent,
    AffineUnlitTranslucentDepth, AffineFlatTranslucent, AffineFlatTranslucentDepth, AffineSmoothTranslucent,
    AffineSmoothTranslucentDepth,
    Affine16Unlit, Affine16UnlitDepth, Affine16Flat, Affine16FlatDepth, Affine16Smooth, Affine16SmoothDepth,
    Affine16UnlitTranslucent, Affine16UnlitTranslucentDepth, Affine16FlatTranslucent,
    Affine16FlatTranslucentDepth, Affine16SmoothTranslucent, Affine16SmoothTranslucentDepth,
    Affine16UnlitDither, Affine16UnlitDitherDepth, Affine16FlatDither, Affine16FlatDitherDepth,
    PerspUnlit, PerspUnlitDepth, PerspUnlitTranslucent, PerspUnlitTranslucentDepth, PerspFlat, PerspFlatDepth,
    PerspFlatTranslucent, PerspFlatTranslucentDepth, PerspSmooth, PerspSmoothDepth, PerspSmoothTranslucent,
    PerspSmoothTranslucentDepth,
    Persp16Unlit, Persp16UnlitDepth, Persp16UnlitTranslucent, Persp16UnlitTranslucentDepth, Persp16Flat,
    Persp16FlatDepth, Persp16FlatTranslucent, Persp16FlatTranslucentDepth, Persp16Smooth, Persp16SmoothDepth,
    Persp16SmoothTranslucent, Persp16SmoothTranslucentDepth,
    PerspUnlitDither, PerspUnlitDitherDepth, PerspFlatDither, PerspFlatDitherDepth, Persp16UnlitDither,
    Persp16UnlitDitherDepth, Persp16FlatDither, Persp16FlatDitherDepth,
};

struct Member {
    std::string_view name;
    MemberFeatures features;
};

// The member table, with short names for the feature values.
namespace member {
using enum Projection;
using enum TextureSize;
using enum Light;
using enum SpanFamily;
inline constexpr Projection FloatPersp = FloatPerspective, IntPersp = IntegerPerspective;
inline constexpr bool Dither = true, Plain = false, Translucent = true, Opaque = false;
inline constexpr Depth NoDepth = Depth::None, Greater = Depth::PassGreater, GreaterOrEqual = Depth::PassGreaterOrEqual;
inline constexpr Fog NoFog = Fog::None, PolygonFog = Fog::PerPolygon, VertexFog = Fog::PerVertex,
                     ScaledVertexFog = Fog::PerVertexScaled;

// clang-format off
inline constexpr Member Members[] = {
    // name                            projection  texture    light   sampling blending     depth           fog              span
    {"AffineUnlit",                    {Affine,     Texels128, Unlit,  Plain,  Opaque,      NoDepth,        NoFog,           Scalar}},
    {"AffineUnlitDepth",               {Affine,     Texels128, Unlit,  Plain,  Opaque,      Greater,        NoFog,           Scalar}},
    {"AffineUnlitDither",              {Affine,     Texels128, Unlit,  Dither, Opaque,      NoDepth,        NoFog,           Scalar}},
    {"AffineUnlitDitherDepth",         {Affine,     Texels128, Unlit,  Dither, Opaque,      Greater,        NoFog,           Scalar}},
    {"AffineFlatDither",               {Affine,     Texels128, Face,   Dither, Opaque,      NoDepth,        NoFog,           Scalar}},
    {"AffineFlatDitherDepth",          {Affine,     Texels128, Face,   Dither, Opaque,      Greater,        NoFog,           Scalar}},

    {"AffineFlat",                     {Affine,     Texels128, Face,   Plain,  Opaque,      NoDepth,        PolygonFog,      Packed}},
    {"AffineFlatDepth",                {Affine,     Texels128, Face,   Plain,  Opaque,      GreaterOrEqual, PolygonFog,      Packed}},
    {"AffineSmooth",                   {Affine,     Texels128, Vertex, Plain,  Opaque,      NoDepth,        VertexFog,       Packed}},
    {"AffineSmoothDepth",              {Affine,     Texels128, Vertex, Plain,  Opaque,      GreaterOrEqual, VertexFog,       Packed}},
    {"AffineUnlitTranslucent",         {Affine,     Texels128, Unlit,  Plain,  Translucent, NoDepth,        NoFog,           Packed}},
    {"AffineUnlitTranslucentDepth",    {Affine,     Texels128, Unlit,  Plain,  Translucent, GreaterOrEqual, NoFog,           Packed}},
    {"AffineFlatTranslucent",          {Affine,     Texels128, Face,   Plain,  Translucent, NoDepth,        PolygonFog,      Packed}},
    {"AffineFlatTranslucentDepth",     {Affine,     Texels128, Face,   Plain,  Translucent, GreaterOrEqual, PolygonFog,      Packed}},
    {"AffineSmoothTranslucent",        {Affine,     Texels128, Vertex, Plain,  Translucent, NoDepth,        ScaledVertexFog, Packed}},
    {"AffineSmoothTranslucentDepth",   {Affine,     Texels128, Vertex, Plain,  Translucent, GreaterOrEqual, ScaledVertexFog, Packed}},

    {"Affine16Unlit",                  {Affine,     Texels16,  Unlit,  Plain,  Opaque,      NoDepth,        NoFog,           Small}},
    {"Affine16UnlitDepth",             {Affine,     Texels16,  Unlit,  Plain,  Opaque,      GreaterOrEqual, NoFog,           Small}},
    {"Affine16Flat",                   {Affine,     Texels16,  Face,   Plain,  Opaque,      NoDepth,        NoFog,           Small}},
    {"Affine16FlatDepth",              {Affine,     Texels16,  Face,   Plain,  Opaque,      Greater,        NoFog,           Small}},
    {"Affine16Smooth",                 {Affine,     Texels16,  Vertex, Plain,  Opaque,      NoDepth,        NoFog,           Small}},
    {"Affine16SmoothDepth",            {Affine,     Texels16,  Vertex, Plain,  Opaque,      Greater,        NoFog,           Small}},
    {"Affine16UnlitTranslucent",       {Affine,     Texels16,  Unlit,  Plain,  Translucent, NoDepth,        NoFog,           Small}},
    {"Affine16UnlitTranslucentDepth",  {Affine,     Texels16,  Unlit,  Plain,  Translucent, Greater,        NoFog,           Small}},
    {"Affine16FlatTranslucent",        {Affine,     Texels16,  Face,   Plain,  Translucent, NoDepth,        NoFog,           Small}},
    {"Affine16FlatTranslucentDepth",   {Affine,     Texels16,  Face,   Plain,  Translucent, Greater,        NoFog,           Small}},
    {"Affine16SmoothTranslucent",      {Affine,     Texels16,  Vertex, Plain,  Translucent, NoDepth,        NoFog,           Small}},
    {"Affine16SmoothTranslucentDepth", {Affine,     Texels16,  Vertex, Plain,  Translucent, Greater,        NoFog,           Small}},
    {"Affine16UnlitDither",            {Affine,     Texels16,  Unlit,  Dither, Opaque,      NoDepth,        NoFog,           Small}},
    {"Affine16UnlitDitherDepth",       {Affine,     Texels16,  Unlit,  Dither, Opaque,      Greater,        NoFog,           Small}},
    {"Affine16FlatDither",             {Affine,     Texels16,  Face,   Dither, Opaque,      NoDepth,        NoFog,           Small}},
    {"Affine16FlatDitherDepth",        {Affine,     Texels16,  Face,   Dither, Opaque,      Greater,        NoFog,           Small}},

    {"PerspUnlit",                     {FloatPersp, Texels128, Unlit,  Plain,  Opaque,      NoDepth,        NoFog,           PerspDirect}},
    {"PerspUnlitDepth",                {FloatPersp, Texels128, Unlit,  Plain,  Opaque,      Greater,        NoFog,           PerspDirect}},
    {"PerspUnlitTranslucent",          {FloatPersp, Texels128, Unlit,  Plain,  Translucent, NoDepth,        NoFog,           PerspStaging}},
    {"PerspUnlitTranslucentDepth",     {FloatPersp, Texels128, Unlit,  Plain,  Translucent, GreaterOrEqual, NoFog,           PerspStaging}},
    {"PerspFlat",                      {FloatPersp, Texels128, Face,   Plain,  Opaque,      NoDepth,        PolygonFog,      PerspStaging}},
    {"PerspFlatDepth",                 {FloatPersp, Texels128, Face,   Plain,  Opaque,      GreaterOrEqual, PolygonFog,      PerspStaging}},
    {"PerspFlatTranslucent",           {FloatPersp, Texels128, Face,   Plain,  Translucent, NoDepth,        PolygonFog,      PerspStaging}},
    {"PerspFlatTranslucentDepth",      {FloatPersp, Texels128, Face,   Plain,  Translucent, GreaterOrEqual, PolygonFog,      PerspStaging}},
    {"PerspSmooth",                    {FloatPersp, Texels128, Vertex, Plain,  Opaque,      NoDepth,        VertexFog,       PerspStaging}},
    {"PerspSmoothDepth",               {FloatPersp, Texels128, Vertex, Plain,  Opaque,      GreaterOrEqual, VertexFog,       PerspStaging}},
    {"PerspSmoothTranslucent",         {FloatPersp, Texels128, Vertex, Plain,  Translucent, NoDepth,        ScaledVertexFog, PerspStaging}},
    {"PerspSmoothTranslucentDepth",    {FloatPersp, Texels128, Vertex, Plain,  Translucent, GreaterOrEqual, ScaledVertexFog, PerspStaging}},

    // Persp16UnlitDepth rejects an equal depth (its direct span routine passes on new > stored),
    // although its affine counterpart Affine16UnlitDepth draws it.
    {"Persp16Unlit",                   {FloatPersp, Texels16,  Unlit,  Plain,  Opaque,      NoDepth,        NoFog,           PerspDirect}},
    {"Persp16UnlitDepth",              {FloatPersp, Texels16,  Unlit,  Plain,  Opaque,      Greater,        NoFog,           PerspDirect}},
    {"Persp16UnlitTranslucent",        {FloatPersp, Texels16,  Unlit,  Plain,  Translucent, NoDepth,        NoFog,           PerspSmall}},
    {"Persp16UnlitTranslucentDepth",   {FloatPersp, Texels16,  Unlit,  Plain,  Translucent, Greater,        NoFog,           PerspSmall}},
    {"Persp16Flat",                    {FloatPersp, Texels16,  Face,   Plain,  Opaque,      NoDepth,        NoFog,           PerspSmall}},
    {"Persp16FlatDepth",               {FloatPersp, Texels16,  Face,   Plain,  Opaque,      Greater,        NoFog,           PerspSmall}},
    {"Persp16FlatTranslucent",         {FloatPersp, Texels16,  Face,   Plain,  Translucent, NoDepth,        NoFog,           PerspSmall}},
    {"Persp16FlatTranslucentDepth",    {FloatPersp, Texels16,  Face,   Plain,  Translucent, Greater,        NoFog,           PerspSmall}},
    {"Persp16Smooth",                  {FloatPersp, Texels16,  Vertex, Plain,  Opaque,      NoDepth,        NoFog,           PerspSmall}},
    {"Persp16SmoothDepth",             {FloatPersp, Texels16,  Vertex, Plain,  Opaque,      Greater,        NoFog,           PerspSmall}},
    {"Persp16SmoothTranslucent",       {FloatPersp, Texels16,  Vertex, Plain,  Translucent, NoDepth,        NoFog,           PerspSmall}},
    {"Persp16SmoothTranslucentDepth",  {FloatPersp, Texels16,  Vertex, Plain,  Translucent, Greater,        NoFog,           PerspSmall}},

    {"PerspUnlitDither",               {IntPersp,   Texels128, Unlit,  Dither, Opaque,      NoDepth,        NoFog,           DitheredPerspective}},
    {"PerspUnlitDitherDepth",          {IntPersp,   Texels128, Unlit,  Dither, Opaque,      Greater,        NoFog,           DitheredPerspective}},
    {"PerspFlatDither",                {IntPersp,   Texels128, Face,   Dither, Opaque,      NoDepth,        NoFog,           DitheredPerspective}},
    {"PerspFlatDitherDepth",           {IntPersp,   Texels128, Face,   Dither, Opaque,      Greater,        NoFog,           DitheredPerspective}},
    {"Persp16UnlitDither",             {IntPersp,   Texels16,  Unlit,  Dither, Opaque,      NoDepth,        NoFog,           DitheredPerspective}},
    {"Persp16UnlitDitherDepth",        {IntPersp,   Texels16,  Unlit,  Dither, Opaque,      Greater,        NoFog,           DitheredPerspective}},
    {"Persp16FlatDither",              {IntPersp,   Texels16,  Face,   Dither, Opaque,      NoDepth,        NoFog,           DitheredPerspective}},
    {"Persp16FlatDitherDepth",         {IntPersp,   Texels16,  Face,   Dither, Opaque,      Greater,        NoFog,           DitheredPerspective}},
};
// clang-format on
}  // namespace member

using member::Members;
inline constexpr int kMemberCount = sizeof(Members) / sizeof(Members[0]);
static_assert(kMemberCount == 64 && kMemberCount == static_cast<int>(MemberId::Persp16FlatDitherDepth) + 1);

constexpr const Member& memberOf(MemberId id) { return Members[static_cast<int>(id)]; }
constexpr const MemberFeatures& featuresOf(MemberId id) { return memberOf(id).features; }

// ---- entries ---------------------------------------------------------------------------------

// The entries one family gives its members, by member row (null in the rows of other families).
struct FamilyEntries {
    TriangleRasterizer entry[kMemberCount];
    // The reference twins of the differential tests (what each is: referenceFormOf below; the
    // member's own entry where the family has no SIMD path).
    TriangleRasterizer reference[kMemberCount];
};

extern const FamilyEntries ScalarEntries;  // affine_scalar.cpp
extern const FamilyEntries PackedEntries;  // packed_rasterizers.cpp
extern const FamilyEntries SmallEntries;   // small_texture.cpp
extern const FamilyEntries PerspDirectEntries;   // perspective/direct_members.cpp
extern const FamilyEntries PerspStagingEntries;  // perspective/staging_members.cpp
extern const FamilyEntries PerspSmallEntries;    // perspective/small_members.cpp
extern const FamilyEntries DitheredPerspectiveEntries;  // rasterizers/dithered_perspective.cpp

constexpr const FamilyEntries* familyEntriesOf(SpanFamily family) {
    switch (family) {
    case SpanFamily::Scalar: return &ScalarEntries;
    case SpanFamily::Packed: return &PackedEntries;
    case SpanFamily::Small: return &SmallEntries;
    case SpanFamily::PerspDirect: return &PerspDirectEntries;
    case SpanFamily::PerspStaging: return &PerspStagingEntries;
    case SpanFamily::PerspSmall: return &PerspSmallEntries;
    case SpanFamily::DitheredPerspective: return &DitheredPerspectiveEntries;
    }
    return nullptr;
}

// What the reference twin of a family's members is.
enum class ReferenceForm : uint8_t {
    Itself,          // the entry: the family has no SIMD path
    PortableLanes,   // the same body on portable lanes (and x87 divides, in the float perspective)
    OtherAlgorithm,  // another traversal: packed one-pass rows against the staging line
};
constexpr ReferenceForm referenceFormOf(SpanFamily family) {
    switch (family) {
    case SpanFamily::Scalar: return ReferenceForm::PortableLanes;
    case SpanFamily::Packed: return ReferenceForm::OtherAlgorithm;
    case SpanFamily::Small: return ReferenceForm::Itself;
    case SpanFamily::PerspDirect: return ReferenceForm::PortableLanes;
    case SpanFamily::PerspStaging: return ReferenceForm::PortableLanes;
    case SpanFamily::PerspSmall: return ReferenceForm::PortableLanes;
    case SpanFamily::DitheredPerspective: return ReferenceForm::Itself;
    }
    return ReferenceForm::Itself;
}

// Where the entry (or its reference twin) of each member is found.
struct MemberEntrySlots {
    const TriangleRasterizer* entry[kMemberCount];
    const TriangleRasterizer* reference[kMemberCount];
};
inline constexpr MemberEntrySlots memberEntrySlots = [] {
    MemberEntrySlots slots{};
    for (int i = 0; i < kMemberCount; ++i) {
        const FamilyEntries* family = familyEntriesOf(Members[i].features.span);
        slots.entry[i] = &family->entry[i];
        slots.reference[i] = &family->reference[i];
    }
    return slots;
}();

// The entry that draws member `id`.
inline TriangleRasterizer memberEntry(MemberId id) { return *memberEntrySlots.entry[static_cast<int>(id)]; }
inline TriangleRasterizer memberReferenceEntry(MemberId id) {
    return *memberEntrySlots.reference[static_cast<int>(id)];
}

// The members of family S, in table order: for tests and benchmarks.
template <SpanFamily S>
constexpr auto familyMembers() {
    constexpr int count = [] {
        int n = 0;
        for (const Member& m : Members) n += m.features.span == S;
        return n;
    }();
    std::array<MemberId, count> ids{};
    for (int i = 0, k = 0; i < kMemberCount; ++i)
        if (Members[i].features.span == S) ids[k++] = MemberId(i);
    return ids;
}

// A member by name (kMemberCount when there is none of that name): for tests and benchmarks.
constexpr int memberIndex(std::string_view name) {
    for (int i = 0; i < kMemberCount; ++i)
        if (Members[i].name == name) return i;
    return kMemberCount;
}

}  // namespace kx
