// The entry of every affine member: the shared setup skeleton over the member's family. Only the
// family files include this, each building the entries of its own rows, so that no other file
// instantiates a member whose span routine it cannot see.
#pragma once

#include <type_traits>

#include "rasterizers/affine_setup.h"
#include "rasterizers/member_entries.h"
#include "rasterizers/packed_lanes_avx2.h"

namespace kx {

// L selects the lane backend of the packed members: SSE2 (the entries in the tables) or the
// portable reference (the reference entries, for tests and benchmarks).
template <MemberFeatures F, class L>
struct AffineEntry {
    static void KX_CDECL draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        TriangleSetup<AffineFamily<F, L>>::draw(polygon, a, b, c);
    }
};
template <MemberFeatures F>
using AffineMember = AffineEntry<F, lanes::Sse2>;
template <MemberFeatures F>
using AffineReferenceMember = AffineEntry<F, lanes::Portable>;

// The same member on sixteen AVX2 lanes (packed_lanes_avx2.h): the whole draw is compiled for AVX2
// with every call in it inlined, so that nothing it shares with the SSE2 entries is compiled for
// AVX2. Instantiated only in affine_scalar_avx2.cpp (the compiler inlines into an AVX2 function
// only under the stack options that file is built with) and reached through its table; called
// only where the processor has AVX2. The entry realigns the stack for the 32-byte lanes it spills.
// Scalar members with plain sampling draw on sixteen lanes there; the others on the eight SSE2
// lanes (sixteen lanes and their dither offsets outgrow the vector registers: measured slower on
// long rows).
template <MemberFeatures F>
struct AffineAvx2Entry {
    using Lanes = std::conditional_t<F.span == SpanFamily::Scalar && !F.dither, lanes::Avx2, lanes::Sse2Vex>;
    [[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten]] KX_REALIGN_STACK static void KX_CDECL
    draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        TriangleSetup<AffineFamily<F, Lanes>>::draw(polygon, a, b, c);
    }
};

// Which lanes the members with an AVX2 form draw on: chosen once at load from the processor.
enum class RowLanes : uint8_t { Sse2, Avx2 };
extern const RowLanes ChosenRowLanes;  // affine_scalar.cpp
// Both forms of the scalar and packed members, whatever was chosen: for the tables, tests and
// benchmarks.
extern const FamilyEntries ScalarSse2Entries;  // affine_scalar.cpp
extern const FamilyEntries ScalarAvx2Entries;  // affine_scalar_avx2.cpp
extern const FamilyEntries PackedSse2Entries;  // packed_rasterizers.cpp
extern const FamilyEntries PackedAvx2Entries;  // packed_rasterizers_avx2.cpp

// The index of the member with features F.
template <MemberFeatures F>
constexpr int memberIndexOf() {
    for (int i = 0; i < kMemberCount; ++i)
        if (Members[i].features == F) return i;
    return -1;
}

// The table entry of a member with two processor forms, in every family that has them: its AVX2
// form (its entry in Avx2) where the processor has it, else its SSE2 form, Sse2<F>.
template <MemberFeatures F, const FamilyEntries& Avx2, template <MemberFeatures> class Sse2>
struct ChosenFormEntry {
    static void KX_CDECL draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        constexpr int kIndex = memberIndexOf<F>();
        static_assert(kIndex >= 0);
        if (ChosenRowLanes == RowLanes::Avx2) Avx2.entry[kIndex](polygon, a, b, c);
        else Sse2<F>::draw(polygon, a, b, c);
    }
};

template <MemberFeatures F>
using AffineSse2Entry = AffineEntry<F, lanes::Sse2>;
// The table entry of a scalar or packed member.
template <MemberFeatures F>
using AffineChosenEntry =
    std::conditional_t<F.span == SpanFamily::Scalar, ChosenFormEntry<F, ScalarAvx2Entries, AffineSse2Entry>,
                       ChosenFormEntry<F, PackedAvx2Entries, AffineSse2Entry>>;

}  // namespace kx
