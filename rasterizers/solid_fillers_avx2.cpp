// The AVX2 forms of the solid fillers: the eight-lane spans on sixteen AVX2 lanes
// (solid_lanes_avx2.h), the smooth blends on the eight lanes of their halves, each entry with its
// whole draw inlined into it. Built as affine_scalar_avx2.cpp is (CMakeLists.txt): without the
// stack realignment option on Linux, each entry realigning the stack itself.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "rasterizers/solid_fillers.h"
#include "rasterizers/solid_lanes_avx2.h"

namespace kx {
namespace {

template <SolidFeatures F>
struct SolidAvx2Filler {
    [[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten]] KX_REALIGN_STACK static void KX_CDECL
    draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        TriangleSetup<SolidFamily<F, lanes::SolidAvx2, SolidSpanForm::Eight>>::draw(polygon, a, b, c);
    }
};

}  // namespace

constinit const std::array<TriangleRasterizer, kSolidMemberCount> SolidAvx2Fillers = solidFillers<SolidAvx2Filler>();

}  // namespace kx
